// Permutation records against the dense matrix of their interchanges.
#include "matrix/permutation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "error/error.h"
#include "support/dense_reference.h"
#include "support/records.h"

namespace {

// Writes use and the targets directly, without any check, so that tests can also build malformed
// records. The list must not be longer than dim, the room the record has; x[k] is the index that k
// is interchanged with.
PermutationPtr PermutationOf(int dim, const std::vector<int> &x) {
  PermutationPtr P(CreatePermutation(dim));
  P->use = static_cast<int>(x.size());
  for (size_t k = 0; k < x.size(); k++) P->x[k] = x[k];
  return P;
}

// Hides the matrix overload from ordinary lookup in this namespace, which is why calls on matrices
// are written ::DenseOf.
Dense DenseOf(TPermutation P) { return PermutationDense(P->x, P->dim, P->use); }

TEST(Permutation, TranspositionAndFromIntArray) {
  QuietErrors quiet;
  // The indices may come in either order: the interchange is stored under the smaller one, so x[1]
  // = 3. Index 0 targets itself, which means no interchange, and use is 2 because entries 0 and 1
  // are needed.
  PermutationPtr T(TranspositionPermutation(nullptr, 3, 1, 5));
  ASSERT_TRUE(T);
  EXPECT_EQ(T->use, 2);
  EXPECT_EQ(T->x[0], 0);
  EXPECT_EQ(T->x[1], 3);
  VectorPtr z = VectorFrom({1.0, 2.0, 3.0, 4.0, 5.0});
  VectorPtr x(ProductPV(nullptr, T.get(), z.get()));
  EXPECT_EQ(ValuesOf(x.get()), (std::vector<double>{1.0, 4.0, 3.0, 2.0, 5.0}));

  // Interchanging an index with itself is the identity, so the reused record must drop its two old
  // entries.
  ASSERT_EQ(TranspositionPermutation(T.get(), 2, 2, 5), T.get());
  EXPECT_EQ(T->use, 0);

  struct Case {
    std::vector<int> p;
    int use;
    std::vector<int> x;
    const char *why;
  };
  // use is one past the last index whose target lies above it. In {2, 1, 3, 3} that is index 2
  // with target 3, giving 3; in {3, 0, 1, 3} only index 0 qualifies, giving 1.
  const Case cases[] = {
      {{2, 1, 3, 3}, 3, {2, 1, 3}, "last interchange at index 2"},
      {{0, 1, 2, 3}, 0, {}, "identity"},
      {{1, 0, 2}, 1, {1}, "target below its index is no interchange"},
      {{3, 0, 1, 3}, 1, {3}, "only index 0 interchanges"},
      {{0}, 0, {}, "dimension 1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<int> p = c.p;
    PermutationPtr P(InitializePermutationFromIntArray(nullptr, p.data(), static_cast<int>(p.size())));
    ASSERT_TRUE(P);
    EXPECT_EQ(P->dim, static_cast<int>(p.size()));
    ASSERT_EQ(P->use, c.use);
    // Only the first use entries describe the permutation, so nothing is asserted about the rest.
    EXPECT_EQ(std::vector<int>(P->x, P->x + P->use), c.x);
  }

  // The targets are chained: 0 goes with 2, 1 with 3, then 2 with 3, so the last step moves
  // elements that the first two have already moved.
  PermutationPtr Y = PermutationOf(4, {2, 3, 3});
  PermutationPtr C(EquatePermutation(nullptr, Y.get()));
  EXPECT_EQ(C->dim, 4);
  EXPECT_EQ(std::vector<int>(C->x, C->x + C->use), (std::vector<int>{2, 3, 3}));
  MatrixPtr M(PermutationMatrix(nullptr, Y.get()));
  EXPECT_EQ(MaxAbsDifference(::DenseOf(M.get()), DenseOf(Y.get())), 0.0);
}

TEST(Permutation, RefusalsRecordAndLeaveDestinationAlone) {
  QuietErrors quiet;
  PermutationPtr D = PermutationOf(4, {1, 3});
  // Valid targets for dimension 4 are 0 to 3. In last_out only the final entry is wrong, so the
  // range check has to reach the last index although no interchange can start there.
  std::vector<int> too_big = {1, 4, 3, 3}, negative = {2, -1, 3, 3}, last_out = {1, 1, 2, 9};
  std::vector<int> ok3 = {2, 2, 2};
  // PermutationOf lets the malformed record through, so the refusal has to come from the function
  // that reads it. The empty record of dimension 3 is a destination of the wrong size.
  PermutationPtr bad = PermutationOf(4, {2, 0}), three = PermutationOf(3, {});  // x[1] < 1 is not a pivot
  VectorPtr v3 = VectorFrom({1.0, 2.0, 3.0});
  MatrixPtr m23 = MatrixFrom(RandomDense(2, 3, 5));
  struct Case {
    const char *why;
    std::function<const void *()> call;
    int code;
  };
  const Case cases[] = {
      {"index equal to the dimension", [&] { return TranspositionPermutation(D.get(), 4, 1, 4); }, ERR_NOT_CONFORMABLE},
      {"negative index", [&] { return TranspositionPermutation(D.get(), -1, 1, 4); }, ERR_NOT_CONFORMABLE},
      {"dimension below 1", [&] { return TranspositionPermutation(nullptr, 0, 0, 0); }, ERR_NOT_CONFORMABLE},
      {"transposition into another dimension", [&] { return TranspositionPermutation(D.get(), 0, 1, 5); }, ERR_NOT_CONFORMABLE},
      {"target beyond the matrix", [&] { return InitializePermutationFromIntArray(D.get(), too_big.data(), 4); }, ERR_NOT_CONFORMABLE},
      {"negative target", [&] { return InitializePermutationFromIntArray(D.get(), negative.data(), 4); }, ERR_NOT_CONFORMABLE},
      {"last target beyond the matrix", [&] { return InitializePermutationFromIntArray(D.get(), last_out.data(), 4); }, ERR_NOT_CONFORMABLE},
      {"array for another dimension", [&] { return InitializePermutationFromIntArray(D.get(), ok3.data(), 3); }, ERR_NOT_CONFORMABLE},
      {"no array", [&] { return InitializePermutationFromIntArray(D.get(), nullptr, 4); }, ERR_NULL_POINTER},
      {"equate into another dimension", [&] { return EquatePermutation(three.get(), D.get()); }, ERR_NOT_CONFORMABLE},
      {"equate from null", [&] { return EquatePermutation(D.get(), nullptr); }, ERR_NULL_POINTER},
      {"product with a length that differs", [&] { return ProductPV(nullptr, D.get(), v3.get()); }, ERR_NOT_CONFORMABLE},
      {"columns that differ", [&] { return ProductMP(nullptr, m23.get(), D.get()); }, ERR_NOT_CONFORMABLE},
      {"rows that differ", [&] { return ProductPM(nullptr, D.get(), m23.get()); }, ERR_NOT_CONFORMABLE},
      {"target below its index in the record", [&] { return PermutationMatrix(nullptr, bad.get()); }, ERR_NOT_CONFORMABLE},
      {"product with null permutation", [&] { return ProductVP(nullptr, v3.get(), nullptr); }, ERR_NULL_POINTER},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    kb_ClearError();
    const void *result = c.call();
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(kb_GetError(), c.code);
    // D is checked after every case, including those that use it only as an input or not at all.
    EXPECT_EQ(D->use, 2);
    EXPECT_EQ(D->x[0], 1);
    EXPECT_EQ(D->x[1], 3);
  }
}

// Every one-sided product against the dense P, for a permutation with chained targets.
TEST(Permutation, ProductsAgainstDenseMatrix) {
  QuietErrors quiet;
  // Applying these interchanges moves the elements in one cycle of four, so P differs from its
  // transpose and an operation that mixed up the two would fail.
  PermutationPtr P = PermutationOf(4, {2, 3, 3});
  const Dense p = DenseOf(P.get()), pt = NaiveTranspose(p);
  const Dense z = RandomDense(4, 3, 81), y = RandomDense(2, 4, 82);
  const std::vector<double> v = {1.0, 2.0, 3.0, 4.0};
  Dense vc(4, 1);
  vc.a = v;

  struct MatrixCase {
    const char *name;
    TMatrix (*op)(TMatrix, TMatrix, TPermutation);
    // A reference to y or z above, which both outlive the table; each case builds its own matrix
    // from it, so the in-place call cannot spoil the next case.
    const Dense &input;
    Dense expected;
  };
  // The wrappers put the permutation last, giving all four operations one signature. Permuting
  // only moves elements, so the results must match the dense products exactly.
  const MatrixCase cases[] = {
      {"ProductPM", [](TMatrix X, TMatrix Z, TPermutation Q) { return ProductPM(X, Q, Z); }, z, NaiveProduct(p, z)},
      {"TransposeProductPM", [](TMatrix X, TMatrix Z, TPermutation Q) { return TransposeProductPM(X, Q, Z); }, z, NaiveProduct(pt, z)},
      {"ProductMP", ProductMP, y, NaiveProduct(y, p)},
      {"ProductTransposeMP", ProductTransposeMP, y, NaiveProduct(y, pt)},
  };
  for (const MatrixCase &c : cases) {
    SCOPED_TRACE(c.name);
    MatrixPtr In = MatrixFrom(c.input);
    MatrixPtr created(c.op(nullptr, In.get(), P.get()));
    EXPECT_EQ(MaxAbsDifference(::DenseOf(created.get()), c.expected), 0.0);
    // Reuses the input of the creating call, so this also fails if that call changed it.
    ASSERT_EQ(c.op(In.get(), In.get(), P.get()), In.get());  // in place
    EXPECT_EQ(MaxAbsDifference(::DenseOf(In.get()), c.expected), 0.0);
  }
  VectorPtr x = VectorFrom(v);
  VectorPtr pv(ProductPV(nullptr, P.get(), x.get()));
  EXPECT_EQ(ValuesOf(pv.get()), NaiveProduct(p, vc).a);
  ASSERT_EQ(ProductVP(x.get(), x.get(), P.get()), x.get());
  // The row vector x'P, written as a column, is P'x, hence the transposed dense matrix.
  EXPECT_EQ(ValuesOf(x.get()), NaiveProduct(pt, vc).a);

  // A single interchange of columns 0 and 2 is its own inverse.
  PermutationPtr S(TranspositionPermutation(nullptr, 0, 2, 3));
  const Dense r = RandomDense(2, 3, 83);
  MatrixPtr R = MatrixFrom(r);
  // Interchanging 0 and 2 gives a symmetric P, so multiplying by P or by its transpose must give
  // the same columns.
  MatrixPtr a(ProductMP(nullptr, R.get(), S.get())), b(ProductTransposeMP(nullptr, R.get(), S.get()));
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(::DenseOf(a.get())(i, 0), r(i, 2));
    EXPECT_EQ(::DenseOf(a.get())(i, 2), r(i, 0));
    EXPECT_EQ(::DenseOf(a.get())(i, 1), r(i, 1));
  }
  EXPECT_EQ(MaxAbsDifference(::DenseOf(a.get()), ::DenseOf(b.get())), 0.0);
}

// Captures the output in memory. The buffer and its length are only dependable after fclose, so
// the string is built between fclose and free, and the caller must free the buffer.
std::string Printed(TPermutation P) {
  char *buf = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&buf, &len);
  PrintPermutation(f, P);
  std::fclose(f);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

TEST(Permutation, PrintShowsTheRowOfEachColumnsOne) {
  PermutationPtr P = PermutationOf(3, {2});
  // The first line numbers the columns and the second gives the row holding the 1 in each. With 0
  // and 2 interchanged, columns 0, 1, 2 have it in rows 2, 1, 0.
  EXPECT_EQ(Printed(P.get()), "  0   1   2 \n  2   1   0 \n");
  // Chained targets: the second line must agree with the dense matrix.
  PermutationPtr Q = PermutationOf(4, {2, 3, 3});
  const Dense q = DenseOf(Q.get());
  std::string expected = "  0   1   2   3 \n";
  // Columns form the outer loop because the line is ordered by column, and each column adds one
  // entry. The fixed two spaces match the printed width only for one-digit indices.
  for (int j = 0; j < 4; j++)
    for (int i = 0; i < 4; i++)
      if (q(i, j) == 1.0) expected += "  " + std::to_string(i) + " ";
  EXPECT_EQ(Printed(Q.get()), expected + "\n");

  // Nothing is printed for a missing or malformed permutation; the refusal is recorded.
  QuietErrors quiet;
  EXPECT_EQ(Printed(nullptr), "");
  EXPECT_EQ(kb_GetError(), ERR_NULL_POINTER);
  // Target 5 lies outside dimension 3. The code expected here differs from the one before, so no
  // clearing is needed between the two refusals.
  PermutationPtr bad = PermutationOf(3, {5});
  EXPECT_EQ(Printed(bad.get()), "");
  EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
}

}  // namespace
