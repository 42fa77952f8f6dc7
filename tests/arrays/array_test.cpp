/*
 * Checks the generic arrays: their header, creation, copying, printing, reading, initialising and
 * freeing, for plain elements, strings, nested tables and caller-defined pointers. Text goes
 * through temporary streams, so a test can compare exact output and feed chosen input. Ownership
 * is checked through a shared count of live objects, which a test must bring back to zero before
 * the next one relies on it. Failures that end the process run in a child, while the others are
 * read from return values and the error code.
 */
#include "arrays/array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "error/error.h"
#include "support/child_process.h"
#include "support/records.h"
#include "support/text_stream.h"

namespace {

// The text is collected even when printing fails, so a test can see how far it got. The return
// code is stored only if the caller passes a place for it.
std::string Printed(void *a, const char *format = nullptr, int *result = nullptr) {
  FILE *f = StreamWithText("");
  int r = kb_PrintArray(f, a, format);
  if (result != nullptr) *result = r;
  std::string text = StreamText(f);
  std::fclose(f);
  return text;
}

// Allocated with malloc because the tests release single strings with std::free before putting new
// ones in their place.
char *NewString(const char *text) {
  char *s = static_cast<char *>(std::malloc(std::strlen(text) + 1));
  std::strcpy(s, text);
  return s;
}

// Objects with a live count, to see every destructor call.
int live_objects = 0;
void *NewObject() {
  live_objects++;
  return std::malloc(8);
}
// Null is accepted without changing the count, so an array with unset slots still balances: two
// objects in three slots bring the count down by two.
void FreeObject(void *p) {
  if (p != nullptr) live_objects--;
  std::free(p);
}

TEST(CreateArray, ReadySpecificationsAndHeader) {
  struct {
    TElementSpecification *specs;
    bool pointers;
  } cases[] = {{&kb_IntSpecs, false},   {&kb_DoubleSpecs, false}, {&kb_FloatSpecs, false},
               {&kb_CharSpecs, false},  {&kb_StringSpecs, true},  {&kb_ArraySpecs, true}};
  for (const auto &c : cases) {
    void *a = kb_CreateArray(c.specs, 5);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(kb_DimA(a), 5);
    EXPECT_EQ(kb_ArraySpecification(a), c.specs);
    // The header in front of element 0 must not spoil the alignment that malloc would give.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % alignof(std::max_align_t), 0u);
    EXPECT_EQ(c.specs->offset, KB_ARRAY_OFFSET);
    // The count is the int just before element 0.
    EXPECT_EQ(reinterpret_cast<int *>(a)[-1], 5);
    // Only pointer elements are required to start null; no starting value is demanded of the plain
    // types.
    if (c.pointers) {
      for (int i = 0; i < 5; i++) EXPECT_EQ(static_cast<void **>(a)[i], nullptr);
    }
    kb_FreeArray(a);
  }
  // Freeing null must be harmless, as cleanup code relies on it.
  kb_FreeArray(nullptr);
}

TEST(CreateArray, CountBelowOneIsAnArgumentError) {
  // Under the default error handling the mistake prints a message and ends the process, so it has
  // to happen in a child for the test run to survive.
  ChildResult child = RunInChild([] { kb_CreateArray(&kb_IntSpecs, 0); });
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.status, 32);
  EXPECT_EQ(child.err, "Argument error.\n");

  QuietErrors quiet;
  for (int dim : {0, -1}) {
    // Clearing before each call makes sure that the code read afterwards comes from that call and
    // not from an earlier one.
    kb_ClearError();
    EXPECT_EQ(kb_CreateArray(&kb_IntSpecs, dim), nullptr);
    EXPECT_EQ(kb_GetError(), ERR_ARGUMENT);
  }
  // A local copy is altered so that the shared int specification stays intact for the other tests.
  TElementSpecification short_header = kb_IntSpecs;
  short_header.offset = 8;  // the 32-bit layout cannot hold this machine's header
  kb_ClearError();
  EXPECT_EQ(kb_CreateArray(&short_header, 3), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_ARGUMENT);
  int depth0[] = {3};
  kb_ClearError();
  EXPECT_EQ(kb_CreateMultidimensionalArray(&kb_IntSpecs, 0, depth0), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_ARGUMENT);
}

