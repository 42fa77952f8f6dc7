// Sums, completion, whole and block copies, transposes, reductions and diagonals against
// brute-force loops over the dense reference.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "numerical/mathlib.h"
#include "support/toolkit_containers.h"

namespace {

// Test data puts this where a value must not be read: arithmetic on a NaN gives a NaN, so one
// stray read shows up in the result.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A 3x3 whose upper triangle holds the symmetric values and whose lower one is garbage.
Dense UpperStored() { return Rows(3, 3, {1, 2, 3, kNaN, 4, 5, -99, 1e300, 6}); }
// Mirrors the upper triangle of UpperStored: 2, 3 and 5 replace NaN, -99 and 1e300 below the
// diagonal.
Dense UpperCompleted() { return Rows(3, 3, {1, 2, 3, 2, 4, 5, 3, 5, 6}); }

// Compares exactly, without a tolerance. The size checks are fatal so that the loops never index
// past a matrix of the wrong shape, but an ASSERT leaves only this helper; the calling test goes
// on.
void ExpectDenseEq(const Dense &expected, const TSdmatrix *m, const std::string &why) {
  ASSERT_EQ(expected.rows, m->nrows) << why;
  ASSERT_EQ(expected.cols, m->ncols) << why;
  for (int j = 0; j < m->ncols; ++j)
    for (int i = 0; i < m->nrows; ++i) {
      // Storage is column-major: element (1, 2) of a 2x3 matrix sits at 1 + 2 * 2 = 5. The cast
      // makes the product a size_t before it can overflow an int.
      const double e = expected(i, j), got = m->M[i + (size_t)j * m->nrows];
      // A NaN is unequal to itself, so an expected NaN needs its own test.
      if (std::isnan(e))
        EXPECT_TRUE(std::isnan(got)) << why << " at " << i << "," << j;
      else
        EXPECT_EQ(e, got) << why << " at " << i << "," << j;
    }
}

TEST(MathlibSums, SumsAndProductsAgainstElementLoops) {
  const Dense a = Rows(2, 3, {1, -2, 3.5, 4, 0.25, -6}), b = Rows(2, 3, {-1, 8, 2, 0.5, 3, 7}),
              c = Rows(2, 3, {2, 2, -3, 1, -1, 5});
  // The three operands share one shape, so walking the flat storage pairs equal positions. Their
  // values and the factors are short binary fractions, which makes the sums exact and lets the
  // comparison be exact too.
  auto combine = [&](double al, double be, double ga) {
    Dense x(2, 3);
    for (size_t k = 0; k < x.a.size(); ++k) x.a[k] = al * a.a[k] + be * b.a[k] + ga * c.a[k];
    return x;
  };
  // x0 is what X holds before the call. It matters for the update form, where X starts as b: its
  // first element becomes -1 + 1 = 0.
  struct Row {
    const char *why;
    std::function<void(TSdmatrix *, TSdmatrix *, TSdmatrix *, TSdmatrix *)> run;
    Dense x0, expected;
  } rows[] = {
      {"A + B", [](auto X, auto A, auto B, auto) { MatrixPlusMatrix(X, A, B); }, Dense(2, 3), combine(1, 1, 0)},
      {"A - B", [](auto X, auto A, auto B, auto) { MatrixMinusMatrix(X, A, B); }, Dense(2, 3), combine(1, -1, 0)},
      {"A + B - C", [](auto X, auto A, auto B, auto C) { Matrix2PlusMinusMatrix(X, A, B, C, 1, 1, -1); },
       Dense(2, 3), combine(1, 1, -1)},
      {"2A + 3B + 4C", [](auto X, auto A, auto B, auto C) { Matrix2PlusMinusMatrix(X, A, B, C, 2, 3, 4); },
       Dense(2, 3), combine(2, 3, 4)},
      {"X + A", [](auto X, auto A, auto, auto) { MatrixPlusMatrixUpdate(X, A); }, b, combine(1, 1, 0)},
  };
  for (const Row &r : rows) {
    // Operands are rebuilt for each row, so a call that changed an input could not disturb the
    // rows after it.
    Mat X = MakeMatrix(r.x0), A = MakeMatrix(a), B = MakeMatrix(b), C = MakeMatrix(c);
    r.run(X.get(), A.get(), B.get(), C.get());
    ExpectDenseEq(r.expected, X.get(), r.why);
    EXPECT_EQ(M_GE, X->flag) << r.why;
  }
  // Element-wise product: alpha*A.*B + beta*X, beta 0 never reads X (NaN there).
  for (double alpha : {1.0, -2.5})
    for (double beta : {0.0, 1.0, 0.5}) {
      // With beta 0 X also starts with flag 0, so the call has to accept an unset X. Multiplying
      // by beta instead of skipping the term would fail here, since 0 * NaN is NaN.
      Mat X = MakeMatrix(beta == 0.0 ? Dense(2, 3, kNaN) : c, beta == 0.0 ? 0 : M_GE);
      Mat A = MakeMatrix(a), B = MakeMatrix(b);
      MatrixDotTimesMatrix(X.get(), A.get(), B.get(), alpha, beta);
      Dense expected(2, 3);
      // For alpha -2.5 and beta 0.5 the first element is -2.5 * 1 * -1 + 0.5 * 2 = 3.5.
      for (size_t k = 0; k < expected.a.size(); ++k)
        expected.a[k] = alpha * a.a[k] * b.a[k] + (beta == 0.0 ? 0.0 : beta * c.a[k]);
      ExpectDenseEq(expected, X.get(), "dot times alpha " + std::to_string(alpha) + " beta " + std::to_string(beta));
      EXPECT_EQ(M_GE, X->flag);
    }
}

TEST(MathlibSums, SymmetricInputsAreCompletedInPlaceAndFlagsCompared) {
  const Dense b = Rows(3, 3, {1, 1, 1, 2, 2, 2, 3, 3, 3});
  {  // M_SU with M_GE: A completed (flag 7), X general.
    Mat X = MakeMatrix(Dense(3, 3)), A = MakeMatrix(UpperStored(), M_SU), B = MakeMatrix(b);
    MatrixPlusMatrix(X.get(), A.get(), B.get());
    // The completion is a side effect on the caller's input, not on a private copy, so code that
    // shares A with others sees its lower triangle change.
    ExpectDenseEq(UpperCompleted(), A.get(), "caller's A completed");
    EXPECT_EQ(7, A->flag);
    Dense sum = UpperCompleted();
    // Element (2, 0) tells the two cases apart: the completed A gives 3 + 3 = 6, the stored
    // garbage would give -99 + 3 = -96.
    for (size_t k = 0; k < sum.a.size(); ++k) sum.a[k] += b.a[k];
    ExpectDenseEq(sum, X.get(), "A + B");
    EXPECT_EQ(M_GE, X->flag);
  }
  {  // Both M_SU: both completed to 7, X takes 7.
    Mat X = MakeMatrix(Dense(3, 3)), A = MakeMatrix(UpperStored(), M_SU), B = MakeMatrix(UpperStored(), M_SU);
    MatrixPlusMatrix(X.get(), A.get(), B.get());
    EXPECT_EQ(7, X->flag);
    EXPECT_EQ(10.0, X->M[2 + 1 * 3]);  // 2 * completed (2, 1) = 2 * 5
  }
  {  // SLtoGE copies the three elements below the diagonal above it.
    // The NaNs are above the diagonal this time; one that survived or was copied downwards would
    // break the comparison.
    Mat L = MakeMatrix(Rows(3, 3, {1, kNaN, kNaN, 2, 4, kNaN, 3, 5, 6}), M_SL);
    SLtoGE(L.get());
    ExpectDenseEq(UpperCompleted(), L.get(), "SLtoGE");
    EXPECT_EQ(7, L->flag);
    // The additional M_UT bit makes no difference: elements and flag end as they do for a matrix
    // marked M_SU alone.
    Mat U = MakeMatrix(UpperStored(), M_SU | M_UT);
    SUtoGE(U.get());
    ExpectDenseEq(UpperCompleted(), U.get(), "SUtoGE with other bits");
    EXPECT_EQ(7, U->flag);
  }
}

TEST(MathlibSums, DiagonalUpdateOnSquareAndWideMatrices) {
  // The two off-diagonal elements differ on purpose. Unlike the sums, this update does not
  // complete an M_SU matrix: 3 stays below the diagonal and the flag is kept.
  Mat square = MakeMatrix(Rows(2, 2, {1, 2, 3, 4}), M_SU);
  MatrixPlusConstantDiagUpdate(square.get(), 0.5);
  ExpectDenseEq(Rows(2, 2, {1.5, 2, 3, 4.5}), square.get(), "square");
  EXPECT_EQ(M_SU, square->flag);
  Mat wide = MakeMatrix(Rows(2, 3, {1, 2, 3, 4, 5, 6}), M_GE);
  // A 2x3 matrix has min(2, 3) = 2 diagonal elements, at storage positions 0 and 3, so 1 becomes 0
  // and 5 becomes 4.
  MatrixPlusConstantDiagUpdate(wide.get(), -1);
  ExpectDenseEq(Rows(2, 3, {0, 2, 3, 4, 4, 6}), wide.get(), "wide: leading diagonal");
}

TEST(MathlibSums, WholeCopies) {
  // The 7 lies outside the triangle that M_UT declares. It is copied all the same, and the flag
  // goes along so that the copy is read by the same rule.
  Mat ut = MakeMatrix(Rows(2, 2, {1, 2, 7, 3}), M_UT), copy = MakeMatrix(Dense(2, 2));
  CopyMatrix0(copy.get(), ut.get());
  ExpectDenseEq(Rows(2, 2, {1, 2, 7, 3}), copy.get(), "triangular source copied whole");
  EXPECT_EQ(M_UT, copy->flag);
  // For a symmetric source the order counts: su is completed first and then copied, which is why
  // both matrices end with flag 7.
  Mat su = MakeMatrix(UpperStored(), M_SU), full = MakeMatrix(Dense(3, 3));
  CopyMatrix0(full.get(), su.get());
  ExpectDenseEq(UpperCompleted(), full.get(), "symmetric source completed first");
  EXPECT_EQ(7, full->flag);
  EXPECT_EQ(7, su->flag);

  Vec x = MakeVector({0, 0, 0}, 0), y = MakeVector({1, 2, 3});
  CopyVector0(x.get(), y.get());
  EXPECT_EQ(ToStd(y.get()), ToStd(x.get()));
  EXPECT_EQ(V_SET, x->flag);

  IVec sizes = MakeIntVector({2, 1}), cols = MakeIntVector({2, 3});
  // The two members have different sizes, so each has to be copied by its own dimensions. These
  // records have no owning wrapper here and are destroyed by hand.
  TSdcell *c1 = CreateCell_lf(sizes.get(), cols.get()), *c2 = CreateConstantCell_lf(sizes.get(), cols.get(), 4.0);
  CopyCell0(c1, c2);
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(c2->C[c]->flag, c1->C[c]->flag);
    // Looking at the last element shows that the copy reached the end of the member.
    EXPECT_EQ(4.0, c1->C[c]->M[c1->C[c]->nrows * c1->C[c]->ncols - 1]);
  }
  DestroyCell_lf(c1);
  DestroyCell_lf(c2);
  TSdcellvec *v1 = CreateCellvec_lf(sizes.get()), *v2 = CreateConstantCellvec_lf(sizes.get(), -1.0);
  CopyCellvec0(v1, v2);
  EXPECT_EQ(-1.0, v1->C[0]->v[1]);
  EXPECT_EQ(V_SET, v1->C[1]->flag);
  DestroyCellvec_lf(v1);
  DestroyCellvec_lf(v2);
}

