// Text files: opening, whole lines of any length, identifier-line searches and delimited text.
#include "ascii/ascii.h"

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "arrays/array.h"
#include "ascii/files.h"
#include "error/error.h"

namespace {

constexpr int kLineChunk = 1024;  // initial line buffer and growth step
// Buffer size of kb_SetFilePositionNoRewind: at most 1023 bytes of a line, and of an identifier,
// take part in the comparison.
constexpr size_t kNoRewindLine = 1024;

FILE *OpenOrExit(const char *filename, const char *mode) {
  FILE *f = filename != nullptr ? std::fopen(filename, mode) : nullptr;
  if (f == nullptr) kb_StopUnableToOpen(filename);
  return f;
}

// A line shorter than id is no match, since strncmp stops at its terminating zero. A length of 0
// matches any line.
bool BeginsWith(const char *line, const char *id, size_t length) {
  return std::strncmp(line, id, length) == 0;
}

// Reads like fgets, at most size - 1 bytes and up to a newline, and terminates them with a
// zero; returns how many were read (0 at the end of the file), so that a zero byte inside
// the line cannot be taken for its end.
size_t ReadUpToNewline(FILE *f, char *buffer, size_t size) {
  size_t length = 0;
  // One byte is kept for the terminator. A size of 1 would therefore read nothing and look like
  // the end of the file, which is why kb_ReadLine replaces buffers smaller than 2.
  while (length + 1 < size) {
    int c = std::getc(f);
    if (c == EOF) break;
    buffer[length++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[length] = '\0';
  return length;
}

// Discards the rest of the current line, its newline included.
void SkipRestOfLine(FILE *f) {
  int c;
  do {
    c = std::getc(f);
  } while (c != EOF && c != '\n');
}

// The cast is needed because isspace is undefined for negative values other than EOF, which a
// plain char may hold.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

FILE *kb_OpenTextFile(const char *filename) {
  FILE *f = kb_OpenRegularFile(filename);
  if (f == nullptr) kb_StopUnableToOpen(filename);
  return f;
}

FILE *kb_CreateTextFile(const char *filename) { return OpenOrExit(filename, "wt"); }

FILE *kb_AppendTextFile(const char *filename) { return OpenOrExit(filename, "at"); }

// Takes over buffer, which must be null or a malloc block of *n bytes, and returns it, possibly
// moved, with *n updated. On every null return the buffer has been freed, so a loop that passes
// its line back in has nothing to release when it ends.
char *kb_ReadLine(FILE *f, char *buffer, int *n) {
  if (n == nullptr) {
    std::free(buffer);
    return nullptr;
  }
  if (f == nullptr) {
    std::free(buffer);
    *n = 0;
    return nullptr;
  }
  if (buffer == nullptr || *n < 2) {  // a buffer that cannot hold a character is replaced
    char *fresh = static_cast<char *>(std::realloc(buffer, kLineChunk));
    if (fresh == nullptr) {
      std::free(buffer);
      *n = 0;
      return nullptr;
    }
    buffer = fresh;
    *n = kLineChunk;
  }
  size_t length = ReadUpToNewline(f, buffer, static_cast<size_t>(*n));
  if (length == 0) {
    std::free(buffer);
    *n = 0;
    return nullptr;
  }
  // A missing newline means a full buffer or the end of the file. A line of 1500 bytes in a
  // 1024-byte buffer gives 1023 bytes first; after growth to 2048 the other 477 are read from
  // index 1023, overwriting the old terminator.
  while (buffer[length - 1] != '\n') {
    char *grown = *n <= INT_MAX - kLineChunk
                      ? static_cast<char *>(std::realloc(buffer, *n + kLineChunk))
                      : nullptr;
    if (grown == nullptr) {
      std::free(buffer);
      *n = 0;
      return nullptr;
    }
    buffer = grown;
    *n += kLineChunk;
    size_t read = ReadUpToNewline(f, buffer + length, static_cast<size_t>(*n) - length);
    if (read == 0) return buffer;  // a last line without newline is a line
    length += read;
  }
  return buffer;
}

// Searches from the current position to the end, then from the start of the file back to that
// position. On success the file stands just behind the matching line.
int kb_SetFilePosition(FILE *f, const char *id) {
  if (f == nullptr || id == nullptr) return 0;
  size_t length = std::strlen(id);
  if (length == 0) return 0;
  long start = std::ftell(f);
  char *line = nullptr;
  int n = 0;
  while ((line = kb_ReadLine(f, line, &n)) != nullptr) {
    if (BeginsWith(line, id, length)) {
      std::free(line);
      return 1;
    }
  }
  // With start 0 the whole file has been searched already; a negative start means that ftell
  // failed and there is no point at which to stop.
  if (start <= 0) return 0;
  // Wrap around: compare every line that begins before start, the one straddling it included.
  std::rewind(f);
  while ((line = kb_ReadLine(f, line, &n)) != nullptr) {
    if (BeginsWith(line, id, length)) {
      std::free(line);
      return 1;
    }
    // Tested after the comparison so that the straddling line counts: with start 10 and lines
    // ending at 6 and 14, both are compared before the search gives up.
    if (std::ftell(f) >= start) {
      std::free(line);
      return 0;
    }
  }
  return 0;
}

// Returns 0 only when a * b * c values cannot fit in the file; a dimension below 1 or a stream
// that cannot be measured gives 1.
int kb_FileCanHold(FILE *f, long long a, long long b, long long c) {
  if (a < 1 || b < 1 || c < 1) return 1;
  long position = f != nullptr ? std::ftell(f) : -1;
  if (position < 0 || std::fseek(f, 0, SEEK_END) != 0) return 1;
  long size = std::ftell(f);
  std::fseek(f, position, SEEK_SET);
  if (size < 0) return 1;
  // n values of one character with single separators take 2n - 1 bytes, so 11 bytes hold at most
  // 6. For 4 * 2 * 1 the capacity becomes 6 / 4 = 1, and b = 2 exceeds it. The whole file is
  // counted, not just the part behind the position.
  long long capacity = (static_cast<long long>(size) + 1) / 2;
  // a * b * c <= capacity, without forming a product that could overflow.
  if (a > capacity) return 0;
  capacity /= a;
  if (b > capacity) return 0;
  capacity /= b;
  return c <= capacity ? 1 : 0;
}

int kb_SetFilePositionNoRewind(FILE *f, const char *id) {
  if (f == nullptr || id == nullptr) return 0;
  size_t length = std::strlen(id);
  if (length > kNoRewindLine - 1) length = kNoRewindLine - 1;
  char line[kNoRewindLine];
  size_t read;
  while ((read = ReadUpToNewline(f, line, sizeof line)) != 0) {
    // Done before the comparison, so that after a match the file stands at the start of the next
    // line even when this one was longer than the buffer.
    if (line[read - 1] != '\n') SkipRestOfLine(f);
    if (BeginsWith(line, id, length)) return 1;
  }
  return 0;
}

// Expects n arguments of type const char *. Each search goes on behind the line found by the one
// before, so the identifiers must occur in the given order, on separate lines. With n of 0 it just
// rewinds and returns 1.
int kb_SetFilePositionBySection(FILE *f, int n, ...) {
  if (f == nullptr) return 0;
  std::rewind(f);
  va_list ap;
  va_start(ap, n);
  int found = 1;
  for (int i = 0; found && i < n; i++) {
    const char *id = va_arg(ap, const char *);
    found = id != nullptr && kb_SetFilePositionNoRewind(f, id);
  }
  va_end(ap);
  return found;
}

void *kb_ParseDelimitedString(const char *buffer, char delimiter, int flag) {
  if (buffer == nullptr) return nullptr;
  struct Field {
    const char *start;
    size_t length;
  };
  // The fields point into buffer and are copied only once their number is known, since the array
  // is created with a fixed count.
  std::vector<Field> fields;
  try {
    const char *p = buffer;
    while (*p != '\0') {
      // Leading space is stripped only until a first field is kept. The loop also stops at the
      // delimiter, so with a tab as delimiter an empty first column is not swallowed.
      if (fields.empty() && (flag & PARSE_STRIP_LEADING)) {
        while (*p != '\0' && *p != delimiter && IsSpace(*p)) p++;
      }
      const char *start = p;
      while (*p != '\0' && *p != delimiter) p++;
      size_t length = static_cast<size_t>(p - start);
      if (flag & PARSE_STRIP_TRAILING) {
        while (length > 0 && IsSpace(start[length - 1])) length--;
      }
      // With delimiter ',' and flag 0, "a,,b," gives "a", "" and "b"; PARSE_SKIP_EMPTY leaves "a"
      // and "b".
      if (length > 0 || !(flag & PARSE_SKIP_EMPTY)) fields.push_back(Field{start, length});
      if (*p != '\0') p++;  // the delimiter; a trailing one adds no empty field
    }
  } catch (const std::bad_alloc &) {
    kb_Error(ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  // A text without a field is no error: there is simply nothing to return.
  if (fields.empty()) return nullptr;
  if (fields.size() > static_cast<size_t>(INT_MAX)) {
    kb_Error(ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  void *array = kb_CreateArray(&kb_StringSpecs, static_cast<int>(fields.size()));
  if (array == nullptr) return nullptr;
  char **strings = static_cast<char **>(array);
  for (size_t i = 0; i < fields.size(); i++) {
    // Must come from malloc, because the destructor of kb_StringSpecs releases strings with free.
    strings[i] = static_cast<char *>(std::malloc(fields[i].length + 1));
    if (strings[i] == nullptr) {
      // Freeing a partly filled array relies on the remaining slots being null, as
      // DefaultPointerConstructor sets them.
      kb_FreeArray(array);
      kb_Error(ERR_OUT_OF_MEMORY);
      return nullptr;
    }
    std::memcpy(strings[i], fields[i].start, fields[i].length);
    strings[i][fields[i].length] = '\0';
  }
  return array;
}

void *kb_ReadDelimitedLine(FILE *f, char delimiter, int flag) {
  int n = 0;
  char *line = kb_ReadLine(f, nullptr, &n);
  if (line == nullptr) return nullptr;
  // The line still ends in its newline, which becomes part of the last field unless
  // PARSE_STRIP_TRAILING is set.
  void *fields = kb_ParseDelimitedString(line, delimiter, flag);
  std::free(line);
  return fields;
}

void *kb_ReadDelimitedFile(FILE *f, const char *filename, char delimiter, int flag) {
  FILE *stream = f;
  if (stream == nullptr) {
    // Calls kb_OpenRegularFile directly, not kb_OpenTextFile, so that a file that cannot be opened
    // gives null without a call to kb_StopUnableToOpen.
    if ((stream = kb_OpenRegularFile(filename)) == nullptr) return nullptr;
  }
  std::vector<void *> lines;
  bool complete = true;
  char *line = nullptr;
  int size = 0;  // of the line buffer; the count of lines kept is lines.size()
  while ((line = kb_ReadLine(stream, line, &size)) != nullptr) {
    void *fields = kb_ParseDelimitedString(line, delimiter, flag);
    // Such a line adds no row, so row numbers can lag behind line numbers.
    if (fields == nullptr) continue;
    try {
      lines.push_back(fields);
    } catch (const std::bad_alloc &) {
      // These fields are not in lines yet, so the clean-up below would miss them; the line buffer
      // is also still held here.
      kb_FreeArray(fields);
      complete = false;
      std::free(line);
      break;
    }
  }
  // A stream passed in by the caller stays open.
  if (f == nullptr) std::fclose(stream);
  void *array = nullptr;
  if (complete && !lines.empty() && lines.size() <= static_cast<size_t>(INT_MAX)) {
    array = kb_CreateArray(&kb_ArraySpecs, static_cast<int>(lines.size()));
  }
  if (array == nullptr) {
    // Until the outer array exists, lines is the sole owner of the rows, so they are freed one by
    // one.
    for (void *fields : lines) kb_FreeArray(fields);
    return nullptr;
  }
  void **rows = static_cast<void **>(array);
  // From here the outer array owns the rows, and its destructor, kb_FreeArray, releases them with
  // it.
  for (size_t i = 0; i < lines.size(); i++) rows[i] = lines[i];
  return array;
}

// The delimiter follows every string, the last included: "a" and "b" with ';' print as "a;b;" and
// a newline. Parsing that line again gives a third field holding the newline unless
// PARSE_STRIP_TRAILING and PARSE_SKIP_EMPTY are both set.
int kb_PrintDelimitedArray(FILE *f, void *array, char delimiter) {
  if (f == nullptr || array == nullptr) return 0;
  if (!kb_SameSpecification(kb_ArraySpecification(array), &kb_StringSpecs)) return 0;
  char **strings = static_cast<char **>(array);
  int dim = kb_DimA(array);
  for (int i = 0; i < dim; i++) {
    // A null string ends the output with 0; the strings before it have already been written.
    if (strings[i] == nullptr || std::fputs(strings[i], f) == EOF ||
        std::fputc(delimiter, f) == EOF) {
      return 0;
    }
  }
  return std::fputc('\n', f) != EOF;
}