TEST(MultidimensionalArray, IntTablePrintsAndReadsBackRowByRow) {
  int **table = static_cast<int **>(kb_CreateMultidimensionalArrayList_int(2, 3, 4));
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(kb_DimA(table), 3);
  EXPECT_EQ(kb_ArraySpecification(table), &kb_ArraySpecs);
  for (int i = 0; i < 3; i++) {
    ASSERT_EQ(kb_DimA(table[i]), 4);
    EXPECT_EQ(kb_ArraySpecification(table[i]), &kb_IntSpecs);
    // Row 1 holds 4 to 7, so the values run from 0 to 11 and a swapped row or column would show
    // up.
    for (int j = 0; j < 4; j++) table[i][j] = 4 * i + j;
  }
  // Each number is followed by a space, each row by a newline, and the outer array adds one more
  // newline at the end.
  const std::string text = "0 1 2 3 \n4 5 6 7 \n8 9 10 11 \n\n";
  EXPECT_EQ(Printed(table), text);

  int dims[] = {3, 4};
  int **copy = static_cast<int **>(kb_CreateMultidimensionalArray(&kb_IntSpecs, 2, dims));
  FILE *f = StreamWithText(text);
  EXPECT_EQ(kb_ReadArray(f, copy), 1);
  std::fclose(f);
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 4; j++) EXPECT_EQ(copy[i][j], 4 * i + j);
  }
  // Row 0 takes 1 to 4 and row 1 takes 5 before the x stops the reader. What was read up to then
  // stays in the table, so a failed read can leave it partly overwritten.
  f = StreamWithText("1 2 3 4 5 x");
  EXPECT_EQ(kb_ReadArray(f, copy), 0);  // fails at the token that is not a number
  std::fclose(f);
  EXPECT_EQ(copy[1][0], 5);
  kb_FreeArray(copy);
  kb_FreeArray(table);
}

TEST(MultidimensionalArray, ThreeLevelsOfDoublesRoundTrip) {
  double ***cube = static_cast<double ***>(kb_CreateMultidimensionalArrayList_double(3, 2, 3, 2));
  ASSERT_NE(cube, nullptr);
  // The formula gives different values along each index, for example 0.2 - 0.002 + 7.25 = 7.448 at
  // [1][2][1].
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 3; j++)
      for (int k = 0; k < 2; k++) cube[i][j][k] = 0.1 * (i + 1) - 1e-3 * j + 7.25 * k;
  // The format prints 15 significant digits. That is enough here because the values have at most
  // three decimals, and the comparison below allows a few units in the last place. The space at
  // the end keeps neighbouring numbers apart.
  std::string text = Printed(cube, "%22.14le ");
  double ***back = static_cast<double ***>(kb_CreateMultidimensionalArrayList_double(3, 2, 3, 2));
  FILE *f = StreamWithText(text);
  EXPECT_EQ(kb_ReadArray(f, back), 1);
  std::fclose(f);
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 3; j++)
      for (int k = 0; k < 2; k++) EXPECT_DOUBLE_EQ(back[i][j][k], cube[i][j][k]);
  kb_FreeArray(back);
  kb_FreeArray(cube);
}