// Every block copy of a 4x5 source into a 5x4 destination against an element loop.
TEST(MathlibSums, BlockCopiesAgainstElementLoops) {
  // The -7 background marks what a copy must leave alone: the reference changes just the block, so
  // a write outside it fails the comparison.
  const Dense src = RandomDense(4, 5, 3), dst0 = Dense(5, 4, -7.0);
  // Each row pairs a library call with a plain loop that states the same copy. The loop works on
  // separate source and destination objects, so it needs no care about overlap.
  struct Row {
    const char *why;
    std::function<void(TSdmatrix *, TSdmatrix *)> run;
    std::function<void(Dense &, const Dense &)> reference;
    int flag_after;  // -1: the destination's flag is left as it was
  } rows[] = {
      {"CopySubmatrix0 (1,2) 3x2 to top left", [](auto d, auto s) { CopySubmatrix0(d, s, 1, 2, 3, 2); },
       [](Dense &d, const Dense &s) {
         for (int i = 0; i < 3; ++i)
           for (int j = 0; j < 2; ++j) d(i, j) = s(1 + i, 2 + j);
       },
       M_GE},
      {"CopySubmatrix0 with no rows still sets the flag", [](auto d, auto s) { CopySubmatrix0(d, s, 0, 0, 0, 3); },
       [](Dense &, const Dense &) {}, M_GE},
      {"CopySubmatrix (2,1) <- (1,3) 2x2", [](auto d, auto s) { CopySubmatrix(d, 2, 1, s, 1, 3, 2, 2); },
       [](Dense &d, const Dense &s) {
         // The arguments name the destination with its corner, the source with its corner, then
         // the block size. Here s(1, 3) lands in d(2, 1) and the last element s(2, 4) in d(3, 2).
         for (int i = 0; i < 2; ++i)
           for (int j = 0; j < 2; ++j) d(2 + i, 1 + j) = s(1 + i, 3 + j);
       },
       M_GE},
      {"CopySubrowmatrix (3,0) <- (0,1) 2x4", [](auto d, auto s) { CopySubrowmatrix(d, 3, 0, s, 0, 1, 2, 4); },
       [](Dense &d, const Dense &s) {
         // The block touches the last column of the source and the last row of the destination,
         // where an offset wrong by one would run over the edge.
         for (int i = 0; i < 2; ++i)
           for (int j = 0; j < 4; ++j) d(3 + i, j) = s(i, 1 + j);
       },
       -1},
      {"CopySubmatrix2rowmatrix transposes a 3x4 block", [](auto d, auto s) { CopySubmatrix2rowmatrix(d, 1, 0, s, 1, 1, 3, 4); },
       [](Dense &d, const Dense &s) {
         // The size is given in source terms: 3x4 there fills 4x3 in the destination, so s(1, 4)
         // goes to d(4, 0).
         for (int i = 0; i < 3; ++i)
           for (int j = 0; j < 4; ++j) d(1 + j, i) = s(1 + i, 1 + j);
       },
       -1},
      {"CopySubrowmatrix2matrix transposes a 4x5 block", [](auto d, auto s) { CopySubrowmatrix2matrix(d, 0, 0, s, 0, 0, 4, 5); },
       [](Dense &d, const Dense &s) {
         for (int i = 0; i < 4; ++i)
           for (int j = 0; j < 5; ++j) d(j, i) = s(i, j);
       },
       -1},
  };
  for (const Row &r : rows) {
    // Starting from M_UT separates the two outcomes: a call either sets M_GE or visibly leaves
    // M_UT in place.
    Mat d = MakeMatrix(dst0, M_UT), s = MakeMatrix(src);
    Dense expected = dst0;
    r.reference(expected, src);
    r.run(d.get(), s.get());
    ExpectDenseEq(expected, d.get(), r.why);
    EXPECT_EQ(r.flag_after == -1 ? M_UT : r.flag_after, d->flag) << r.why;
  }
}

