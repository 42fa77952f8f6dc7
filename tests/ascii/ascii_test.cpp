/*
 * Tests searching a stream for an identifier line, reading lines of any length, splitting them
 * into fields, and printing and opening text files. The search tables make a stream from a string,
 * place it with fseek, call the library, and then compare both the return value and the text that
 * remains, so the final position is checked as well as the answer. The wrapping search is also
 * compared with a small model on pseudo-random files. Failures that end the process run in a
 * child, whose exit status and output are examined. A buffer from kb_ReadLine passes from call to
 * call and is freed by the call that meets the end of the file.
 */
#include "ascii/ascii.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "arrays/array.h"
#include "error/error.h"
#include "support/child_process.h"
#include "support/text_stream.h"

namespace {

// Gives an empty list for null, which is how the parser reports a text without fields, so one
// comparison covers both outcomes. The elements must not be null, since std::string cannot be
// built from a null pointer.
std::vector<std::string> Fields(void *array) {
  std::vector<std::string> fields;
  if (array == nullptr) return fields;
  char **strings = static_cast<char **>(array);
  for (int i = 0; i < kb_DimA(array); i++) fields.emplace_back(strings[i]);
  return fields;
}

const std::string kFourLines = "//== B\n1\n//== A\n2\n";  // line starts 0, 7, 9, 16; end 18

// One search and its outcome, shared by the tables for both search functions. The final position
// is expressed as text instead of an offset: in kFourLines a match on "//== A" must leave "2\n".
struct SearchCase {
  const char *why;
  std::string file;
  long start;
  std::string id;
  int found;
  std::string rest;  // what the file holds from where the search leaves it
};

TEST(SetFilePosition, TableOfSearches) {
  const std::string long_b = "//== B\nabcdef\nq\n";  // "abcdef\n" spans 7..13
  // Failed searches do not share one resting place. Begun at 0 the stream is left at the end,
  // begun at 9 in kFourLines it is back at 9, and begun at 9 inside long_b it stops at 14, after
  // the line that the start had split.
  const SearchCase cases[] = {
      {"found forward", kFourLines, 0, "//== A", 1, "2\n"},
      {"found by wrapping to the start", kFourLines, 16, "//== B", 1, "1\n//== A\n2\n"},
      {"search from the end of the file wraps", kFourLines, 18, "//== A", 1, "2\n"},
      {"missing, begun at the start: left at the end", kFourLines, 0, "//== C", 0, ""},
      {"missing, begun at a line start: left exactly there", kFourLines, 9, "//== C", 0,
       "//== A\n2\n"},
      {"missing, begun at the end: every line compared once", kFourLines, 18, "//== C", 0, ""},
      {"prefix match", "//== Number states: 3\n4\n", 0, "//== Number states", 1, "4\n"},
      {"a prefix finds the first line that begins with it",
       "//== Number states for this chain\n5\n//== Number states\n6\n", 0, "//== Number states",
       1, "5\n//== Number states\n6\n"},
      {"a shorter line never matches", "//== Nu\n//== Number\n", 0, "//== Number", 1, ""},
      {"last line without newline", "x\n//== Z", 0, "//== Z", 1, ""},
      {"last line without newline, begun on it", "//== Z\n7\nend", 9, "//== Z", 1, "7\nend"},
      {"begun mid-line: the straddling line is compared whole", "//== A first\nfoo\n//== B\n",
       3, "//== A", 1, "foo\n//== B\n"},
      {"begun mid-line: the rest of the line counts as a line", "xx//== A\nline\n", 2,
       "//== A", 1, "line\n"},
      {"begun mid-line, missing: left at the end of that line", long_b, 9, "//== Z", 0, "q\n"},
      {"the match after the current position comes first", "//== A 1\n//== A 2\nz\n", 9,
       "//== A", 1, "z\n"},
      {"empty identifier reads nothing", kFourLines, 2, "", 0, kFourLines.substr(2)},
  };
  for (const SearchCase &c : cases) {
    FILE *f = StreamWithText(c.file);
    // A start equal to the file's length, such as 18, is a valid position with nothing ahead of
    // it, so the search has to wrap at once.
    ASSERT_EQ(std::fseek(f, c.start, SEEK_SET), 0);
    EXPECT_EQ(kb_SetFilePosition(f, c.id.c_str()), c.found) << c.why;
    EXPECT_EQ(RemainingText(f), c.rest) << c.why;
    std::fclose(f);
  }
}

TEST(SetFilePosition, SectionsInAnyOrderThenAMissingOne) {
  FILE *f = StreamWithText(kFourLines);
  int value = 0;
  EXPECT_EQ(kb_SetFilePosition(f, "//== A"), 1);
  // The blank after %d swallows the newline, which leaves the stream at the end of the file with
  // the line for B behind it.
  EXPECT_EQ(std::fscanf(f, " %d ", &value), 1);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(kb_SetFilePosition(f, "//== B"), 1);  // by wrapping around
  // Begun at 7, just after B's line, this search wraps and stops at 7 again, because a line ends
  // exactly there.
  EXPECT_EQ(kb_SetFilePosition(f, "//== C"), 0);
  EXPECT_EQ(RemainingText(f), "1\n//== A\n2\n");  // just after the identifier line of B
  std::fclose(f);
}

// The search as defined, over the file's lines: the first line at or after start (the rest of
// the line start falls in counting as a line) that begins with id; else, when start is past the
// beginning, the first matching line that begins before start, stopping after the line in which
// start lies. Returns whether it found one and where the file is left.
std::pair<int, size_t> ModelSearch(const std::string &file, size_t start, const std::string &id) {
  // Returns the offset one past the newline that ends the line, or the file size if there is none,
  // so the newline counts as part of its line.
  auto line_end = [&](size_t from) {
    size_t nl = file.find('\n', from);
    return nl == std::string::npos ? file.size() : nl + 1;
  };
  // The length test keeps an identifier from running past the end of a short line. std::string
  // compares by length, so a zero byte is an ordinary character here.
  auto matches = [&](size_t from, size_t to) {
    return to - from >= id.size() && file.compare(from, id.size(), id) == 0;
  };
  // The first pass begins at start itself, even in mid-line, and then sees just the tail of that
  // line.
  for (size_t from = start; from < file.size(); from = line_end(from))
    if (matches(from, line_end(from))) return {1, line_end(from)};
  // Begun at 0, the loop above has already seen the whole file, so there is nothing to wrap to.
  if (start == 0) return {0, file.size()};
  for (size_t from = 0; from < file.size(); from = line_end(from)) {
    if (matches(from, line_end(from))) return {1, line_end(from)};
    // The >= makes the line containing start the last one compared. In kFourLines with start 9,
    // the line at 7 ends at 9 and the search stops there; with start 10 it also takes in the line
    // at 9 and stops at 16.
    if (line_end(from) >= start) return {0, line_end(from)};
  }
  // Reached only for a start beyond the end of the file; otherwise the end of the last line is at
  // least start and the loop returns.
  return {0, file.size()};
}

// Random files of short and long lines (around the 1024-byte buffer steps), lines holding a
// zero byte, identifiers that are prefixes of one another, and starts anywhere, mid-line
// included.
TEST(SetFilePosition, AgreesWithTheDefinitionOnRandomFiles) {
  // The 1500-character identifier is longer than one 1024-byte step, so a match has to hold across
  // buffers. Among the whole lines below, only the one of 2047 x can match it.
  const std::vector<std::string> ids = {"//== A", "//== AB", "//== A ==//", "//== C", "1",
                                        std::string(1500, 'x')};
  // 1022 characters with newline and terminating zero fill 1024 bytes exactly, and 1023 go one
  // over. The explicit lengths of the last two entries keep the zero byte, at which construction
  // from a plain C string would stop.
  const std::vector<std::string> pieces = {"//== A ==//", "//== AB ==//", "//== A", "1 2 3",
                                           "", "x", std::string(1022, 'x'),
                                           std::string(1023, 'x'), std::string(2047, 'x'),
                                           "//== AB" + std::string(2040, 'y'),
                                           std::string("x\0y", 3), std::string("//== A\0B", 8)};
  // The fixed seed and the plain % give the same files on each run, so a failing trial can be
  // repeated by its number.
  std::mt19937 random(20261231u);
  for (int trial = 0; trial < 400; trial++) {
    std::string file;
    int lines = 1 + static_cast<int>(random() % 7);
    for (int k = 0; k < lines; k++) file += pieces[random() % pieces.size()] + "\n";
    // If the file was a single empty line, this leaves it empty, and the start chosen below can
    // only be 0.
    if (random() % 3 == 0) file.pop_back();  // a last line without newline
    // The + 1 lets a search begin at the very end of the file.
    size_t start = random() % (file.size() + 1);
    const std::string &id = ids[random() % ids.size()];
    std::pair<int, size_t> expected = ModelSearch(file, start, id);
    FILE *f = StreamWithText(file);
    ASSERT_EQ(std::fseek(f, static_cast<long>(start), SEEK_SET), 0);
    // ASSERT stops at the first failing trial; the identifier is cut to 12 characters so that the
    // long one does not flood the message.
    ASSERT_EQ(kb_SetFilePosition(f, id.c_str()), expected.first)
        << "trial " << trial << " start " << start << " id " << id.substr(0, 12);
    ASSERT_EQ(std::ftell(f), static_cast<long>(expected.second)) << "trial " << trial;
    std::fclose(f);
  }
}

TEST(SetFilePositionNoRewind, TableOfSearches) {
  const std::string x1023(1023, 'x');
  const std::string x5000(5000, 'x');
  // Agrees with the 2000-character identifier for 1023 characters only, yet must be found, as this
  // search compares no further.
  const std::string differs_late = x1023 + std::string(3977, 'y');
  // Two outcomes differ from kb_SetFilePosition: a line before the start is not found, and an
  // empty identifier matches the first line, where the other function returns 0 and stays put.
  const SearchCase cases[] = {
      {"no wrap-around", kFourLines, 16, "//== B", 0, ""},
      {"a 5000-character line is skipped whole", x5000 + "\n//== A\n1\n", 0, "//== A", 1, "1\n"},
      {"a line of exactly 1023 characters is skipped whole", x1023 + "\n//== A\n", 0,
       "//== A", 1, ""},
      {"only the first 1023 characters are compared", differs_late + "\nnext\n", 0,
       std::string(2000, 'x'), 1, "next\n"},
      {"a match leaves the file after the whole long line", x5000 + "\nnext\n", 0, "xxx", 1,
       "next\n"},
      {"an empty identifier matches the first line read", "a\nb\n", 0, "", 1, "b\n"},
      {"begun mid-line", "ab//== A\nq\n", 2, "//== A", 1, "q\n"},
      {"last line without newline", "a\n//== E", 0, "//== E", 1, ""},
  };
  for (const SearchCase &c : cases) {
    FILE *f = StreamWithText(c.file);
    ASSERT_EQ(std::fseek(f, c.start, SEEK_SET), 0);
    EXPECT_EQ(kb_SetFilePositionNoRewind(f, c.id.c_str()), c.found) << c.why;
    EXPECT_EQ(RemainingText(f), c.rest) << c.why;
    std::fclose(f);
  }
}

TEST(SetFilePositionBySection, FindsIdentifiersInOrderFromTheStart) {
  const std::string file = "//== S1\na\n//== S2\nb\n//== S3\nc\n";
  FILE *f = StreamWithText(file);
  // Begun at the end, so that finding S1 shows the call going back to the beginning by itself.
  std::fseek(f, 0, SEEK_END);
  // The count has to equal the number of identifiers after it, since a variadic function cannot
  // tell how many were passed.
  EXPECT_EQ(kb_SetFilePositionBySection(f, 2, "//== S1", "//== S3"), 1);
  EXPECT_EQ(RemainingText(f), "c\n");
  // S1 lies before S3 and the search does not wrap between identifiers, so finding the first is
  // not enough.
  EXPECT_EQ(kb_SetFilePositionBySection(f, 2, "//== S3", "//== S1"), 0);  // out of order
  EXPECT_EQ(kb_SetFilePositionBySection(f, 0), 1);
  EXPECT_EQ(RemainingText(f), file);
  EXPECT_EQ(kb_SetFilePositionBySection(f, 2, "//== S1", static_cast<char *>(nullptr)), 0);
  std::fclose(f);
}

struct LineCase {
  size_t length;
  bool newline;
  int size;  // buffer size after the read, grown by 1024 from 1024 while no newline was read
};

TEST(FileCanHold, CountsAgainstHalfTheFileSize) {
  FILE *f = StreamWithText("1 2 3 4 5");  // 9 bytes: at most 5 numbers
  // A position away from both ends, so that measuring the file without restoring the position
  // shows in the ftell check.
  std::fseek(f, 4, SEEK_SET);
  // The product a*b*c is held against (9 + 1)/2 = 5: 5*1*1 is accepted and 2*3*1 = 6 refused.
  // INT_MAX cubed does not fit in a long long, so a plain multiplication could not give the
  // answer.
  const struct {
    long long a, b, c;
    int holds;
  } rows[] = {
      {5, 1, 1, 1},       {6, 1, 1, 0},       {1, 5, 1, 1},       {2, 3, 1, 0},
      {1, 1, 6, 0},       {0, INT_MAX, 1, 1},  // a size below 1 allocates nothing
      {-3, 1, 1, 1},      {INT_MAX, INT_MAX, INT_MAX, 0},  // no product that overflows
      {1, 1, LLONG_MAX, 0},
  };
  for (const auto &r : rows) EXPECT_EQ(kb_FileCanHold(f, r.a, r.b, r.c), r.holds) << r.a << " " << r.b << " " << r.c;
  EXPECT_EQ(std::ftell(f), 4) << "the position is kept";
  std::fclose(f);
}

TEST(ReadLine, LinesOfAnyLength) {
  // 1023 characters with newline and terminating zero need 1025 bytes, hence 2048. Without a
  // newline the buffer grows once more before the end of the file is noticed: 5000 characters fit
  // in 5120 bytes, but the size becomes 6144.
  const LineCase cases[] = {
      {0, true, 1024},      {1023, true, 2048},  {1024, true, 2048},  {5000, true, 5120},
      {1023, false, 2048},  {1024, false, 3072}, {5000, false, 6144},
  };
  for (const LineCase &c : cases) {
    std::string line = std::string(c.length, 'a') + (c.newline ? "\n" : "");
    FILE *f = StreamWithText(line);
    int n = 0;
    char *buffer = kb_ReadLine(f, nullptr, &n);
    ASSERT_NE(buffer, nullptr) << c.length;
    EXPECT_EQ(std::string(buffer), line) << c.length;
    EXPECT_EQ(n, c.size) << c.length << (c.newline ? " with newline" : " without newline");
    // This call takes the buffer back, so a free afterwards would release it twice.
    EXPECT_EQ(kb_ReadLine(f, buffer, &n), nullptr);  // frees the buffer at the end
    EXPECT_EQ(n, 0);
    std::fclose(f);
  }
}

TEST(ReadLine, ReusesTheCallersBufferAcrossLines) {
  const std::string long_line(3000, 'z');
  FILE *f = StreamWithText("short\n" + long_line + "\nlast");
  int n = 0;
  char *buffer = kb_ReadLine(f, nullptr, &n);
  ASSERT_NE(buffer, nullptr);
  EXPECT_STREQ(buffer, "short\n");
  // Growing may move the buffer, so the result has to replace the old pointer.
  buffer = kb_ReadLine(f, buffer, &n);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(std::string(buffer), long_line + "\n");
  // 3000 characters, the newline and the zero make 3002 bytes, which fit in three steps of 1024.
  EXPECT_EQ(n, 3072);
  buffer = kb_ReadLine(f, buffer, &n);
  ASSERT_NE(buffer, nullptr);
  EXPECT_STREQ(buffer, "last");
  EXPECT_EQ(kb_ReadLine(f, buffer, &n), nullptr);
  std::fclose(f);
  EXPECT_EQ(kb_ReadLine(nullptr, nullptr, &n), nullptr);
  EXPECT_EQ(n, 0);
}

// A line ends at its newline, not at a zero byte inside it: the identifier line after
// "x\0y" is its own line for the reader and for both searches.
TEST(ReadLine, ZeroByteInsideALine) {
  // Built with a length because a plain C string would be cut at the zero byte; the three lines
  // take 4 + 8 + 3 = 15 bytes.
  const std::string file("x\0y\n//== ID\n42\n", 15);
  FILE *f = StreamWithText(file);
  int n = 0;
  char *buffer = kb_ReadLine(f, nullptr, &n);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(std::string(buffer, 4), std::string("x\0y\n", 4));
  buffer = kb_ReadLine(f, buffer, &n);
  ASSERT_NE(buffer, nullptr);
  EXPECT_STREQ(buffer, "//== ID\n");
  // The end of the file has not been met, so the buffer is still the test's to release.
  std::free(buffer);
  std::rewind(f);
  EXPECT_EQ(kb_SetFilePosition(f, "//== ID"), 1);
  EXPECT_EQ(RemainingText(f), "42\n");
  // Needed because the next search does not wrap and RemainingText has read to the end.
  std::rewind(f);
  EXPECT_EQ(kb_SetFilePositionNoRewind(f, "//== ID"), 1);
  EXPECT_EQ(RemainingText(f), "42\n");
  std::fclose(f);
}

TEST(ReadLine, BufferTooSmallForACharacterIsReplaced) {
  for (int size : {1, 0, -5}) {
    FILE *f = StreamWithText("abc\n");
    // The call has to go by n, not by the one byte really allocated. With n = 1 there is room for
    // the terminating zero only, so reading into that buffer could never make progress.
    int n = size;
    char *buffer = kb_ReadLine(f, static_cast<char *>(std::malloc(1)), &n);
    ASSERT_NE(buffer, nullptr) << size;  // a line, not the end of the file
    EXPECT_STREQ(buffer, "abc\n");
    EXPECT_EQ(n, 1024);
    std::free(buffer);
    std::fclose(f);
  }
}

struct ParseCase {
  const char *why;
  std::string text;
  char delimiter;
  int flag;
  std::vector<std::string> fields;  // empty: no field, null returned
};

TEST(ParseDelimitedString, TableOfTexts) {
  // Leading white space goes only while no field has been kept: " a , b " gives "a" and " b",
  // whereas ", a" with empty fields skipped gives "a", because the dropped field does not count as
  // the first.
  const ParseCase cases[] = {
      {"empty field kept, trailing delimiter adds none", "a,,b,", ',', 0, {"a", "", "b"}},
      {"empty field dropped", "a,,b,", ',', PARSE_SKIP_EMPTY, {"a", "b"}},
      {"leading stripped only before the first field", " a , b ", ',',
       PARSE_STRIP_LEADING | PARSE_STRIP_TRAILING, {"a", " b"}},
      {"a white-space delimiter is never skipped", "  x", ' ', PARSE_STRIP_LEADING,
       {"", "", "x"}},
      {"leading white space before a comma field", "  x", ',', PARSE_STRIP_LEADING, {"x"}},
      {"leading stripping resumes after a dropped field", ", a", ',',
       PARSE_SKIP_EMPTY | PARSE_STRIP_LEADING, {"a"}},
      {"tab kept at the start of a later field", "a,\tb", ',', PARSE_STRIP_LEADING,
       {"a", "\tb"}},
      {"newline stays in the last field", "a b\n", ' ', 0, {"a", "b\n"}},
      {"newline stripped as trailing white space", "a b\n", ' ', PARSE_STRIP_TRAILING,
       {"a", "b"}},
      {"numbers separated by blanks", "  1  2 \n", ' ', 13, {"1", "2"}},
      {"only a newline, flags 13", "\n", ' ', 13, {}},
      {"empty text", "", ',', 0, {}},
      {"every field dropped", ",,,", ',', PARSE_SKIP_EMPTY, {}},
  };
  for (const ParseCase &c : cases) {
    kb_ClearError();
    void *array = kb_ParseDelimitedString(c.text.c_str(), c.delimiter, c.flag);
    // Null and an empty list must coincide: a text without fields must not produce an array with
    // no elements.
    EXPECT_EQ(array == nullptr, c.fields.empty()) << c.why;
    EXPECT_EQ(Fields(array), c.fields) << c.why;
    EXPECT_EQ(kb_GetError(), 0) << c.why;  // no field is no error
    kb_FreeArray(array);
  }
  EXPECT_EQ(kb_ParseDelimitedString(nullptr, ',', 0), nullptr);
}

TEST(ReadDelimitedLine, LineByLineWithEmptyLinesAndTheEnd) {
  FILE *f = StreamWithText("a b\n\nc");
  void *line = kb_ReadDelimitedLine(f, ' ', 13);
  EXPECT_EQ(Fields(line), (std::vector<std::string>{"a", "b"}));
  kb_FreeArray(line);
  kb_ClearError();
  // Null for an empty line looks the same as null at the end of the file below, so the return
  // value alone does not tell a caller when to stop.
  EXPECT_EQ(kb_ReadDelimitedLine(f, ' ', 13), nullptr);  // an empty line holds no field
  EXPECT_EQ(kb_GetError(), 0);
  line = kb_ReadDelimitedLine(f, ' ', 0);  // an unterminated last line counts
  EXPECT_EQ(Fields(line), (std::vector<std::string>{"c"}));
  kb_FreeArray(line);
  EXPECT_EQ(kb_ReadDelimitedLine(f, ' ', 13), nullptr);
  std::fclose(f);
}

TEST(ReadDelimitedFile, KeepsOnlyLinesWithFields) {
  // The third line holds only blanks and has to vanish like the empty one; the 2000-character
  // field does not fit in a single 1024-byte step.
  const std::string text = "x y\n\n   \n" + std::string(2000, 'w') + " z\n";
  TemporaryTextFile file(text);
  void *lines = kb_ReadDelimitedFile(nullptr, file.path(), ' ', 13);
  ASSERT_NE(lines, nullptr);
  ASSERT_EQ(kb_DimA(lines), 2);
  // Each element is itself a string array; the test frees just the outer array, which owns them.
  void **rows = static_cast<void **>(lines);
  EXPECT_EQ(Fields(rows[0]), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(Fields(rows[1]), (std::vector<std::string>{std::string(2000, 'w'), "z"}));
  kb_FreeArray(lines);

  FILE *f = StreamWithText(text);  // an open stream is used and left open at its end
  lines = kb_ReadDelimitedFile(f, nullptr, ' ', 13);
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(kb_DimA(lines), 2);
  EXPECT_EQ(std::fgetc(f), EOF);
  kb_FreeArray(lines);
  std::fclose(f);

  FILE *blank = StreamWithText("\n \n");
  EXPECT_EQ(kb_ReadDelimitedFile(blank, nullptr, ' ', 13), nullptr);
  std::fclose(blank);
}

TEST(ReadDelimitedFile, MissingFileIsASilentNull) {
  ChildResult child = RunInChild([] {
    // Status 2 separates a non-null result from an error exit with status 1, while the silent null
    // lets the child finish with 0.
    if (kb_ReadDelimitedFile(nullptr, "/nonexistent_msv_dir/none.txt", ' ', 13) != nullptr) {
      std::exit(2);
    }
  });
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.out, "");
  EXPECT_EQ(child.err, "");
}

TEST(PrintDelimitedArray, EachFieldThenTheDelimiter) {
  struct {
    std::vector<std::string> fields;
    char delimiter;
    std::string printed;
  } cases[] = {
      {{"a", "b"}, ',', "a,b,\n"},
      {{"50%", "%d"}, '%', "50%%%d%\n"},  // no format string is built from the delimiter
      {{"only"}, '\t', "only\t\n"},
  };
  for (const auto &c : cases) {
    void *array = kb_CreateArray(&kb_StringSpecs, static_cast<int>(c.fields.size()));
    char **strings = static_cast<char **>(array);
    for (size_t i = 0; i < c.fields.size(); i++) {
      // kb_CopyString works through pointers to string pointers, so the source needs a variable
      // whose address can be taken.
      char *source = const_cast<char *>(c.fields[i].c_str());
      ASSERT_EQ(kb_CopyString(&strings[i], &source), 1);
    }
    FILE *f = StreamWithText("");
    EXPECT_EQ(kb_PrintDelimitedArray(f, array, c.delimiter), 1);
    EXPECT_EQ(StreamText(f), c.printed);
    std::fclose(f);
    kb_FreeArray(array);
  }
  int *numbers = static_cast<int *>(kb_CreateMultidimensionalArrayList_int(1, 2));
  FILE *f = StreamWithText("");
  // The refusal has to come before anything is written, which the empty stream confirms.
  EXPECT_EQ(kb_PrintDelimitedArray(f, numbers, ','), 0);  // not a string array
  EXPECT_EQ(StreamText(f), "");
  std::fclose(f);
  kb_FreeArray(numbers);
}

TEST(TextFiles, OpenCreateAndAppend) {
  TemporaryTextFile file("");
  FILE *f = kb_CreateTextFile(file.path());
  std::fputs("one\n", f);
  // Closing before the next open makes sure the text has reached the file. Both lines surviving
  // then shows that appending keeps what is already there.
  std::fclose(f);
  f = kb_AppendTextFile(file.path());
  std::fputs("two\n", f);
  std::fclose(f);
  f = kb_OpenTextFile(file.path());
  EXPECT_EQ(StreamText(f), "one\ntwo\n");
  std::fclose(f);
}

TEST(TextFiles, UnopenableFileEndsTheProgramWithStatusOne) {
  using Opener = FILE *(*)(const char *);
  // The missing directory is what makes creating and appending fail, since a missing file alone
  // would simply be created. Each opener gets its own child because the failure ends the process.
  for (Opener open : {Opener(kb_OpenTextFile), Opener(kb_CreateTextFile),
                      Opener(kb_AppendTextFile)}) {
    ChildResult child = RunInChild([open] { open("/nonexistent_msv_dir/x.txt"); });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.status, 1);
    EXPECT_EQ(child.out, "Unable to open /nonexistent_msv_dir/x.txt\n");
  }
}

}  // namespace