TEST(ElementRoutines, PrintersAndReaders) {
  int i = -42;
  double d = 2.5;
  float x = 0.25f;
  char c = 'q';
  char *s = NewString("text");
  // Without a format, numbers and characters are followed by a space and strings by a tab; a given
  // format replaces that separator too, so it must bring its own.
  struct {
    int (*print)(FILE *, void *, const char *);
    void *element;
    const char *format;
    std::string printed;
  } prints[] = {
      {kb_PrintInt, &i, nullptr, "-42 "},          {kb_PrintInt, &i, "%4d|", " -42|"},
      {kb_PrintDouble, &d, nullptr, "2.500000 "},  {kb_PrintFloat, &x, nullptr, "0.250000 "},
      {kb_PrintFloat, &x, "%.2lf", "0.25"},        {kb_PrintChar, &c, nullptr, "q "},
      {kb_PrintString, s, nullptr, "text\t"},      {kb_PrintString, s, "<%s>", "<text>"},
  };
  for (const auto &p : prints) {
    FILE *f = StreamWithText("");
    EXPECT_EQ(p.print(f, p.element, p.format), 1);
    EXPECT_EQ(StreamText(f), p.printed);
    std::fclose(f);
  }
  FILE *f = StreamWithText("");
  EXPECT_EQ(kb_PrintString(f, nullptr, nullptr), 0);  // a null string has nothing to print
  std::fclose(f);
  std::free(s);

  // The field rest is what the stream still holds after the call. A successful read also takes the
  // white space behind the number, an out-of-range number is consumed although it is refused, and
  // text that is no number is left in place.
  struct {
    std::string text;
    bool read;
    int value;
    std::string rest;
  } ints[] = {
      {"  17 \n next", true, 17, "next"},
      {"-2147483648 ", true, -2147483647 - 1, ""},
      {"+12x", true, 12, "x"},
      {"2147483648", false, 0, ""},  // outside int: not a number
      {"-99999999999999999999", false, 0, ""},
      {"abc", false, 0, "abc"},
      {"", false, 0, ""},
  };
  for (const auto &r : ints) {
    FILE *in = StreamWithText(r.text);
    int value = 0;
    EXPECT_EQ(kb_ReadInt(in, &value), r.read ? 1 : 0) << r.text;
    // The value is compared only after a success; nothing is promised about it otherwise.
    if (r.read) {
      EXPECT_EQ(value, r.value) << r.text;
    }
    EXPECT_EQ(RemainingText(in), r.rest) << r.text;
    std::fclose(in);
  }
  FILE *in = StreamWithText(" 1.5e3 0.125\n  z ");
  double dv = 0;
  float fv = 0;
  char cv = 0;
  EXPECT_EQ(kb_ReadDouble(in, &dv), 1);
  EXPECT_EQ(dv, 1500.0);
  EXPECT_EQ(kb_ReadFloat(in, &fv), 1);
  EXPECT_EQ(fv, 0.125f);
  // The character reader skips the newline and spaces before the z instead of returning them.
  EXPECT_EQ(kb_ReadChar(in, &cv), 1);
  EXPECT_EQ(cv, 'z');
  // Only white space remains at most, so this read must fail at the end of the input.
  EXPECT_EQ(kb_ReadDouble(in, &dv), 0);
  std::fclose(in);
}