// Source and destination in one matrix with overlapping blocks: every element is read
// before it is overwritten.
TEST(MathlibSums, BlockCopiesWithinOneMatrix) {
  const Dense x = Rows(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  // In the first row column 1 is both source and target. A plain left-to-right copy would
  // overwrite it with 1, 4, 7 and then copy that on, giving 1, 1, 1 on top instead of 1, 1, 2.
  struct Row {
    const char *why;
    std::function<void(TSdmatrix *)> run;
    Dense expected;
  } rows[] = {
      {"shift two columns right", [](auto m) { CopySubmatrix(m, 0, 1, m, 0, 0, 3, 2); }, Rows(3, 3, {1, 1, 2, 4, 4, 5, 7, 7, 8})},
      {"shift two rows down by rows", [](auto m) { CopySubrowmatrix(m, 1, 0, m, 0, 0, 2, 3); }, Rows(3, 3, {1, 2, 3, 1, 2, 3, 4, 5, 6})},
      {"bottom-right block to the top left", [](auto m) { CopySubmatrix0(m, m, 1, 1, 2, 2); }, Rows(3, 3, {5, 6, 3, 8, 9, 6, 7, 8, 9})},
      {"transpose in place", [](auto m) { CopySubmatrix2rowmatrix(m, 0, 0, m, 0, 0, 3, 3); }, NaiveTranspose(Rows(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}))},
      {"transpose by rows in place", [](auto m) { CopySubrowmatrix2matrix(m, 0, 0, m, 0, 0, 3, 3); }, NaiveTranspose(Rows(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}))},
  };
  for (const Row &r : rows) {
    Mat m = MakeMatrix(x);
    r.run(m.get());
    ExpectDenseEq(r.expected, m.get(), r.why);
  }
}

