/*
 * Checks the tensor products and the array operations for arrays whose elements are matrices or
 * vectors. Expected products come from a plain dense computation, so the library is compared with
 * an independent result and not with itself. Arrays built here own their elements: freeing the
 * array releases what it holds, and only results and models outside an array are freed one by one.
 * Where a failing call has to return to the test, a QuietErrors object is in scope, and the error
 * code is cleared between calls whose codes are compared.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "arrays/array.h"
#include "error/error.h"
#include "matrix/matrix.h"
#include "support/child_process.h"
#include "support/dense_reference.h"
#include "support/records.h"
#include "support/text_stream.h"

namespace {

// Distinct values, so that a misplaced block shows.
TMatrix Filled(int rows, int cols, double base) {
  // The caller owns the result. With the whole-number bases used here the values are multiples of
  // 1/8, so products of several factors stay exact; base 1.0 gives 1.0, 1.375 and 1.5 for k = 0, 1
  // and 2.
  TMatrix X = CreateMatrix(rows, cols);
  for (int k = 0; k < rows * cols; k++) X->M[k] = base + 0.5 * k - 0.125 * k * k;
  return X;
}

// Stores the pointers themselves, so the array takes over the factors: kb_FreeArray on it releases
// them and the caller must not free them again.
TMatrix *MatrixArray(const std::vector<TMatrix> &factors) {
  TMatrix *Y = static_cast<TMatrix *>(kb_CreateArray(&kb_MatrixSpecs, static_cast<int>(factors.size())));
  for (size_t i = 0; i < factors.size(); i++) Y[i] = factors[i];
  return Y;
}

// A failed ASSERT leaves only this helper, and the calling test runs on. The shapes are settled
// first because the loop takes its bound from expected alone and would read past a smaller X.
void ExpectMatrixEquals(TMatrix X, const Dense &expected, const std::string &why) {
  ASSERT_NE(X, nullptr) << why;
  ASSERT_EQ(X->nrows, expected.rows) << why;
  ASSERT_EQ(X->ncols, expected.cols) << why;
  for (int k = 0; k < expected.rows * expected.cols; k++) {
    EXPECT_DOUBLE_EQ(X->M[k], expected.a[k]) << why << " at " << k;
  }
}

TEST(MatrixArray, NewArraysHoldNullPointers) {
  for (TElementSpecification *specs : {&kb_VectorSpecs, &kb_MatrixSpecs}) {
    void **a = static_cast<void **>(kb_CreateArray(specs, 4));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(kb_DimA(a), 4);
    for (int i = 0; i < 4; i++) EXPECT_EQ(a[i], nullptr);
    kb_FreeArray(a);  // null elements are passed to the destructor, which accepts them
  }
}

TEST(MatrixTensor, AgainstTheBruteForceProduct) {
  struct {
    const char *why;
    std::vector<std::pair<int, int>> shapes;
  } cases[] = {
      {"one factor is a copy", {{2, 3}}},
      {"two factors", {{2, 2}, {3, 1}}},
      {"M1 (2x2), M2 (1x3), M3 (2x1)", {{2, 2}, {1, 3}, {2, 1}}},
      {"four factors: first product lands in the result", {{2, 1}, {1, 2}, {2, 2}, {1, 1}}},
      {"five factors", {{1, 2}, {2, 1}, {2, 2}, {1, 3}, {2, 1}}},
  };
  for (const auto &c : cases) {
    std::vector<TMatrix> factors;
    for (size_t i = 0; i < c.shapes.size(); i++) {
      factors.push_back(Filled(c.shapes[i].first, c.shapes[i].second, 1.0 + i));
    }
    Dense expected = DenseOf(factors.back());
    // The test i-- > 0 compares before it decrements, so i runs from the last but one factor down
    // to 0, and a single factor skips the loop. For 2x2, 1x3 and 2x1 the last two give 2x3, and
    // the first then makes it 4x6.
    for (size_t i = factors.size() - 1; i-- > 0;) expected = NaiveKronecker(DenseOf(factors[i]), expected);
    TMatrix *Y = MatrixArray(factors);
    TMatrix X = MatrixTensor(nullptr, Y);
    ExpectMatrixEquals(X, expected, c.why);
    // Even a single factor has to come back as a new matrix; returning factors[0] itself would
    // have it freed twice, by FreeMatrix(X) and by kb_FreeArray(Y).
    EXPECT_NE(X, factors[0]) << c.why;
    TMatrix given = CreateMatrix(expected.rows, expected.cols);
    // This second call reads the same factors, so it also fails if the first one changed them.
    EXPECT_EQ(MatrixTensor(given, Y), given) << c.why;
    ExpectMatrixEquals(given, expected, c.why);
    FreeMatrix(given);
    FreeMatrix(X);
    kb_FreeArray(Y);
  }
}

TEST(MatrixTensor, DestinationThatIsAlsoAFactor) {
  // X's shape is the product's, so every other factor is 1 by 1.
  struct {
    const char *why;
    std::vector<std::pair<int, int>> shapes;
    size_t destination;
  } cases[] = {
      {"two factors, X first", {{2, 3}, {1, 1}}, 0},
      {"three factors, X first", {{2, 3}, {1, 1}, {1, 1}}, 0},
      {"four factors, X second (the first product would overwrite it)",
       {{1, 1}, {3, 2}, {1, 1}, {1, 1}}, 1},
      {"four factors, X last", {{1, 1}, {1, 1}, {1, 1}, {2, 2}}, 3},
  };
  for (const auto &c : cases) {
    std::vector<TMatrix> factors;
    for (size_t i = 0; i < c.shapes.size(); i++) {
      factors.push_back(Filled(c.shapes[i].first, c.shapes[i].second, 2.0 + i));
    }
    // Has to be worked out before the call, which overwrites one of the factors. In the case with
    // X second the bases are 2, 3, 4 and 5, so X's first element goes from 3 to 2*3*4*5 = 120.
    Dense expected = DenseOf(factors.back());
    for (size_t i = factors.size() - 1; i-- > 0;) expected = NaiveKronecker(DenseOf(factors[i]), expected);
    TMatrix *Y = MatrixArray(factors);
    // X remains an element of Y, so kb_FreeArray(Y) releases it and no FreeMatrix follows.
    TMatrix X = factors[c.destination];
    EXPECT_EQ(MatrixTensor(X, Y), X) << c.why;
    ExpectMatrixEquals(X, expected, c.why);
    kb_FreeArray(Y);
  }
}

TEST(MatrixTensor, RefusedArguments) {
  QuietErrors quiet;
  TMatrix *Y = MatrixArray({Filled(2, 2, 1.0), Filled(1, 3, 2.0)});
  // Has the right number of elements, 12, in the wrong shape, so a check of the count alone would
  // let it through.
  TMatrix wrong = CreateMatrix(6, 2);  // the product is 2 by 6
  InitializeMatrix(wrong, 9.0);
  EXPECT_EQ(MatrixTensor(wrong, Y), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
  EXPECT_EQ(wrong->M[0], 9.0);
  kb_ClearError();
  EXPECT_EQ(MatrixTensor(nullptr, nullptr), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NULL_POINTER);
  // Freed by hand because the next line drops the array's pointer to it.
  FreeMatrix(Y[1]);
  Y[1] = nullptr;
  kb_ClearError();
  EXPECT_EQ(MatrixTensor(nullptr, Y), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NULL_POINTER);
  TVector *vectors = static_cast<TVector *>(kb_CreateArray(&kb_VectorSpecs, 1));
  vectors[0] = CreateVector(2);
  kb_ClearError();
  EXPECT_EQ(MatrixTensor(nullptr, reinterpret_cast<TMatrix *>(vectors)), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_ARGUMENT);  // the elements are not matrices
  kb_ClearError();
  // Y still has a null second element, yet the expected code is ERR_ARGUMENT: the element type is
  // judged before the elements are.
  EXPECT_EQ(VectorTensor(nullptr, reinterpret_cast<TVector *>(Y)), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_ARGUMENT);
  kb_FreeArray(vectors);
  FreeMatrix(wrong);
  kb_FreeArray(Y);
}

TEST(VectorTensor, AgainstTheBruteForceProductAndWithAliasing) {
  struct {
    const char *why;
    std::vector<int> lengths;
    int destination;  // -1: a new vector
  } cases[] = {
      {"one factor", {3}, -1},
      {"two factors", {2, 3}, -1},
      {"three factors", {2, 3, 2}, -1},
      {"four factors", {2, 1, 3, 2}, -1},
      {"four factors, x second", {1, 4, 1, 1}, 1},
      {"three factors, x first", {3, 1, 1}, 0},
  };
  for (const auto &c : cases) {
    TVector *y = static_cast<TVector *>(kb_CreateArray(&kb_VectorSpecs, static_cast<int>(c.lengths.size())));
    std::vector<double> expected{1.0};
    for (size_t i = 0; i < c.lengths.size(); i++) {
      y[i] = CreateVector(c.lengths[i]);
      for (int k = 0; k < c.lengths[i]; k++) y[i]->v[k] = 1.5 + i - 0.75 * k;
    }
    for (size_t i = 0; i < c.lengths.size(); i++) {  // x[a*n + b] = left[a]*y_i[b]
      std::vector<double> next;
      // Extends the product by one factor on the right. Lengths 2 and 3 hold {1.5, 0.75} and {2.5,
      // 1.75, 1.0}; the entry for a = 1, b = 0 lands at 1*3 + 0 = 3 with the value 0.75*2.5 =
      // 1.875.
      for (double left : expected)
        for (int k = 0; k < c.lengths[i]; k++) next.push_back(left * y[i]->v[k]);
      expected = next;
    }
    TVector x = c.destination < 0 ? nullptr : y[c.destination];
    TVector result = VectorTensor(x, y);
    ASSERT_NE(result, nullptr) << c.why;
    if (x != nullptr) {
      EXPECT_EQ(result, x) << c.why;
    }
    ASSERT_EQ(result->n, static_cast<int>(expected.size())) << c.why;
    for (size_t k = 0; k < expected.size(); k++) EXPECT_DOUBLE_EQ(result->v[k], expected[k]) << c.why;
    // A given x is an element of y and is released with it; only a new vector needs its own
    // release.
    if (x == nullptr) FreeVector(result);
    kb_FreeArray(y);
  }
}

TEST(MatrixArray, InitializeCopyPrintAndReadBack) {
  int dims[] = {2, 2};
  TMatrix **table = static_cast<TMatrix **>(kb_CreateMultidimensionalArray(&kb_MatrixSpecs, 2, dims));
  TMatrix model = Filled(2, 3, 4.0);
  EXPECT_EQ(kb_InitializeArray(table, model), 1);  // every element a separate copy of model
  // Collects the pointers: two slots sharing one matrix would leave fewer than four entries, and
  // freeing the table would then free that matrix twice.
  std::set<TMatrix> distinct;
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++) {
      distinct.insert(table[i][j]);
      EXPECT_NE(table[i][j], model);
      ExpectMatrixEquals(table[i][j], DenseOf(model), "copy of the model");
    }
  EXPECT_EQ(distinct.size(), 4u);
  EXPECT_EQ(kb_InitializeArray_matrix(table, -2.5), table);
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++)
      for (int k = 0; k < 6; k++) EXPECT_EQ(table[i][j]->M[k], -2.5);

  // Makes one matrix uneven, so that misplaced elements show after reading back. 0.1 has no exact
  // binary form, but the 15 significant digits of the format below are enough to read it back as
  // the same double.
  table[1][0]->M[3] = 0.1;
  FILE *f = StreamWithText("");
  EXPECT_EQ(kb_PrintArray(f, table, "%22.14le "), 1);
  std::string text = StreamText(f);
  std::fclose(f);
  TMatrix **copy = static_cast<TMatrix **>(kb_CopyArray(nullptr, table));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy[1][0], table[1][0]);
  // Wiped first, so that values matching table afterwards can only have come from the text.
  kb_InitializeArray_matrix(copy, 0.0);
  f = StreamWithText(text);
  EXPECT_EQ(kb_ReadArray(f, copy), 1);
  std::fclose(f);
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++) ExpectMatrixEquals(copy[i][j], DenseOf(table[i][j]), "read back");

  TVector *vectors = static_cast<TVector *>(kb_CreateArray(&kb_VectorSpecs, 2));
  vectors[0] = CreateVector(3);
  vectors[1] = CreateVector(1);
  EXPECT_EQ(kb_InitializeArray_vector(vectors, 4.0), vectors);
  f = StreamWithText("");
  EXPECT_EQ(kb_PrintArray(f, vectors, nullptr), 1);
  EXPECT_EQ(StreamText(f), "  4.000\t  4.000\t  4.000\t\n  4.000\t\n\n");
  std::fclose(f);

  FreeMatrix(model);
  kb_FreeArray(vectors);
  kb_FreeArray(copy);
  kb_FreeArray(table);
}

TEST(MatrixArray, InitializersRefuseOtherElementTypes) {
  QuietErrors quiet;
  int *numbers = static_cast<int *>(kb_CreateMultidimensionalArrayList_int(1, 2));
  numbers[0] = numbers[1] = 3;
  EXPECT_EQ(kb_InitializeArray_matrix(numbers, 1.0), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_ARGUMENT);
  EXPECT_EQ(numbers[0], 3);
  TMatrix *matrices = static_cast<TMatrix *>(kb_CreateArray(&kb_MatrixSpecs, 2));
  matrices[0] = Filled(1, 1, 0.0);
  kb_ClearError();
  EXPECT_EQ(kb_InitializeArray_vector(matrices, 1.0), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_ARGUMENT);
  EXPECT_EQ(kb_InitializeArray_double(matrices, 1.0), 0);
  kb_ClearError();
  EXPECT_EQ(kb_InitializeArray_matrix(matrices, 1.0), nullptr);  // element 1 is null
  EXPECT_EQ(kb_GetError(), ERR_NULL_POINTER);
  // Element 0 was set before the null in element 1 stopped the call, so a failure can leave the
  // array partly initialized.
  EXPECT_EQ(matrices[0]->M[0], 1.0);
  kb_ClearError();
  EXPECT_EQ(kb_InitializeArray_matrix(nullptr, 1.0), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NULL_POINTER);
  kb_FreeArray(matrices);
  kb_FreeArray(numbers);
}

TEST(MatrixArray, CopyIntoMatricesOfOtherSizes) {
  auto build = [](int rows) {
    TMatrix *a = static_cast<TMatrix *>(kb_CreateArray(&kb_MatrixSpecs, 2));
    a[0] = Filled(rows, 2, 1.0);
    a[1] = Filled(rows, 1, 5.0);
    return a;
  };
  // Under the default masks the in-place copy's size error ends the program.
  ChildResult child = RunInChild([&] {
    // The child ends inside kb_CopyArray, so nothing is freed here. Two-row matrices are copied
    // onto three-row ones, which is the mismatch.
    TMatrix *s = build(2), *d = build(3);
    kb_CopyArray(d, s);
  });
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.status, 1);
  EXPECT_EQ(child.err, "Matrices/vectors not conformable.\n");

  // Created only after the child has run, since the child needs the default masks.
  QuietErrors quiet;
  TMatrix *s = build(2), *d = build(3);
  EXPECT_EQ(kb_CopyArray(d, s), d);  // the matrices are replaced by new copies
  for (int i = 0; i < 2; i++) {
    EXPECT_NE(d[i], s[i]);
    ExpectMatrixEquals(d[i], DenseOf(s[i]), "replaced");
  }
  kb_FreeArray(d);
  kb_FreeArray(s);
}

}  // namespace