TEST(StringArray, CopiesAreDeepAndNullStringsPropagate) {
  char **s = static_cast<char **>(kb_CreateMultidimensionalArrayList_string(1, 3));
  s[0] = NewString("a");
  s[1] = NewString("bb");
  s[2] = NewString("ccc");
  EXPECT_EQ(Printed(s), "a\tbb\tccc\t\n");
  FILE *in = StreamWithText("x");
  EXPECT_EQ(kb_ReadArray(in, s), 0);  // strings have no reader
  std::fclose(in);

  char **copy = static_cast<char **>(kb_CopyArray(nullptr, s));
  ASSERT_NE(copy, nullptr);
  for (int i = 0; i < 3; i++) {
    // Different addresses with equal text prove a deep copy; shared pointers would be freed twice
    // at the end.
    EXPECT_NE(copy[i], s[i]);
    EXPECT_STREQ(copy[i], s[i]);
  }
  // The source now has a null in the middle and the destination a longer string in front, so the
  // next copy must both drop an existing string and replace one of another length.
  std::free(s[1]);
  s[1] = nullptr;
  std::free(copy[0]);
  copy[0] = NewString("a much longer string than before");
  EXPECT_EQ(kb_CopyArray(copy, s), copy);
  EXPECT_STREQ(copy[0], "a");
  EXPECT_EQ(copy[1], nullptr);
  EXPECT_STREQ(copy[2], "ccc");
  int result = 1;
  // The first string is still written, but the null ends the printing, so neither ccc nor the
  // closing newline appears.
  EXPECT_EQ(Printed(copy, nullptr, &result), "a\t");  // stops at the null string
  EXPECT_EQ(result, 0);

  char *value = NewString("same");
  EXPECT_EQ(kb_InitializeArray(copy, &value), 1);
  for (int i = 0; i < 3; i++) {
    EXPECT_STREQ(copy[i], "same");
    // Each element must own a separate string, which is why the test can free value itself further
    // down.
    EXPECT_NE(copy[i], value);
  }
  // The new text has to be duplicated before an old element is freed, or the source would vanish
  // while it is still being read.
  EXPECT_EQ(kb_InitializeArray(copy, &copy[1]), 1);  // the source is an element itself
  for (int i = 0; i < 3; i++) EXPECT_STREQ(copy[i], "same");
  std::free(value);
  kb_FreeArray(copy);
  kb_FreeArray(s);
}

TEST(CopyArray, PlainArraysNeedEqualCountsAndSpecifications) {
  int *a = static_cast<int *>(kb_CreateMultidimensionalArrayList_int(1, 3));
  int *b = static_cast<int *>(kb_CreateMultidimensionalArrayList_int(1, 4));
  double *d = static_cast<double *>(kb_CreateMultidimensionalArrayList_double(1, 3));
  float *x = static_cast<float *>(kb_CreateMultidimensionalArrayList_float(1, 3));
  for (int i = 0; i < 3; i++) a[i] = i + 1;
  for (int i = 0; i < 4; i++) b[i] = -1;
  // Marker values show that a refused copy leaves the destination as it was.
  x[0] = x[1] = x[2] = 9.0f;
  EXPECT_EQ(kb_CopyArray(b, a), nullptr);  // other length
  for (int i = 0; i < 4; i++) EXPECT_EQ(b[i], -1);
  EXPECT_EQ(kb_CopyArray(x, a), nullptr);  // same size of element, other specification
  EXPECT_EQ(x[0], 9.0f);
  EXPECT_EQ(kb_CopyArray(d, nullptr), nullptr);
  // Copying an array onto itself must succeed and return it, without freeing or changing anything
  // first.
  EXPECT_EQ(kb_CopyArray(a, a), a);

  // Equal contents match even when the specification records differ.
  TElementSpecification same_as_int = kb_IntSpecs;
  // This array refers to a specification on the stack, so it has to be freed before the function
  // returns, as the loop at the end does.
  int *c = static_cast<int *>(kb_CreateArray(&same_as_int, 3));
  EXPECT_EQ(kb_CopyArray(c, a), c);
  for (int i = 0; i < 3; i++) EXPECT_EQ(c[i], i + 1);
  int *fresh = static_cast<int *>(kb_CopyArray(nullptr, a));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(kb_DimA(fresh), 3);
  EXPECT_EQ(std::memcmp(fresh, a, 3 * sizeof(int)), 0);
  for (void *p : {static_cast<void *>(a), static_cast<void *>(b), static_cast<void *>(c),
                  static_cast<void *>(d), static_cast<void *>(x), static_cast<void *>(fresh)}) {
    kb_FreeArray(p);
  }
}

