/*
 * Checks the text side of numeric containers byte for byte: option lookup, finding a marked place
 * in a file, and reading, writing and printing vectors, matrices and their collections. Writers
 * are run on a temporary file whose whole text is compared, while printers run in a child process
 * so that standard output can be captured. The round-trip tests join the two halves: text from a
 * writer is rewound and given to the matching reader, which must return the same bits. Readers
 * need containers already created in the right shape, because the text carries no dimensions. The
 * refusal table covers null files and incomplete containers.
 */
#include "numerical/container_io.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/text_stream.h"
#include "support/toolkit_containers.h"
#include "support/toolkit_fatal.h"

namespace {

// argv-style arguments that the option reader may point into.
struct Args {
  // text owns the characters and ptr only points into them, so a copied Args would still point
  // into the strings of the object it was copied from. Keep it as a local and pass n() and v() on.
  std::vector<std::string> text;
  std::vector<char *> ptr;
  explicit Args(std::vector<std::string> t) : text(std::move(t)) {
    // Runs once text has its final contents, because adding strings or growing one later could
    // move the characters and leave ptr dangling. &s[0] gives a writable, NUL-terminated address,
    // even for an empty string.
    for (auto &s : text) ptr.push_back(&s[0]);
  }
  int n() const { return (int)ptr.size(); }
  char **v() { return ptr.data(); }
};

// Everything a writer puts into a fresh stream.
std::string Written(const std::function<void(FILE *)> &writer) {
  // tmpfile opens for update, so the same handle can be written and then read back, and the file
  // is removed when it is closed. The writer is called before this function returns, so it may
  // capture the test's locals by reference.
  FILE *f = std::tmpfile();
  writer(f);
  std::string text = StreamText(f);
  std::fclose(f);
  return text;
}

// What a printer puts on standard output, run in a child; nothing may reach standard error.
std::string Printed(const std::function<void()> &printer) {
  // The printers take no stream argument, which is why their output has to be caught from a
  // separate process. The checks are EXPECT because gtest's ASSERT macros cannot be used in a
  // function that returns a value; after a failure the captured text is still returned and
  // compared.
  ChildResult r = RunToolkitChild(printer);
  EXPECT_TRUE(r.exited && r.status == 0);
  EXPECT_EQ(r.err, "");
  return r.out;
}

// Takes the elements row by row, as they read on paper, while the storage is column-major: {1, 2,
// 3, 4} as 2 x 2 means rows (1 2) and (3 4) and is stored as 1, 3, 2, 4.
Mat RowsMatrix(int rows, int cols, const std::vector<double> &row_major) { return MakeMatrix(Rows(rows, cols, row_major)); }

// A record with no storage and the given dimensions; the constructors refuse empty sizes.
TSdmatrix EmptyMatrix(int nrows, int ncols) { return TSdmatrix{nullptr, nrows, ncols, M_GE}; }
// A length of 0 with null storage. ByteLayouts expects a single line end for it from WriteVector_f
// and no text at all from WriteVector_lf, so a writer must look at the length before it touches an
// element.
TSdvector EmptyVector() { return TSdvector{nullptr, 0, V_SET}; }

// Frees a cell when its owner goes out of scope, so that a test left early by a failed ASSERT does
// not leak it. The value returned by DestroyCell_lf is not needed here and is dropped.
struct CellDeleter {
  void operator()(TSdcell *x) const { DestroyCell_lf(x); }
};
// The same arrangement for cell vectors. Integer collections and fourths have no such owner in
// these tests and are destroyed by hand.
struct CellvecDeleter {
  void operator()(TSdcellvec *x) const { DestroyCellvec_lf(x); }
};
using Cell = std::unique_ptr<TSdcell, CellDeleter>;
using Cellvec = std::unique_ptr<TSdcellvec, CellvecDeleter>;

// Cell of two matrices: (1 2) and the column (3; 4).
Cell TwoMatrixCell() {
  // The sizes are read in pairs: member 0 is 1 x 2 and member 1 is 2 x 1. Since both hold two
  // elements but differ in shape, a writer that swapped rows and columns would give a different
  // text.
  IVec rows = MakeIntVector({1, 2}), cols = MakeIntVector({2, 1});
  Cell c(CreateCell_lf(rows.get(), cols.get()));
  const double a[] = {1, 2}, b[] = {3, 4};
  // A plain copy is correct only because each member is a single row or a single column, where row
  // order and column-major order agree. A 2 x 2 member would need its elements reordered first.
  std::memcpy(c->C[0]->M, a, sizeof a);
  std::memcpy(c->C[1]->M, b, sizeof b);
  // Storing through M does not touch the flag, so the members have to be marked as general
  // matrices with values by hand.
  c->C[0]->flag = c->C[1]->flag = M_GE;
  return c;
}

Cellvec TwoVectorCellvec() {
  // Member 0 has length 1 and member 1 has length 2, so a routine that used one length for both
  // would be noticed. The values 0.5, 1.5 and -2 are exact in binary, which keeps the expected
  // decimal text free of rounding.
  IVec n = MakeIntVector({1, 2});
  Cellvec c(CreateCellvec_lf(n.get()));
  c->C[0]->v[0] = 0.5;
  c->C[1]->v[0] = 1.5;
  c->C[1]->v[1] = -2.0;
  c->C[0]->flag = c->C[1]->flag = V_SET;
  return c;
}

// Compares the stored bytes, because == treats -0.0 and 0.0 as equal and would hide a lost sign in
// the round trips.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The text that ReprintInputData adds after the copied input. Its leading line ends come directly
// after the last input byte, also when the input does not end its own last line.
const std::string kBanner = "\n\n\n\n\n//------------------------------- Output Data Begin Here -------------------------------\n";

//---------------------------------------------------------------- options

TEST(ContainerIoOptions, StringValueTable) {
  struct Row {
    std::vector<std::string> args;
    char ch;
    // A null here asks for the fallback pointer itself, not merely for equal text.
    const char *expected;  // null: the default
    const char *why;
  } rows[] = {
      {{"prog", "/f", "in.txt"}, 'f', "in.txt", "value in the next argument"},
      {{"prog", "/fin.txt"}, 'f', "in.txt", "value attached"},
      {{"prog", "/f", "/g"}, 'f', nullptr, "next argument is another option"},
      {{"prog", "-f", "in.txt"}, 'f', nullptr, "only a slash starts an option"},
      {{"prog", "/f"}, 'f', nullptr, "no next argument"},
      {{"prog"}, 'f', nullptr, "no arguments"},
      {{"prog", "/fa", "/fb"}, 'f', "a", "first occurrence wins"},
      {{"prog", "x", "/xyz"}, 'x', "yz", "only the second character is compared"},
      {{"prog", "/g", "/f", "v"}, 'f', "v", "found after another option"},
  };
  // Passed as the default and later compared by address, so returning a copy of "default" would
  // fail the test.
  char fallback[] = "default";
  for (auto &row : rows) {
    // Built anew for each row. The result may point into these strings, so it has to be checked
    // before a goes out of scope at the end of the loop body.
    Args a(row.args);
    const char *got = fn_ParseCommandLine_String(a.n(), a.v(), row.ch, fallback);
    // Text is compared when a value is expected, and addresses are compared otherwise, since
    // EXPECT_EQ on character pointers does not look at the characters.
    if (row.expected)
      EXPECT_STREQ(got, row.expected) << row.why;
    else
      EXPECT_EQ(got, fallback) << row.why;
  }
  Args a({"prog", "/fin.txt"});
  // Skipping the slash and the option letter of "/fin.txt" leaves "in.txt", so the result must be
  // the address two characters into argument 1, with no copy made.
  EXPECT_EQ(fn_ParseCommandLine_String(a.n(), a.v(), 'f', fallback), a.v()[1] + 2) << "points into args";
}

TEST(ContainerIoOptions, IndexAndIntegerTable) {
  struct Row {
    std::vector<std::string> args;
    // index is the option's place in the argument array, and 0 means absent, which is unambiguous
    // because place 0 holds the program name. value is what the integer reader returns with 99 as
    // its default.
    int index, value;
    const char *why;
  } rows[] = {
      {{"prog", "/n", "5", "/n", "7"}, 1, 5, "first occurrence wins"},
      {{"prog", "/nabc"}, 1, 0, "no digits reads as 0"},
      {{"prog", "/n12x"}, 1, 12, "leading digits"},
      {{"prog", "/n", "  -3"}, 1, -3, "blanks and sign"},
      {{"prog"}, 0, 99, "absent: default"},
      {{"prog", "/n"}, 1, 99, "no value text: default"},
      {{"prog", "/m", "/n", "/o"}, 2, 99, "next argument is an option: default"},
      {{"prog", "/n2147483647"}, 1, INT_MAX, "largest int"},
      {{"prog", "/n-2147483648"}, 1, INT_MIN, "smallest int"},
      {{"prog", "/n2147483648"}, 1, 0, "above int: not a number"},
      {{"prog", "/n-99999999999999999999"}, 1, 0, "far below int: not a number"},
  };
  for (auto &row : rows) {
    Args a(row.args);
    // The two results answer different questions. For {"prog", "/n"} the index is 1 but the value
    // is the default 99, so only the index shows that the option was given. Text that is present
    // but not a usable int, such as "/nabc" or "/n2147483648", reads as 0 and not as 99.
    EXPECT_EQ(fn_ParseCommandLine(a.n(), a.v(), 'n'), row.index) << row.why;
    EXPECT_EQ(fn_ParseCommandLine_Integer(a.n(), a.v(), 'n', 99), row.value) << row.why;
  }
}

//---------------------------------------------------------------- finder and line reader

TEST(ContainerIoFinder, IdentifierTable) {
  // The identifier is 10 characters, so the line is 2000 long. It has to be recognised by its
  // beginning and then skipped to its real end, leaving "next" as the following line.
  const std::string long_line = "//== id ==" + std::string(1990, 'x');
  // Used with an identifier of 1100 times 'a' followed by 'b'. The two first differ at character
  // 1101, beyond the 1023 bytes that are compared, so this row expects a match.
  const std::string a1100(1100, 'a');
  struct Row {
    // A std::string and not a C string, because one row holds a NUL byte. That row passes its
    // length of 20 explicitly, as the literal would otherwise be cut after its first character.
    std::string text, id;
    // With 1 the stream is left at the start of the line after the match, and with 0 it is left at
    // the end of the file, which is why rest is empty in the rows that find nothing.
    int found;
    std::string rest;  // what is left after the call
    const char *why;
  } rows[] = {
      {"x\n//== id ==\nnext\n", "//== id ==", 1, "next\n", "found, left at the next line"},
      {"//== id == and more\nnext\n", "//== id ==", 1, "next\n", "a line that begins with the identifier"},
      {"x //== id ==\nnext\n", "//== id ==", 0, "", "in the middle of a line: not found, at the end"},
      {"//== id\nnext\n", "//== id ==", 0, "", "a line shorter than the identifier"},
      {long_line + "\nnext\n", "//== id ==", 1, "next\n", "2000-character line"},
      {"a\nb\n", "", 1, "b\n", "empty identifier matches the first line"},
      {"x\n//== id ==", "//== id ==", 1, "", "last line without a line end"},
      {"x\n" + a1100 + "\nnext\n", a1100 + "b", 1, "next\n", "only the first 1023 bytes are compared"},
      {"x\n" + std::string(1500, 'y') + "//== id ==\nnext\n", "//== id ==", 0, "",
       "the rest of a long line never matches"},
      {"", "//== id ==", 0, "", "empty file"},
      {std::string("a\0b\n//== id ==\nnext\n", 20), "//== id ==", 1, "next\n", "a line with a NUL byte"},
      {std::string(1023, 'z') + "\n//== id ==\nnext\n", "//== id ==", 1, "next\n",
       "a line of exactly 1023 bytes"},
  };
  for (auto &row : rows) {
    FILE *f = StreamWithText(row.text);
    // The finder must run first: RemainingText reads on from wherever it left the stream, which
    // makes the second check a test of the position.
    EXPECT_EQ(fn_SetFilePosition(f, row.id.c_str()), row.found) << row.why;
    EXPECT_EQ(RemainingText(f), row.rest) << row.why;
    std::fclose(f);
  }
}

// Covers the position a search starts from. The stream is first read to its end, so the first
// lookup succeeds only if the finder goes back to the beginning by itself.
TEST(ContainerIoFinder, StartsFromTheBeginningWithoutWrapping) {
  FILE *f = StreamWithText("//== A ==\n1\n//== B ==\n2\n");
  StreamText(f);  // read to the end
  EXPECT_EQ(fn_SetFilePosition(f, "//== A =="), 1);
  EXPECT_EQ(RemainingText(f), "1\n//== B ==\n2\n");
  // An ASSERT because the next lookup depends on it: the stream must now stand after B, so that
  // finding the earlier A proves a restart and not a forward search.
  ASSERT_EQ(fn_SetFilePosition(f, "//== B =="), 1);
  EXPECT_EQ(fn_SetFilePosition(f, "//== A =="), 1) << "an earlier line is found from the start";
  // A failed search leaves the stream at the end and does not restore the earlier position, so a
  // caller that goes on reading gets nothing.
  EXPECT_EQ(fn_SetFilePosition(f, "//== C =="), 0);
  EXPECT_EQ(RemainingText(f), "");
  std::fclose(f);
}

TEST(ContainerIoLineReader, KeepsWhatFitsAndStripsOnlyTheLineEnd) {
  struct Row {
    // The size includes the terminating NUL, so 5 leaves room for four characters. For "abcdefg"
    // the rest "efg" stays in the stream, but for "abcd" the line end that follows is consumed as
    // well; otherwise the next call would return a false empty line.
    int size;
    std::string text;
    int result;
    std::string line, rest;
    const char *why;
  } rows[] = {
      {5, "abcdefg\n", 1, "abcd", "efg\n", "longer line: four characters kept, rest stays"},
      {5, "abcd\nxy", 1, "abcd", "xy", "line that fills the buffer exactly loses only its line end"},
      {5, "ab\ncd", 1, "ab", "cd", "short line"},
      {5, "\nz", 1, "", "z", "empty line"},
      {5, "xyz", 1, "xyz", "", "last line without a line end"},
      {5, "a\rb\n", 1, "a\rb", "", "only the line end is stripped"},
      {5, "", 0, "", "", "end of the file"},
      {2, "pq\n", 1, "p", "q\n", "smallest buffer"},
  };
  for (auto &row : rows) {
    TScvector *cv = CreateVector_c(row.size);
    // Fills the buffer with a visible character, so that a terminator found later must have been
    // written by the reader.
    std::memset(cv->v, '#', (size_t)row.size);
    // An arbitrary value that shows whether the reader changes the flag.
    cv->flag = 7;
    FILE *f = StreamWithText(row.text);
    ASSERT_EQ(ReadNullTerminatedString(f, cv), row.result) << row.why;
    // At the end of the file only the result, the stream and the flag are checked. The buffer is
    // not read as a string, since nothing here promises a terminator in that case.
    if (row.result) {
      EXPECT_EQ(std::string(cv->v), row.line) << row.why;
    }
    EXPECT_EQ(RemainingText(f), row.rest) << row.why;
    EXPECT_EQ(cv->flag, 7) << "flag untouched";
    std::fclose(f);
    DestroyVector_c(cv);
  }
}

TEST(ContainerIoReprint, CopiesFromTheStartThenTheBanner) {
  // A single line of 10000 characters, to show that the copy does not depend on line length.
  const std::string big(10000, 'z');
  // The three inputs are an empty file, a last line without a line end, and a very long line. In
  // each case the banner must follow the unchanged input with nothing between them.
  for (const std::string &input : {std::string(), std::string("a\nb"), "line\n" + big + "\n"}) {
    FILE *in = StreamWithText(input);
    StreamText(in);  // leave it at its end: the copy starts from the start anyway
    std::string out = Written([&](FILE *f) { ReprintInputData(in, f); });
    EXPECT_EQ(out, input + kBanner);
    std::fclose(in);
  }
}

//---------------------------------------------------------------- writers

TEST(ContainerIoWriters, ByteLayouts) {
  // Given by rows, so the expected text can be read in the same order, although the elements are
  // stored by columns.
  Mat m22 = RowsMatrix(2, 2, {1, 2, 3, 4});
  Mat m12 = RowsMatrix(1, 2, {1.5, -2});
  Mat col = RowsMatrix(2, 1, {1, 2});
  Vec half = MakeVector({0.5});
  Vec pair = MakeVector({1, 2});
  IVec ints = MakeIntVector({3, -4});
  // A zero in one dimension is not treated like a zero in the other. The closed layout writes its
  // two closing line ends for two rows without columns, but nothing at all for a matrix without
  // rows.
  TSdmatrix no_cols = EmptyMatrix(2, 0), no_rows = EmptyMatrix(0, 2);
  TSdvector empty = EmptyVector();
  TSivector empty_int{nullptr, 0, V_SET};
  int im[] = {7, -1, 0, 2};  // 2 x 2 column-major: rows (7, 0), (-1, 2)
  TSimatrix imat{im, 2, 2, 0};
  // Calling with 1 x 2 uses only the first two stored elements, so the expected row is 1 and 3 and
  // not 1 and 2. In the same way im read as 1 x 2 gives 7 and -1.
  double plain[] = {1, 3, 2, 4};  // rows (1, 2), (3, 4)
  // One digit before the point and 16 after it make 17 significant digits, the number needed to
  // identify a double uniquely.
  const std::string e1 = "1.0000000000000000e+00", e2 = "2.0000000000000000e+00";
  const std::string e3 = "3.0000000000000000e+00", e4 = "4.0000000000000000e+00";
  // "Closed" layouts add blank lines after the data and "open" ones stop at the last line end. For
  // example, a closed matrix ends in three line ends: one for its last row and two that close it.
  struct Row {
    std::function<void(FILE *)> write;
    std::string expected;
    const char *why;
  } rows[] = {
      {[&](FILE *f) { WriteMatrix_lf(f, m22.get()); },
       " " + e1 + "  " + e2 + " \n " + e3 + "  " + e4 + " \n\n\n", "WriteMatrix_lf closed"},
      {[&](FILE *f) { WriteMatrix_f(f, m12.get()); }, "    1.50000    -2.00000 \n\n\n", "WriteMatrix_f"},
      {[&](FILE *f) { WriteMatrix(f, col.get(), " %g "); }, " 1 \n 2 \n", "WriteMatrix open"},
      {[&](FILE *f) { WriteMatrix(f, m12.get(), nullptr); }, "    1.50000    -2.00000 \n", "default format"},
      {[&](FILE *f) { WriteMatrix_int(f, &imat); }, " 7  0 \n -1  2 \n\n\n", "WriteMatrix_int by rows"},
      {[&](FILE *f) { fn_WriteMatrix_lf(f, plain, 2, 2); },
       " " + e1 + "  " + e2 + " \n " + e3 + "  " + e4 + " \n\n\n", "fn_WriteMatrix_lf"},
      {[&](FILE *f) { fn_WriteMatrix_f(f, plain, 1, 2); }, " 1.000000  3.000000 \n\n\n", "fn_WriteMatrix_f"},
      {[&](FILE *f) { fn_WriteMatrix_int(f, im, 1, 2); }, " 7  -1 \n\n\n", "fn_WriteMatrix_int"},
      {[&](FILE *f) { WriteMatrix_lf(f, &no_cols); }, "\n\n", "no columns: only the closing lines"},
      {[&](FILE *f) { WriteMatrix_lf(f, &no_rows); }, "", "no rows: nothing"},
      {[&](FILE *f) { WriteMatrix(f, &no_cols, nullptr); }, "", "no columns, open: nothing"},
      {[&](FILE *f) { WriteVector_lf(f, half.get()); }, "   0.5000000000000000 \n\n", "WriteVector_lf"},
      {[&](FILE *f) { fn_WriteVector_lf(f, plain, 2); }, "   1.0000000000000000    3.0000000000000000 \n\n",
       "fn_WriteVector_lf"},
      {[&](FILE *f) { WriteVector_int(f, ints.get()); }, " 3  -4 \n\n", "WriteVector_int"},
      {[&](FILE *f) { WriteVector_f(f, pair.get()); }, "    1.00000     2.00000 \n", "WriteVector_f open"},
      {[&](FILE *f) { fn_WriteVector_f(f, plain, 1); }, " 1.000000 \n", "fn_WriteVector_f"},
      {[&](FILE *f) { WriteVector(f, pair.get(), " %.1f "); }, " 1.0  2.0 \n", "WriteVector with a format"},
      {[&](FILE *f) { WriteVector(f, half.get(), nullptr); }, "    0.50000 \n", "WriteVector default"},
      {[&](FILE *f) { WriteVector_f(f, &empty); }, "\n", "empty vector, open: a line end"},
      {[&](FILE *f) { WriteVector_lf(f, &empty); }, "", "empty vector, closed: nothing"},
      {[&](FILE *f) { WriteVector_int(f, &empty_int); }, "", "empty integer vector: nothing"},
  };
  // Each writer gets its own temporary file, so a row cannot be affected by the text or position
  // left by the one before.
  for (auto &row : rows) EXPECT_EQ(Written(row.write), row.expected) << row.why;
}

TEST(ContainerIoWriters, CollectionLayouts) {
  Cell cell = TwoMatrixCell();
  Cellvec cv = TwoVectorCellvec();
  IVec n = MakeIntVector({1, 2});
  // Held by a raw pointer and freed at the end of the test. That works because the checks in
  // between are EXPECT, which lets the test run on to the cleanup after a failure.
  TSicellvec *icv = CreateCellvec_int(n.get());
  icv->C[0]->v[0] = 5;
  icv->C[1]->v[0] = 6;
  icv->C[1]->v[1] = 7;
  IVec rows1 = MakeIntVector({1}), cols1 = MakeIntVector({1});
  // Two outer entries, each a cell with one 1 x 1 matrix. The values 1 and 2 show that the outer
  // entries are written in order.
  TSdfourth *d4 = CreateFourth_lf(2, rows1.get(), cols1.get());
  d4->F[0]->C[0]->M[0] = 1.0;
  d4->F[1]->C[0]->M[0] = 2.0;
  // The closed layout of one member. The labelled writer repeats it after each "Cell k" line, so
  // both expected texts are built from these pieces.
  const std::string m0 = " 1.0000000000000000e+00  2.0000000000000000e+00 \n\n\n";
  const std::string m1 = " 3.0000000000000000e+00 \n 4.0000000000000000e+00 \n\n\n";
  struct Row {
    std::function<void(FILE *)> write;
    // The _lf and _f writers put a label before each member, while those that take a format, and
    // WriteCellvec_int, write numbers only. The separators differ too: WriteCell leaves an empty
    // line after each matrix, but WriteCellvec and WriteFourth leave none.
    std::string expected;
    const char *why;
  } rows[] = {
      {[&](FILE *f) { WriteCell_lf(f, cell.get()); }, "Cell 0\n" + m0 + "Cell 1\n" + m1, "WriteCell_lf"},
      {[&](FILE *f) { WriteCell_f(f, cell.get()); },
       "Cell 0\n    1.00000     2.00000 \n\n\nCell 1\n    3.00000 \n    4.00000 \n\n\n", "WriteCell_f"},
      {[&](FILE *f) { WriteCell(f, cell.get(), " %g "); }, " 1  2 \n\n 3 \n 4 \n\n", "WriteCell"},
      {[&](FILE *f) { WriteCellvec_lf(f, cv.get()); },
       "Cell 0\n   0.5000000000000000 \n\nCell 1\n   1.5000000000000000   -2.0000000000000000 \n\n", "WriteCellvec_lf"},
      {[&](FILE *f) { WriteCellvec_f(f, cv.get()); }, "Cell 0\n    0.50000 \nCell 1\n    1.50000    -2.00000 \n",
       "WriteCellvec_f"},
      {[&](FILE *f) { WriteCellvec(f, cv.get(), " %g "); }, " 0.5 \n 1.5  -2 \n", "WriteCellvec"},
      {[&](FILE *f) { WriteCellvec_int(f, icv); }, " 5 \n\n 6  7 \n\n", "WriteCellvec_int"},
      {[&](FILE *f) { WriteFourth_f(f, d4); },
       "Fourth 0\nCell 0\n    1.00000 \n\n\nFourth 1\nCell 0\n    2.00000 \n\n\n", "WriteFourth_f"},
      {[&](FILE *f) { WriteFourth(f, d4, " %g "); }, " 1 \n 2 \n", "WriteFourth"},
  };
  for (auto &row : rows) EXPECT_EQ(Written(row.write), row.expected) << row.why;
  DestroyCellvec_int(icv);
  DestroyFourth_lf(d4);
}

//---------------------------------------------------------------- readers and round trips

TEST(ContainerIoReaders, MatrixRowsFlagsAndStops) {
  Mat m(CreateMatrix_lf(2, 3));
  // Line breaks carry no meaning to the reader. The second row is spread over a tab, an empty line
  // and a third line, and is still taken as 4, 5, 6.
  FILE *f = StreamWithText("1 2 3\n4\t5\n\n 6\n");
  ASSERT_EQ(ReadMatrix_lf(f, m.get()), 1);
  EXPECT_EQ(ToDense(m.get()).a, Rows(2, 3, {1, 2, 3, 4, 5, 6}).a);
  EXPECT_EQ(m->flag, M_GE);
  std::fclose(f);

  Mat partial(CreateMatrix_lf(2, 3));
  // Numbers come in by rows but are stored by columns, so in a 2 x 3 matrix the third number
  // belongs to row 0, column 2, which is element 0 + 2 * 2 = 4. The -7 there must survive, as
  // reading stops at "x".
  partial->M[4] = -7.0;
  f = StreamWithText("1 2 x 4 5 6");
  EXPECT_EQ(ReadMatrix_lf(f, partial.get()), 0);
  EXPECT_EQ(partial->M[0], 1.0);
  EXPECT_EQ(partial->M[2], 2.0) << "second number of the first row";
  EXPECT_EQ(partial->M[4], -7.0) << "not reached";
  // What was read before the stop stays in place, but the flag remains 0. A caller must use the
  // result or the flag, and not the contents, to tell a complete matrix.
  EXPECT_EQ(partial->flag, 0);
  std::fclose(f);
}

TEST(ContainerIoReaders, IntegersUseACheckedConversion) {
  struct Row {
    std::string text;
    int result;
    // Shorter than the vector when reading stops early. Elements after the stop are not checked,
    // so this table makes no promise about them.
    std::vector<int> stored;  // the leading elements that must have been read
    const char *why;
  } rows[] = {
      {"-2147483648 2147483647 0", 1, {INT_MIN, INT_MAX, 0}, "the whole range of int"},
      {"5 2147483648 7", 0, {5}, "above int: not a number"},
      {"5 -99999999999999999999 7", 0, {5}, "far below int: not a number"},
      {"12abc 3 4", 0, {12}, "the digits end the number; the letters do not read"},
      {"+8\n\n-9\t10", 1, {8, -9, 10}, "signs and any white space"},
      {"1 2", 0, {1, 2}, "too few numbers"},
  };
  for (auto &row : rows) {
    // The flag starts as 5, a marker that ReadVector_int has to leave alone, whereas ReadVector_lf
    // sets the flag after a full read.
    IVec x = MakeIntVector({-1, -1, -1}, 5);
    FILE *f = StreamWithText(row.text);
    EXPECT_EQ(ReadVector_int(f, x.get()), row.result) << row.why;
    for (size_t k = 0; k < row.stored.size(); k++) EXPECT_EQ(x->v[k], row.stored[k]) << row.why;
    EXPECT_EQ(x->flag, 5) << "ReadVector_int leaves the flag";
    std::fclose(f);
  }
}

TEST(ContainerIoReaders, VectorFlagsAndEmptyCounts) {
  Vec x(CreateVector_lf(2));
  FILE *f = StreamWithText(" 1.5e0\n-2 ");
  ASSERT_EQ(ReadVector_lf(f, x.get()), 1);
  EXPECT_EQ(ToStd(x.get()), (std::vector<double>{1.5, -2}));
  EXPECT_EQ(x->flag, V_SET);
  std::fclose(f);

  Vec y(CreateVector_lf(2));
  // A lone minus sign is not a number, so the second element fails after the first has been
  // stored.
  f = StreamWithText("3 -");
  EXPECT_EQ(ReadVector_lf(f, y.get()), 0);
  EXPECT_EQ(y->v[0], 3.0);
  EXPECT_EQ(y->flag, 0);
  std::fclose(f);

  // With an empty stream a single attempt to read would fail. The result 1 therefore shows that a
  // zero or negative count, or a zero dimension, succeeds without reading, and the unchanged 4s
  // show that nothing is stored.
  f = StreamWithText("");
  double d = 4.0;
  int i = 4;
  EXPECT_EQ(fn_ReadVector_lf(f, &d, 0), 1);
  EXPECT_EQ(fn_ReadVector_int(f, &i, -3), 1);
  EXPECT_EQ(fn_ReadMatrix_lf(f, &d, 0, 5), 1);
  EXPECT_EQ(fn_ReadMatrix_int(f, &i, 5, 0), 1);
  EXPECT_EQ(d, 4.0);
  EXPECT_EQ(i, 4);
  std::fclose(f);
}

TEST(ContainerIoRoundTrips, WrittenNumbersReadBackBitForBit) {
  // Values that a careless conversion would damage: a repeating fraction, negative zero, the
  // smallest subnormal, the largest finite double and the negative of the smallest normal one.
  const std::vector<double> awkward = {1.0 / 3.0, -0.0, 5e-324, -1e-300, 1.7976931348623157e308, M_PI,
                                       -2.2250738585072014e-308, 0.1};
  // Matrices: every writer in " %.16e " gives 17 significant digits.
  Mat m = RowsMatrix(2, 4, awkward);
  Mat back(CreateMatrix_lf(2, 4));
  FILE *f = std::tmpfile();
  WriteMatrix_lf(f, m.get());
  // Needed for two reasons: reading must start at the first number, and C requires a repositioning
  // call or a flush between writing and reading on the same update stream.
  std::rewind(f);
  ASSERT_EQ(ReadMatrix_lf(f, back.get()), 1);
  for (int k = 0; k < 8; k++) EXPECT_TRUE(SameBits(back->M[k], m->M[k])) << "WriteMatrix_lf element " << k;
  std::fclose(f);

  std::vector<double> plain_back(8);
  f = std::tmpfile();
  // The same eight stored values are now treated as 4 x 2, which changes their order in the text.
  // Element k comes back to place k only if writer and reader use the same dimensions and the same
  // order.
  fn_WriteMatrix_lf(f, m->M, 4, 2);
  std::rewind(f);
  ASSERT_EQ(fn_ReadMatrix_lf(f, plain_back.data(), 4, 2), 1);
  for (int k = 0; k < 8; k++) EXPECT_TRUE(SameBits(plain_back[k], m->M[k])) << "fn_WriteMatrix_lf element " << k;
  std::fclose(f);

  // Vectors in " %20.16f ": 16 decimals keep every bit of numbers of magnitude 1 or more.
  Vec v = MakeVector({1.0 + 1.0 / 3.0, -123456.789012345678, 4503599627370497.0, -1.0});
  // Just above 1 neighbouring doubles lie about 2.2e-16 apart, and rounding to 16 decimals errs by
  // at most 0.5e-16, less than half that gap, so the nearest double is the original. For 1/3 the
  // gap is about 0.56e-16 and this no longer holds.
  Vec vback(CreateVector_lf(4));
  f = std::tmpfile();
  WriteVector_lf(f, v.get());
  std::rewind(f);
  ASSERT_EQ(ReadVector_lf(f, vback.get()), 1);
  for (int k = 0; k < 4; k++) EXPECT_TRUE(SameBits(vback->v[k], v->v[k])) << "WriteVector_lf element " << k;
  std::fclose(f);

  // Integer matrices, non-square, row order.
  int im[] = {INT_MIN, 1, -2, 3, INT_MAX, 0};
  // Stored by columns, so the rows written are (INT_MIN, -2, INT_MAX) and (1, 3, 0). Mixing up the
  // two dimensions would put elements in the wrong places on the way back.
  TSimatrix x{im, 2, 3, 0};
  std::vector<int> iback(6, 99);
  TSimatrix y{iback.data(), 2, 3, 0};
  f = std::tmpfile();
  WriteMatrix_int(f, &x);
  std::rewind(f);
  ASSERT_EQ(ReadMatrix_int(f, &y), 1);
  EXPECT_EQ(iback, std::vector<int>(im, im + 6));
  std::fclose(f);
}

TEST(ContainerIoRoundTrips, CellsWithAFullPrecisionFormat) {
  Cell cell = TwoMatrixCell();
  // 1/7 has no short decimal form, so this element comes back unchanged only if enough digits are
  // written.
  cell->C[1]->M[1] = 1.0 / 7.0;
  // The text holds no sizes, so the receiving cell has to be created with the same shapes as the
  // one written.
  IVec rows = MakeIntVector({1, 2}), cols = MakeIntVector({2, 1});
  Cell back(CreateCell_lf(rows.get(), cols.get()));
  FILE *f = std::tmpfile();
  // The format must supply its own blanks, or neighbouring numbers would run together. This writer
  // adds no "Cell k" labels, so the text consists of numbers and white space only.
  WriteCell(f, cell.get(), " %.17g ");
  std::rewind(f);
  ASSERT_EQ(ReadCell_lf(f, back.get()), 1);
  for (int c = 0; c < 2; c++)
    for (int k = 0; k < 2; k++) EXPECT_TRUE(SameBits(back->C[c]->M[k], cell->C[c]->M[k]));
  std::fclose(f);

  Cellvec cv = TwoVectorCellvec();
  IVec n = MakeIntVector({1, 2});
  Cellvec cvback(CreateCellvec_lf(n.get()));
  f = std::tmpfile();
  WriteCellvec(f, cv.get(), " %.17g ");
  std::rewind(f);
  ASSERT_EQ(ReadCellvec_lf(f, cvback.get()), 1);
  EXPECT_EQ(ToStd(cvback->C[1]), ToStd(cv->C[1]));
  EXPECT_EQ(cvback->C[0]->v[0], 0.5);
  std::fclose(f);
}

//---------------------------------------------------------------- printers

TEST(ContainerIoPrinters, Layouts) {
  Vec v = MakeVector({0.5, -1});
  IVec iv = MakeIntVector({3, 4});
  Mat m = RowsMatrix(2, 2, {1, 2, 3, 4});
  // Complex pairs keep their real and imaginary parts in two separate records, which are filled
  // one after the other here.
  TSdzvector *zv = CreateVector_dz(1);
  zv->real->v[0] = 1.0;
  zv->imag->v[0] = -0.25;
  TSdzmatrix *zm = CreateMatrix_dz(1, 2);
  zm->real->M[0] = 1;
  zm->real->M[1] = 2;
  zm->imag->M[0] = 3;
  zm->imag->M[1] = 4;
  int im[] = {1, 2};
  TSimatrix imat{im, 1, 2, 0};
  Cell cell = TwoMatrixCell();
  Cellvec cv = TwoVectorCellvec();
  IVec n = MakeIntVector({1});
  TSdfourthvec *d4v = CreateFourthvec_lf(2, n.get());
  d4v->F[0]->C[0]->v[0] = 1.0;
  d4v->F[1]->C[0]->v[0] = 2.0;
  struct Row {
    std::function<void()> print;
    // PrintVector writes the format and nothing else, hence no line ends in its row. PrintMatrix
    // accepts a null format and falls back to a default, whereas PrintVector refuses one, as the
    // refusal table below shows.
    std::string expected;
    const char *why;
  } rows[] = {
      {[&] { PrintVector_int(iv.get()); }, "v[0]=3\nv[1]=4\n", "PrintVector_int"},
      {[&] { PrintVector_f(v.get()); }, "v[0]=0.5000\nv[1]=-1.0000\n", "PrintVector_f"},
      {[&] { PrintVector(v.get(), "<%g>"); }, "<0.5><-1>", "PrintVector: the format alone"},
      {[&] { PrintVector_dz(zv); }, "\n\nComplex vector:\nvreal[0]=1.0000;  vimag[0]=-0.2500\n", "PrintVector_dz"},
      {[&] { PrintMatrix_int(&imat); }, "\n\nMatrix:\n 1  2 \n\n", "PrintMatrix_int"},
      {[&] { PrintMatrix_f(m.get()); }, "\n\nMatrix:\n 1.0000  2.0000 \n 3.0000  4.0000 \n\n", "PrintMatrix_f"},
      {[&] { PrintMatrix(m.get(), nullptr); },
       "\n\nMatrix:\n    1.00000     2.00000 \n    3.00000     4.00000 \n\n", "PrintMatrix default"},
      {[&] { PrintMatrix(m.get(), "%g,"); }, "\n\nMatrix:\n1,2,\n3,4,\n\n", "PrintMatrix with a format"},
      {[&] { PrintMatrix_dz(zm); },
       "\n\nReal part of the matrix:\n 1.0000  2.0000 \n\n\n\nImaginary part of the matrix:\n 3.0000  4.0000 \n\n",
       "PrintMatrix_dz"},
      {[&] { PrintCellvec_f(cv.get()); }, "\nCellvec 0:\nv[0]=0.5000\n\nCellvec 1:\nv[0]=1.5000\nv[1]=-2.0000\n",
       "PrintCellvec_f"},
      {[&] { PrintCell_f(cell.get()); }, "\nCell 0:\n 1.0000  2.0000 \n\n\nCell 1:\n 3.0000 \n 4.0000 \n\n",
       "PrintCell_f"},
      {[&] { PrintCell(cell.get(), "%g;"); }, "\nCell 0:\n1;2;\n\n\nCell 1:\n3;\n4;\n\n", "PrintCell"},
      {[&] { PrintFourthvec_f(d4v); },
       "\nFourthvec 0 and Cell 0:\nv[0]=1.0000\n\nFourthvec 1 and Cell 0:\nv[0]=2.0000\n", "PrintFourthvec_f"},
  };
  for (auto &row : rows) EXPECT_EQ(Printed(row.print), row.expected) << row.why;
  // Freed only after the loop, because the closures above use these objects when they are run.
  DestroyVector_dz(zv);
  DestroyMatrix_dz(zm);
  DestroyFourthvec_lf(d4v);
}

//---------------------------------------------------------------- refusals

TEST(ContainerIoRefusals, NullFilesAndContainers) {
  const std::string p = ".../fn_filesetup/";
  // An open stream, so that rows which pass it are refused for their container alone. Rows that
  // test the file pass null in its place.
  FILE *f = std::tmpfile();
  Mat m = RowsMatrix(1, 1, {1});
  Vec v = MakeVector({1});
  // One byte has room for the terminator but for no character, and it is refused with the same
  // message as a null string. The smallest size the line reader accepts is 2.
  TScvector *one_byte = CreateVector_c(1);
  // The record exists and claims two members, but its member array is null. The routines must
  // check the array as well as the record.
  TSdcell no_members{nullptr, 2};
  // Borrows v as its real part and has no imaginary part, so it must not be passed to
  // DestroyVector_dz; v keeps ownership.
  TSdzvector half_complex{v.get(), nullptr};
  double d = 0;
  const ToolkitRefusal rows[] = {
      {[&] { fn_SetFilePosition(nullptr, "x"); }, p + "fn_SetFilePosition():  the file, *f, must be created (opened)"},
      {[&] { ReadNullTerminatedString(f, nullptr); },
       p + "ReadNullTerminatedString(): File or input string must be created (memory-allocated)"},
      {[&] { ReadNullTerminatedString(f, one_byte); },
       p + "ReadNullTerminatedString(): File or input string must be created (memory-allocated)"},
      {[&] { ReadVector_lf(nullptr, v.get()); }, p + "ReadVector_lf(): File or input matrix must be created (memory-allocated)"},
      {[&] { ReadMatrix_int(f, nullptr); }, p + "ReadMatrix_int(): File or input matrix must be created (memory-allocated)"},
      {[&] { ReadCell_lf(f, &no_members); }, p + "ReadCell_lf(): File or input cell must be created (memory-allocated)"},
      {[&] { ReadCellvec_lf(f, nullptr); }, p + "ReadCellvec_lf(): File or input cell must be created (memory-allocated)"},
      {[&] { fn_ReadVector_lf(f, nullptr, 3); },
       p + "fn_ReadVector_lf(): File or input matrix must be created (memory-allocated)"},
      {[&] { fn_ReadMatrix_int(nullptr, nullptr, 1, 1); },
       p + "fn_ReadMatrix_int(): File or input matrix must be created (memory-allocated)"},
      {[&] { WriteMatrix(f, nullptr, nullptr); }, p + "WriteMatrix(): File or input matrix cannot be NULL (must be created)"},
      {[&] { WriteMatrix_lf(nullptr, m.get()); }, p + "WriteMatrix_lf(): File or input matrix cannot be NULL (must be created)"},
      {[&] { fn_WriteMatrix_f(f, nullptr, 1, 1); },
       p + "fn_WriteMatrix_f(): File or input matrix cannot be NULL (must be created)"},
      {[&] { WriteVector_lf(f, nullptr); }, p + "WriteVector_lf(): File or input vector cannot be NULL (must be created)"},
      {[&] { fn_WriteVector_lf(nullptr, &d, 1); },
       p + "fn_WriteVector_lf(): File or input vector cannot be NULL (must be created)"},
      {[&] { WriteVector_f(f, nullptr); }, p + "WriteVector_f(): File or input vector cannot be NULL (must be created)"},
      {[&] { WriteCellvec_f(f, nullptr); }, p + "WriteCellvec_lf(): File or input cell cannot be NULL (must be created)"},
      {[&] { WriteCell(nullptr, &no_members, nullptr); }, p + "WriteCell(): File or input cell cannot be NULL (must be created)"},
      {[&] { WriteFourth(f, nullptr, nullptr); }, p + "WriteFourth_f(): File or input fourth cannot be NULL (must be created)"},
      {[&] { PrintVector(v.get(), nullptr); }, p + "PrintVector(): Input vector must be created (memory-allocated)"},
      {[&] { PrintVector_int(nullptr); }, p + "PrintVector_int(): Input vector must be created (memory-allocated)"},
      {[&] { PrintVector_dz(&half_complex); },
       p + "PrintVector_dz(): Input complex vector must be created (memory-allocated)"},
      {[&] { PrintMatrix(nullptr, nullptr); }, p + "PrintMatrix_f(): Input matrix must be created (memory-allocated)"},
      {[&] { PrintMatrix_dz(nullptr); }, p + "PrintMatrix_dz(): Input complex matrix must be created (memory-allocated)"},
      {[&] { PrintCell(&no_members, nullptr); }, p + "PrintCell_f(): Input cell must be created (memory-allocated)"},
      {[&] { PrintCellvec_f(nullptr); }, p + "PrintCellvec_f(): Input cell must be created (memory-allocated)"},
      {[&] { PrintFourthvec_f(nullptr); }, p + "PrintFourthvec_f(): Input fourthvec cannot be NULL (must be created)"},
      {[&] { ReprintInputData(f, nullptr); },
       p + "ReprintInputData():  the files, fptr_in and fptr_out, must be created (opened)"},
  };
  // Runs the closures, so f, one_byte and the locals they refer to must stay alive until it
  // returns.
  ExpectToolkitRefusals(rows);
  DestroyVector_c(one_byte);
  std::fclose(f);
}

}  // namespace