TEST(MathlibSums, VectorBlockCopies) {
  const Dense src = Rows(3, 2, {1, 4, 2, 5, 3, 6});  // column-major storage 1..6
  auto fresh = [] { return MakeVector({0, 0, 0, 0, 0}, 0); };
  {
    Vec x = fresh();
    Mat s = MakeMatrix(src);
    // The run follows storage order and ignores column ends: it starts at offset 2 + 0 * 3 = 2 and
    // takes 3 and 4.
    CopySubmatrix2vector(x.get(), 1, s.get(), 2, 0, 2);  // (2,0) then (0,1)
    EXPECT_EQ((std::vector<double>{0, 3, 4, 0, 0}), ToStd(x.get()));
    EXPECT_EQ(V_SET, x->flag);
  }
  {
    Vec x = fresh();
    Mat s = MakeMatrix(src);
    // This form walks along row 1, so it picks 2 and 5, which lie three storage positions apart.
    CopySubmatrix2vector_row(x.get(), 3, s.get(), 1, 0, 2);
    EXPECT_EQ((std::vector<double>{0, 0, 0, 2, 5}), ToStd(x.get()));
  }
  {
    Vec x = fresh();
    Mat s = MakeMatrix(src);
    // A 2x2 block is unrolled column by column: 2, 3 from column 0, then 5, 6 from column 1.
    CopySubmatrix2vector_sub(x.get(), 0, s.get(), 1, 0, 2, 2);
    EXPECT_EQ((std::vector<double>{2, 3, 5, 6, 0}), ToStd(x.get()));
  }
  {
    IVec x = MakeIntVector({0, 0, 0}, 0);
    TSimatrix *im = CreateConstantMatrix_int(2, 2, 0);
    for (int k = 0; k < 4; ++k) im->M[k] = 10 + k;
    im->flag = 0;  // not tested
    // Offset 1 and length 3 cross from the first column into the second, giving 11, 12, 13.
    CopySubmatrix2vector_int(x.get(), 0, im, 1, 0, 3);
    EXPECT_EQ((std::vector<int>{11, 12, 13}), std::vector<int>(x->v, x->v + 3));
    DestroyMatrix_int(im);
  }
  {
    Vec a = MakeVector({1, 2, 3, 4}), b = MakeVector({9, 9, 9}, 0);
    // Elements 2 and 3 of a go to positions 1 and 2 of b. The 9 in front stays, and the flag of
    // the whole vector becomes V_SET although only part of it was written.
    CopySubvector(b.get(), 1, a.get(), 2, 2);
    EXPECT_EQ((std::vector<double>{9, 3, 4}), ToStd(b.get()));
    EXPECT_EQ(V_SET, b->flag);
    IVec ia = MakeIntVector({1, 2, 3}), ib = MakeIntVector({0, 0}, 0);
    CopySubvector_int(ib.get(), 0, ia.get(), 1, 2);
    EXPECT_EQ(2, ib->v[0]);
    EXPECT_EQ(3, ib->v[1]);
  }
  const Vec v = MakeVector({1, 2, 3, 4, 5});
  // The last two rows differ in how they fill: the block form puts 2, 3 in column 1 and 4, 5 in
  // column 2, while the unrolled form starts at storage offset 2 and runs on into column 1.
  struct Row {
    const char *why;
    std::function<void(TSdmatrix *)> run;
    Dense expected;
  } rows[] = {
      {"into column 1 from row 1", [&](auto m) { CopySubvector2matrix(m, 1, 1, v.get(), 3, 2); },
       Rows(3, 3, {0, 0, 0, 0, 4, 0, 0, 5, 0})},
      {"into row 2 from column 0", [&](auto m) { CopySubvector2rowmatrix(m, 2, 0, v.get(), 0, 3); },
       Rows(3, 3, {0, 0, 0, 0, 0, 0, 1, 2, 3})},
      {"2x2 block, first two into its first column", [&](auto m) { CopySubvector2matrix_sub(m, 0, 1, 2, 2, v.get(), 1); },
       Rows(3, 3, {0, 2, 4, 0, 3, 5, 0, 0, 0})},
      {"unrolled from (2,0) into the next column", [&](auto m) { CopySubvector2matrix_unr(m, 2, 0, v.get(), 0, 3); },
       Rows(3, 3, {0, 2, 0, 0, 3, 0, 1, 0, 0})},
  };
  for (const Row &r : rows) {
    Mat m = MakeMatrix(Dense(3, 3), 0);
    r.run(m.get());
    ExpectDenseEq(r.expected, m.get(), r.why);
    EXPECT_EQ(M_GE, m->flag) << r.why;
  }
}