TEST(CopyArray, TablesWithOtherRowLengthsAreRebuilt) {
  int **s = static_cast<int **>(kb_CreateMultidimensionalArrayList_int(2, 2, 3));
  // Rows of 5 must become rows of 3, in contrast to plain arrays, where a different length is
  // refused: a table can replace its rows, but a plain array cannot be resized in place.
  int **d = static_cast<int **>(kb_CreateMultidimensionalArrayList_int(2, 2, 5));
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 3; j++) s[i][j] = 10 * i + j;
  kb_FreeArray(d[1]);
  d[1] = nullptr;  // a missing row is created
  EXPECT_EQ(kb_CopyArray(d, s), d);
  for (int i = 0; i < 2; i++) {
    ASSERT_EQ(kb_DimA(d[i]), 3);
    // The rows must be new arrays, since both tables are freed separately at the end.
    EXPECT_NE(d[i], s[i]);
    for (int j = 0; j < 3; j++) EXPECT_EQ(d[i][j], 10 * i + j);
  }
  kb_FreeArray(s[0]);
  s[0] = nullptr;  // a null row makes the copy's row null
  // The existing row 0 of the destination has to be dropped here, not kept with its old contents.
  EXPECT_EQ(kb_CopyArray(d, s), d);
  EXPECT_EQ(d[0], nullptr);
  kb_FreeArray(d);
  kb_FreeArray(s);
}

// An array made with this specification owns it, so the record goes away with the array and must
// not be used after the free.
TEST(OwnedSpecification, PointerArrayPrintsNothingAndCannotCopy) {
  TElementSpecification *specs = CreateArraySpecification_pointer(FreeObject);
  ASSERT_NE(specs, nullptr);
  EXPECT_EQ(specs->flag, ELEMENT_POINTER | ELEMENT_SPEC_OWNED);
  EXPECT_EQ(specs->size, static_cast<int>(sizeof(void *)));
  EXPECT_EQ(specs->offset, KB_ARRAY_OFFSET);
  EXPECT_EQ(specs->destructor, FreeObject);
  EXPECT_EQ(specs->default_constructor, nullptr);
  EXPECT_EQ(specs->print_routine, nullptr);
  void **list = static_cast<void **>(kb_CreateArray(specs, 3));
  ASSERT_NE(list, nullptr);
  for (int i = 0; i < 3; i++) EXPECT_EQ(list[i], nullptr);  // unset pointers start null
  // Slot 1 stays null on purpose, so that freeing also meets an unset pointer.
  list[0] = NewObject();
  list[2] = NewObject();
  int printed = 1;
  EXPECT_EQ(Printed(list, nullptr, &printed), "");
  // With no print routine the result is 0 and nothing is written, not even a newline.
  EXPECT_EQ(printed, 0);

  // Refused before anything is created: no copy exists that would free the shared record.
  kb_ClearError();
  EXPECT_EQ(kb_CopyArray(nullptr, list), nullptr);
  // The refusal shows only in the null result; no error code is recorded.
  EXPECT_EQ(kb_GetError(), 0);
  EXPECT_EQ(kb_ArraySpecification(list), specs);
  EXPECT_EQ(live_objects, 2);
  kb_FreeArray(list);  // frees the objects and the specification once
  EXPECT_EQ(live_objects, 0);
}

