// Element routines and the ready specifications of plain values, strings and arrays.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "arrays/array.h"

namespace {

// A caller's format replaces the default entirely and must hold one conversion that fits T, since
// fprintf cannot check it at run time.
template <class T>
int PrintValue(FILE *f, const void *element, const char *format, const char *default_format) {
  if (f == nullptr || element == nullptr) return 0;
  return std::fprintf(f, format != nullptr ? format : default_format,
                      *static_cast<const T *>(element)) >= 0;
}

// Success means that the one value was converted; end of file or unfitting text gives 0. The blank
// that ends each conversion passed in also eats the white space behind the value, line ends
// included.
template <class T>
int ScanValue(FILE *f, void *element, const char *conversion) {
  if (f == nullptr || element == nullptr) return 0;
  return std::fscanf(f, conversion, static_cast<T *>(element)) == 1;
}

void SkipSpace(FILE *f) {
  // An int, so that EOF stays distinct from every byte value. The first byte that is not white
  // space is pushed back for the next reader.
  int c;
  do {
    c = std::getc(f);
  } while (c != EOF && std::isspace(c));
  if (c != EOF) std::ungetc(c, f);
}

void FreeString(void *s) { std::free(s); }

}  // namespace

int kb_PrintInt(FILE *f, void *element, const char *format) {
  return PrintValue<int>(f, element, format, "%d ");
}

int kb_PrintDouble(FILE *f, void *element, const char *format) {
  return PrintValue<double>(f, element, format, "%lf ");
}

int kb_PrintFloat(FILE *f, void *element, const char *format) {
  if (f == nullptr || element == nullptr) return 0;
  // Widened to double because that is the type fprintf receives for %f.
  double value = *static_cast<const float *>(element);
  return std::fprintf(f, format != nullptr ? format : "%f ", value) >= 0;
}

int kb_PrintChar(FILE *f, void *element, const char *format) {
  return PrintValue<char>(f, element, format, "%c ");
}

// The element is the string itself; a null string has nothing to print and fails.
int kb_PrintString(FILE *f, void *element, const char *format) {
  if (f == nullptr || element == nullptr) return 0;
  return std::fprintf(f, format != nullptr ? format : "%s\t",
                      static_cast<const char *>(element)) >= 0;
}

// " %d " read as strtol reads: an optional sign and decimal digits; a value outside the range
// of int is not a number.
int kb_ReadInt(FILE *f, void *element) {
  if (f == nullptr || element == nullptr) return 0;
  SkipSpace(f);
  std::string digits;
  int c = std::getc(f);
  if (c == '+' || c == '-') {
    digits.push_back(static_cast<char>(c));
    c = std::getc(f);
  }
  // Length of the sign part, 0 or 1. If digits has not grown beyond it, no digit followed: for
  // "-x" digits is "-", sign is 1, x is pushed back and the read fails with the minus consumed.
  size_t sign = digits.size();
  while (c != EOF && std::isdigit(c)) {
    digits.push_back(static_cast<char>(c));
    c = std::getc(f);
  }
  if (c != EOF) std::ungetc(c, f);
  if (digits.size() == sign) return 0;
  errno = 0;
  long value = std::strtol(digits.c_str(), nullptr, 10);
  // Both tests are needed: with a 64-bit long, 3000000000 converts without ERANGE and is caught by
  // INT_MAX, while thirty nines overflow long itself. On failure the element keeps its value, but
  // the digits have been consumed.
  if (errno == ERANGE || value < INT_MIN || value > INT_MAX) return 0;
  SkipSpace(f);
  *static_cast<int *>(element) = static_cast<int>(value);
  return 1;
}

int kb_ReadDouble(FILE *f, void *element) { return ScanValue<double>(f, element, " %lf "); }

int kb_ReadFloat(FILE *f, void *element) { return ScanValue<float>(f, element, " %f "); }

// The leading blank skips white space, so a space or newline is never read as an element.
int kb_ReadChar(FILE *f, void *element) { return ScanValue<char>(f, element, " %c "); }

// Both arguments are addresses of string slots, unlike in kb_PrintString. The destination slot
// must hold null or a malloc block, because it is handed to free or realloc; a null source string
// makes it null.
int kb_CopyString(void *d, void *s) {
  if (d == nullptr || s == nullptr) return 0;
  char **destination = static_cast<char **>(d);
  const char *source = *static_cast<char **>(s);
  if (source == nullptr) {
    std::free(*destination);
    *destination = nullptr;
    return 1;
  }
  if (*destination == source) return 1;  // reallocating would free the source
  size_t length = std::strlen(source);
  char *copy = static_cast<char *>(std::realloc(*destination, length + 1));
  // A failed realloc leaves the old block alive, so the destination still owns its previous
  // string.
  if (copy == nullptr) return 0;
  std::memcpy(copy, source, length + 1);
  *destination = copy;
  return 1;
}

// A null slot can go straight to realloc in kb_CopyString or to free in FreeString, so no separate
// first assignment is needed.
void DefaultPointerConstructor(void *element) { *static_cast<void **>(element) = nullptr; }

TElementSpecification kb_IntSpecs = {
    ELEMENT_PLAIN_COPY, sizeof(int), KB_ARRAY_OFFSET, nullptr, nullptr, nullptr, nullptr,
    kb_PrintInt,        kb_ReadInt};

TElementSpecification kb_DoubleSpecs = {
    ELEMENT_PLAIN_COPY, sizeof(double), KB_ARRAY_OFFSET, nullptr, nullptr, nullptr, nullptr,
    kb_PrintDouble,     kb_ReadDouble};

TElementSpecification kb_FloatSpecs = {
    ELEMENT_PLAIN_COPY, sizeof(float), KB_ARRAY_OFFSET, nullptr, nullptr, nullptr, nullptr,
    kb_PrintFloat,      kb_ReadFloat};

TElementSpecification kb_CharSpecs = {
    ELEMENT_PLAIN_COPY, sizeof(char), KB_ARRAY_OFFSET, nullptr, nullptr, nullptr, nullptr,
    kb_PrintChar,       kb_ReadChar};

// kb_CopyString is the static_copy_constructor because it writes through the slot and returns a
// status, where a pointer_copy_constructor returns an object pointer. Strings have no read
// routine.
TElementSpecification kb_StringSpecs = {ELEMENT_POINTER,
                                        sizeof(char *),
                                        KB_ARRAY_OFFSET,
                                        FreeString,
                                        DefaultPointerConstructor,
                                        nullptr,
                                        kb_CopyString,
                                        kb_PrintString,
                                        nullptr};

// The array routines serve as element routines here, so a sub-array is freed, copied, printed and
// read by the same code as the array that holds it.
TElementSpecification kb_ArraySpecs = {ELEMENT_POINTER | ELEMENT_ARRAY,
                                       sizeof(void *),
                                       KB_ARRAY_OFFSET,
                                       kb_FreeArray,
                                       DefaultPointerConstructor,
                                       kb_CopyArray,
                                       nullptr,
                                       kb_PrintArray,
                                       kb_ReadArray};