// TransposeSquare with separate storage: the first rule that A's flag meets.
TEST(MathlibSums, TransposeSquareSeparateStorageFlagTable) {
  const Dense a = Rows(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  const double o = -1;  // B's untouched value
  // M_GE is tested before the other bits, so the full matrix is transposed and a lone triangle bit
  // is just swapped. Without M_GE one triangle is read: for M_SU, 2 goes to (1, 0) while (0, 1)
  // keeps -1. Flag 0 meets no rule, and B keeps even its 123.
  struct Row {
    int a_flag;
    Dense expected;
    int b_flag;
  } rows[] = {
      {M_GE, NaiveTranspose(a), M_GE},
      {M_GE | M_UT, NaiveTranspose(a), M_GE | M_LT},
      {M_GE | M_LT, NaiveTranspose(a), M_GE | M_UT},
      {M_GE | M_UT | M_LT, NaiveTranspose(a), M_GE},
      {M_SU, Rows(3, 3, {1, o, o, 2, 5, o, 3, 6, 9}), M_SL},
      {M_SL, Rows(3, 3, {1, 4, 7, o, 5, 8, o, o, 9}), M_SU},
      {M_UT, Rows(3, 3, {1, o, o, 2, 5, o, 3, 6, 9}), M_LT},
      {M_LT, Rows(3, 3, {1, 4, 7, o, 5, 8, o, o, 9}), M_UT},
      {0, Dense(3, 3, o), 123},
  };
  for (const Row &r : rows) {
    Mat A = MakeMatrix(a, r.a_flag), B = MakeMatrix(Dense(3, 3, o), 123);
    TransposeSquare(B.get(), A.get());
    ExpectDenseEq(r.expected, B.get(), "A flag " + std::to_string(r.a_flag));
    EXPECT_EQ(r.b_flag, B->flag) << "A flag " << r.a_flag;
    // With separate storage a symmetric A is not completed, in contrast to the sums.
    ExpectDenseEq(a, A.get(), "A unchanged");
  }
}

TEST(MathlibSums, TransposeSquareInPlaceFlagTable) {
  const Dense a = Rows(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  // M_GE with M_UT moves the triangle and zeroes where it was. M_UT alone mirrors it and leaves
  // the old half, so the elements equal those of the M_SU row; only the flag, M_LT against 7, says
  // which half counts.
  struct Row {
    int flag;
    Dense expected;
    int new_flag;
  } rows[] = {
      {M_GE | M_UT, Rows(3, 3, {1, 0, 0, 2, 5, 0, 3, 6, 9}), M_GE | M_LT},
      {M_GE | M_LT, Rows(3, 3, {1, 4, 7, 0, 5, 8, 0, 0, 9}), M_GE | M_UT},
      {M_GE, NaiveTranspose(a), M_GE},
      {M_SU, Rows(3, 3, {1, 2, 3, 2, 5, 6, 3, 6, 9}), 7},
      {M_SL, Rows(3, 3, {1, 4, 7, 4, 5, 8, 7, 8, 9}), 7},
      {M_UT, Rows(3, 3, {1, 2, 3, 2, 5, 6, 3, 6, 9}), M_LT},
      {M_LT, Rows(3, 3, {1, 4, 7, 4, 5, 8, 7, 8, 9}), M_UT},
  };
  for (const Row &r : rows) {
    Mat A = MakeMatrix(a, r.flag);
    TransposeSquare(A.get(), A.get());
    ExpectDenseEq(r.expected, A.get(), "in place, flag " + std::to_string(r.flag));
    EXPECT_EQ(r.new_flag, A->flag) << r.flag;
  }
  // The 2x2 of the edge cases: flag 9 moves its upper element below and zeroes it.
  Mat two = MakeMatrix(Rows(2, 2, {1, 2, 0, 3}), 9);
  TransposeSquare(two.get(), two.get());
  ExpectDenseEq(Rows(2, 2, {1, 0, 2, 3}), two.get(), "2x2 flag 9");
  EXPECT_EQ(17, two->flag);
}

TEST(MathlibSums, RegularTransposes) {
  const Dense a = RandomDense(2, 3, 11);
  Mat A = MakeMatrix(a, M_GE);
  // A null B asks for a new matrix, which the caller must destroy. A given B is filled and
  // returned, so nothing further is to be released.
  TSdmatrix *B = hx_TransposeRegular(nullptr, A.get());
  ExpectDenseEq(NaiveTranspose(a), B, "created by hx_TransposeRegular");
  EXPECT_EQ(M_GE, B->flag);
  Mat given = MakeMatrix(Dense(3, 2), 0);
  EXPECT_EQ(given.get(), hx_TransposeRegular(given.get(), A.get()));
  ExpectDenseEq(NaiveTranspose(a), given.get(), "given B");
  DestroyMatrix_lf(B);
  // Shared storage: a 3x2 header over A's own elements receives A' correctly.
  Mat wide = MakeMatrix(a, M_GE);
  // The alias is a stack header that owns nothing and must not be destroyed. Copying element by
  // element would lose data: a(1, 0) at position 1 belongs at position 3, where a(1, 1) still
  // waits to be read.
  TSdmatrix alias{wide->M, 3, 2, 0};
  TransposeRegular(&alias, wide.get());
  ExpectDenseEq(NaiveTranspose(a), &alias, "B sharing A's storage");
  Mat sq = MakeMatrix(Rows(2, 2, {1, 2, 3, 4}), M_GE | M_UT);
  // TransposeRegular takes no notice of the triangle bit: the 3 below the diagonal is moved up as
  // real data and the flag ends as plain M_GE, where TransposeSquare would zero and swap.
  TransposeRegular(sq.get(), sq.get());
  ExpectDenseEq(Rows(2, 2, {1, 3, 2, 4}), sq.get(), "B the same record as A");
  EXPECT_EQ(M_GE, sq->flag);
}

TEST(MathlibSums, Reductions) {
  Vec v = MakeVector({3, 1, 2});
  EXPECT_EQ(6.0, SumVector(v.get()));
  EXPECT_EQ(1.0, MinVector(v.get()));
  EXPECT_EQ(3.0, MaxVector(v.get()));
  Vec neg = MakeVector({-1, -5, 4, -5});
  EXPECT_EQ(-5.0, MinVector(neg.get()));
  EXPECT_EQ(4.0, MaxVector(neg.get()));
  // A single negative element catches a maximum that starts from 0 rather than from the first
  // element.
  IVec one = MakeIntVector({-4});
  EXPECT_EQ(-4, MaxVector_int(one.get()));
  IVec many = MakeIntVector({2, 9, -1, 9});
  EXPECT_EQ(9, MaxVector_int(many.get()));

  Mat X = MakeMatrix(Rows(2, 2, {1, 2, 3, 4}));
  Vec s = MakeVector({0, 0}, 0);
  // 'r' sums over the rows, one total per column: 1 + 3 and 2 + 4. 'c' sums over the columns, and
  // its 3 and 7 also show that the old totals are overwritten, not added to.
  SumMatrix(s.get(), X.get(), 'r');
  EXPECT_EQ((std::vector<double>{4, 6}), ToStd(s.get()));
  EXPECT_EQ(V_SET, s->flag);
  SumMatrix(s.get(), X.get(), 'c');
  EXPECT_EQ((std::vector<double>{3, 7}), ToStd(s.get()));

  Vec logs = MakeVector({1, std::exp(1.0)});
  EXPECT_DOUBLE_EQ(1.0, sumoflogvector(logs.get()));
  // The logarithms follow IEEE rules without a refusal: log 0 is minus infinity and swallows the
  // finite terms, and the log of a negative number is a NaN that survives the sum.
  Vec zero = MakeVector({2, 0});
  EXPECT_EQ(-std::numeric_limits<double>::infinity(), sumoflogvector(zero.get()));
  Vec negative = MakeVector({-1, 1});
  EXPECT_TRUE(std::isnan(sumoflogvector(negative.get())));
}

TEST(MathlibSums, Diagonals) {
  Mat tall = MakeMatrix(Rows(3, 2, {1, 2, 3, 4, 5, 6}), 0);
  Vec d = MakeVector({0, 0}, 0);
  // The diagonal has min(rows, columns) elements, so d needs length 2 for both the 3x2 and the 2x3
  // matrix. The source's flag 0 is accepted.
  diagdv(d.get(), tall.get());
  EXPECT_EQ((std::vector<double>{1, 4}), ToStd(d.get()));
  EXPECT_EQ(V_SET, d->flag);
  Mat wide = MakeMatrix(Rows(2, 3, {1, 2, 3, 4, 5, 6}));
  diagdv(d.get(), wide.get());
  EXPECT_EQ((std::vector<double>{1, 5}), ToStd(d.get()));

  Vec x = MakeVector({1, 2});
  TSdmatrix *D = hx_DiagMatrix(nullptr, x.get());
  ExpectDenseEq(Rows(2, 2, {1, 0, 0, 2}), D, "created");
  EXPECT_EQ(25, D->flag);
  DestroyMatrix_lf(D);
  // A given matrix keeps its off-diagonal 8 and 7 and its flag, so a caller who wants zeros there
  // has to clear it first; only a matrix created by the call comes with them.
  Mat given = MakeMatrix(Rows(2, 2, {9, 8, 7, 6}), 31);
  EXPECT_EQ(given.get(), hx_DiagMatrix(given.get(), x.get()));
  ExpectDenseEq(Rows(2, 2, {1, 8, 7, 2}), given.get(), "given: only the diagonal written");
  EXPECT_EQ(31, given->flag);
}

}  // namespace