// Each array frees the owned record it refers to, so two arrays with the same record would free it
// twice. The test therefore demands a separate record per array.
TEST(OwnedSpecification, NeverSharedBetweenArrays) {
  TElementSpecification *specs = CreateArraySpecification_pointer(FreeObject);
  int dims[] = {3, 2};
  void ***table = static_cast<void ***>(kb_CreateMultidimensionalArray(specs, 2, dims));
  ASSERT_NE(table, nullptr);
  // A set keeps distinct addresses only, so its size tells how many different records the rows
  // use.
  std::set<TElementSpecification *> records;
  for (int i = 0; i < 3; i++) {
    TElementSpecification *row_specs = kb_ArraySpecification(table[i]);
    records.insert(row_specs);
    EXPECT_EQ(row_specs->flag, ELEMENT_POINTER | ELEMENT_SPEC_OWNED);
    EXPECT_EQ(row_specs->destructor, FreeObject);
    for (int j = 0; j < 2; j++) table[i][j] = NewObject();
  }
  EXPECT_EQ(records.size(), 3u);  // one record per row
  // One row takes the record that was passed in and the others get copies; otherwise the original
  // would leak.
  EXPECT_EQ(records.count(specs), 1u);
  kb_FreeArray(table);
  // Six objects were created, and freeing the outer table alone must release them through its
  // rows.
  EXPECT_EQ(live_objects, 0);

  // The same owned record handed to two creators.
  specs = CreateArraySpecification_pointer(nullptr);
  void *first = kb_CreateArray(specs, 1);
  // The record already belongs to the first array, so this one must receive an equal copy with a
  // different address. That is why the two can be freed in either order.
  void *second = kb_CreateArray(specs, 2);
  EXPECT_EQ(kb_ArraySpecification(first), specs);
  EXPECT_NE(kb_ArraySpecification(second), specs);
  EXPECT_TRUE(kb_SameSpecification(kb_ArraySpecification(second), specs));
  kb_FreeArray(first);
  kb_FreeArray(second);
}

TEST(InitializeArray, TypedFormsSetEveryLeafOfTheirTypeOnly) {
  int **table = static_cast<int **>(kb_CreateMultidimensionalArrayList_int(2, 2, 3));
  EXPECT_EQ(kb_InitializeArray_int(table, 7), 1);
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 3; j++) EXPECT_EQ(table[i][j], 7);

  double *d = static_cast<double *>(kb_CreateMultidimensionalArrayList_double(1, 2));
  float *x = static_cast<float *>(kb_CreateMultidimensionalArrayList_float(1, 2));
  char *c = static_cast<char *>(kb_CreateMultidimensionalArrayList_char(1, 2));
  EXPECT_EQ(kb_InitializeArray_double(d, 1.5), 1);
  EXPECT_EQ(kb_InitializeArray_float(x, 2.5f), 1);
  EXPECT_EQ(kb_InitializeArray_char(c, 'k'), 1);
  // The calls run while this table is being built, so the checks after the loop see the arrays as
  // the refused calls left them.
  struct {
    const char *why;
    int result;
  } refused[] = {
      {"int into a double array", kb_InitializeArray_int(d, 3)},
      {"double into an int table", kb_InitializeArray_double(table, 3.0)},
      {"float into an int table (same element size)", kb_InitializeArray_float(table, 3.0f)},
      {"int into a float array (same element size)", kb_InitializeArray_int(x, 3)},
      {"char into a double array", kb_InitializeArray_char(d, 'z')},
      {"int into nothing", kb_InitializeArray_int(nullptr, 1)},
  };
  for (const auto &r : refused) EXPECT_EQ(r.result, 0) << r.why;
  // The values set earlier must still be there, which shows that a refusal comes before the first
  // write.
  EXPECT_EQ(d[0], 1.5);
  EXPECT_EQ(d[1], 1.5);
  EXPECT_EQ(x[1], 2.5f);
  EXPECT_EQ(c[0], 'k');
  EXPECT_EQ(table[1][2], 7);

  int value = 5;
  // The element pointer carries no type, so the caller must pass one that fits the leaves; here
  // that is an int for an int table.
  EXPECT_EQ(kb_InitializeArray(table, &value), 1);  // the untyped form recurses too
  EXPECT_EQ(table[0][0], 5);
  EXPECT_EQ(kb_InitializeArray(table, nullptr), 0);
  // The array takes over the new specification, so freeing the array in the loop below also
  // releases the record.
  void *pointers = kb_CreateArray(CreateArraySpecification_pointer(nullptr), 2);
  EXPECT_EQ(kb_InitializeArray(pointers, &value), 0);  // no way to set such elements
  for (void *p : {static_cast<void *>(table), static_cast<void *>(d), static_cast<void *>(x),
                  static_cast<void *>(c), pointers}) {
    kb_FreeArray(p);
  }
}

}  // namespace
