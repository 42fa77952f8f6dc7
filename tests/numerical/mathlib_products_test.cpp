// Products, rank updates, triangular products and solves, and vector arithmetic against
// naive loops over the dense reference; outputs that share an input's storage.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "numerical/mathlib.h"
#include "support/toolkit_containers.h"

namespace {

// Fills outputs that a call with beta 0 must overwrite without reading. NaN survives
// multiplication by 0, so a routine that formed 0*x would leave NaN behind and fail the
// comparison.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// Absolute bound, not relative. It suits inputs of ordinary size, and a leaked 1e6 garbage entry
// overshoots it by many orders of magnitude.
const double kTol = 1e-12;

Dense Scaled(const Dense &x, double s) {
  Dense y = x;
  for (double &v : y.a) v *= s;
  return y;
}
// Adds element by element through the flat storage. The loop runs over x's size and checks no
// shape, so y must have the same dimensions as x.
Dense Plus(const Dense &x, const Dense &y) {
  Dense z = x;
  for (size_t k = 0; k < z.a.size(); ++k) z.a[k] += y.a[k];
  return z;
}
// alpha*P + beta*C with beta 0 leaving C out (C may hold NaN).
Dense Affine(double alpha, const Dense &p, double beta, const Dense &c) {
  // The branch is needed because 0*NaN is NaN: scaling a NaN-filled C by 0 and adding it would
  // spoil the expected value as well as the computed one.
  return beta == 0.0 ? Scaled(p, alpha) : Plus(Scaled(p, alpha), Scaled(c, beta));
}
// The ASSERT lines return from this helper only, so a shape mismatch skips the element comparison
// while the calling test carries on with its next case.
void ExpectNear(const Dense &e, const Dense &g, const std::string &why) {
  ASSERT_EQ(e.rows, g.rows) << why;
  ASSERT_EQ(e.cols, g.cols) << why;
  EXPECT_LT(MaxAbsDifference(e, g), kTol) << why;
}
// Upper triangle kept, garbage below: the storage of an M_SU matrix.
Dense GarbageBelow(const Dense &s) {
  // The value grows with the row, so in a 3x3 matrix entry (2,0) becomes 1000002. A routine that
  // reads the unset half gives a result off by about a million instead of one that is nearly
  // right.
  Dense g = s;
  for (int j = 0; j < s.cols; ++j)
    for (int i = j + 1; i < s.rows; ++i) g(i, j) = 1e6 + i;
  return g;
}
// Mirror of GarbageBelow for M_SL storage. The sign is negative and the size follows the column,
// so entry (0,2) becomes -1000002 and a leak from above can be told from one below.
Dense GarbageAbove(const Dense &s) {
  Dense g = s;
  for (int j = 0; j < s.cols; ++j)
    for (int i = 0; i < j; ++i) g(i, j) = -1e6 - j;
  return g;
}
// Builds the matrix that a triangular routine should act as if it had. Entries in the other half
// are not assigned and keep what the Dense constructor gave them. With unit set, the diagonal of s
// is ignored and 1 takes its place, as in BLAS with a unit diagonal.
Dense Triangle(const Dense &s, bool upper, bool unit) {
  Dense t(s.rows, s.cols);
  for (int j = 0; j < s.cols; ++j)
    for (int i = 0; i < s.rows; ++i)
      if (i == j) t(i, j) = unit ? 1.0 : s(i, j);
      else if (upper ? i < j : i > j) t(i, j) = s(i, j);
  return t;
}

// Every rule of MatrixTimesMatrix, with several (alpha, beta): op1(A)*op2(B) by naive loops.
TEST(MathlibProducts, MatrixTimesMatrixRulesAgainstNaiveProduct) {
  // The letters and the transposes really computed are kept apart because they can differ. With
  // 'N','N' and two 2x3 inputs, A*B does not conform (3 columns against 2 rows), so the expected
  // result is the 2x2 product A*B'. The same shapes under 'T','N' do conform and give the 3x3
  // A'*B.
  struct Rule {
    const char *why;
    char tn1, tn2;
    int mA, nA, mB, nB;
    bool ta, tb;  // which transposes the rule computes
  } rules[] = {
      {"rule 1: A*B", 'N', 'n', 2, 3, 3, 4, false, false},
      {"rule 2: A'*B", 't', 'N', 3, 2, 3, 4, true, false},
      {"rule 3: A'*B'", 'T', 'T', 3, 2, 4, 3, true, true},
      {"rule 4: A*B' by letters", 'N', 'T', 2, 3, 4, 3, false, true},
      {"rule 4 as the fallback of N,N with 2x3 and 2x3", 'N', 'N', 2, 3, 2, 3, false, true},
      {"rule 4 for letters outside N/T", 'x', 'y', 3, 3, 2, 3, false, true},
      {"rule 2: T,N with 2x3 and 2x3 gives the 3x3 A'*B", 'T', 'N', 2, 3, 2, 3, true, false},
  };
  // Beta 0 and 1 are tried beside general values, since a routine may treat them as separate
  // cases: 0 must not read C, and 1 adds it unscaled.
  const double pairs[][2] = {{1, 0}, {2.5, 0}, {1, 1}, {-0.5, 1}, {0.75, -2}, {1, 0.5}};
  for (const Rule &r : rules)
    for (const auto &ab : pairs) {
      const Dense a = RandomDense(r.mA, r.nA, 1), b = RandomDense(r.mB, r.nB, 2);
      const Dense pa = r.ta ? NaiveTranspose(a) : a, pb = r.tb ? NaiveTranspose(b) : b;
      const Dense product = NaiveProduct(pa, pb);
      // For beta 0 the output starts as NaN with flag 0, so the call must neither read C nor
      // demand that it was given values. For any other beta, C holds real numbers and M_GE,
      // because its old contents enter the sum.
      const Dense c0 = ab[1] == 0.0 ? Dense(product.rows, product.cols, kNaN) : RandomDense(product.rows, product.cols, 3);
      Mat A = MakeMatrix(a), B = MakeMatrix(b), C = MakeMatrix(c0, ab[1] == 0.0 ? 0 : M_GE);
      MatrixTimesMatrix(C.get(), A.get(), B.get(), ab[0], ab[1], r.tn1, r.tn2);
      ExpectNear(Affine(ab[0], product, ab[1], c0), ToDense(C.get()),
                 std::string(r.why) + " alpha " + std::to_string(ab[0]) + " beta " + std::to_string(ab[1]));
      EXPECT_EQ(M_GE, C->flag);
    }
}

// Completing a symmetric input changes the caller's matrix: the missing triangle is written in
// place and the flag gains the other bits. The order of calls matters in this test, as a completed
// matrix no longer holds garbage to detect.
TEST(MathlibProducts, SymmetricInputsWithGarbageInTheOtherTriangle) {
  const Dense s = SpdDense(3, 5), b = RandomDense(3, 2, 6);
  Mat S = MakeMatrix(GarbageBelow(s), M_SU), B = MakeMatrix(b), C = MakeMatrix(Dense(3, 2), 0);
  MatrixTimesMatrix(C.get(), S.get(), B.get(), 1.0, 0.0, 'N', 'N');
  ExpectNear(NaiveProduct(s, b), ToDense(C.get()), "M_SU times general");
  EXPECT_EQ(M_GE | M_SU | M_SL, S->flag);
  ExpectNear(s, ToDense(S.get()), "lower triangle filled in the caller's matrix");

  // A symmetric matrix equals its transpose, so 'T' must give the same product as 'N'. The
  // expected value therefore uses s itself, scaled by 2.
  Mat L = MakeMatrix(GarbageAbove(s), M_SL), x = MakeMatrix(Dense(3, 2), 0);
  Mat B2 = MakeMatrix(b);
  MatrixTimesMatrix(x.get(), L.get(), B2.get(), 2.0, 0.0, 'T', 'N');
  ExpectNear(Scaled(NaiveProduct(s, b), 2.0), ToDense(x.get()), "M_SL transposed");

  // Matrix-vector products read the full completed matrix; dsymv only the stored triangle.
  const std::vector<double> v = {0.5, -1, 2};
  for (int flag : {M_SU, M_SL}) {
    Mat A = MakeMatrix(flag == M_SU ? GarbageBelow(s) : GarbageAbove(s), flag);
    Vec bv = MakeVector(v), xv = MakeVector({1, 1, 1});
    SymmatrixTimesVector(xv.get(), A.get(), bv.get(), 2.0, -1.0);
    Dense expected = Plus(Scaled(NaiveProduct(s, Column(v)), 2.0), Scaled(Column({1, 1, 1}), -1.0));
    ExpectNear(expected, Column(ToStd(xv.get())), "SymmatrixTimesVector flag " + std::to_string(flag));
    // The flag must still name one triangle here, because the MatrixTimesVector call below uses
    // the same A. Its garbage half has to be intact for that call to prove that it completes the
    // matrix before reading it.
    EXPECT_EQ(flag, A->flag) << "dsymv leaves A alone";
    Vec mv = MakeVector({0, 0, 0}, 0);
    MatrixTimesVector(mv.get(), A.get(), bv.get(), 1.0, 0.0, 'N');
    ExpectNear(NaiveProduct(s, Column(v)), Column(ToStd(mv.get())), "MatrixTimesVector completes");
    EXPECT_EQ(7, A->flag);
  }
}

// An output updated with beta != 0 and stored in one triangle is completed before dgemm
// reads it: the unset triangle's 1e6 never reaches the result.
TEST(MathlibProducts, MatrixTimesMatrixCompletesATriangleStoredOutput) {
  const Dense c = Rows(2, 2, {1, 2, 2, 3}), a = RandomDense(2, 3, 7), b = RandomDense(3, 2, 8);
  for (int flag : {M_SU, M_SL}) {
    Mat A = MakeMatrix(a), B = MakeMatrix(b);
    // For M_SU the entry (1,0) holds 1000001 instead of 2. With beta 1 it would be added straight
    // into the result if C were not completed first.
    Mat C = MakeMatrix(flag == M_SU ? GarbageBelow(c) : GarbageAbove(c), flag);
    MatrixTimesMatrix(C.get(), A.get(), B.get(), 1.0, 1.0, 'N', 'N');
    ExpectNear(Plus(NaiveProduct(a, b), c), ToDense(C.get()), "C = A*B + C flag " + std::to_string(flag));
    // The symmetric bits must be dropped: A*B is not symmetric in general, so neither is its sum
    // with the symmetric C.
    EXPECT_EQ(M_GE, C->flag);
  }
}

TEST(MathlibProducts, MatrixVectorProductsAndTheirFallbacks) {
  const Dense a = RandomDense(3, 2, 9);
  // A is 3x2, so the lengths decide which product is possible: b of 2 with x of 3 fits A*b, and b
  // of 3 with x of 2 fits A'*b. Where the letter asks for the one that does not fit, the row
  // expects the other. Since b'*A is the transpose of A'*b, transpose is true for
  // VectorTimesMatrix with 'N'.
  struct Row {
    const char *why;
    bool vector_times;  // VectorTimesMatrix, else MatrixTimesVector
    char tn;
    int blen, xlen;
    bool transpose;  // x = op(A) b with op the transpose
  } rows[] = {
      {"A*b", false, 'N', 2, 3, false},
      {"A'*b", false, 'T', 3, 2, true},
      {"'T' whose sizes fit only A*b falls back to A*b", false, 'T', 2, 3, false},
      {"b'*A", true, 'N', 3, 2, true},
      {"b'*A'", true, 't', 2, 3, false},
      {"'T' that does not fit falls back to b'*A", true, 'T', 3, 2, true},
  };
  for (const Row &r : rows)
    for (double beta : {0.0, 1.0, -0.5}) {
      const Dense b = RandomDense(r.blen, 1, 4), x0 = RandomDense(r.xlen, 1, 5);
      Mat A = MakeMatrix(a);
      // The flag is 0 for the nonzero betas too, so these routines are expected to accept an x
      // marked as unset and still add its values. The V_SET check below then shows that the call
      // sets the flag itself.
      Vec bv = MakeVector(b.a), xv = MakeVector(beta == 0.0 ? std::vector<double>(r.xlen, kNaN) : x0.a, 0);
      if (r.vector_times)
        VectorTimesMatrix(xv.get(), bv.get(), A.get(), 1.5, beta, r.tn);
      else
        MatrixTimesVector(xv.get(), A.get(), bv.get(), 1.5, beta, r.tn);
      const Dense product = NaiveProduct(r.transpose ? NaiveTranspose(a) : a, b);
      ExpectNear(Affine(1.5, product, beta, x0), Column(ToStd(xv.get())), r.why);
      EXPECT_EQ(V_SET, xv->flag);
    }
}

// Triangular products and solves in all eight forms (upper/lower, N/T, unit/non-unit).
TEST(MathlibProducts, TriangularProductsAndSolvesInAllEightForms) {
  // Adding 3 to the diagonal works against small pivots, as the non-unit solves divide by these
  // entries.
  const Dense raw = Plus(RandomDense(4, 4, 21), Scaled(IdentityDense(4), 3.0));
  const std::vector<double> b = {1, -2, 0.5, 3};
  for (bool upper : {true, false})
    for (char tn : {'N', 'T'})
      for (char un : {'N', 'U'}) {
        const std::string why = std::string(upper ? "upper" : "lower") + " " + tn + " " + un;
        const Dense t = Triangle(raw, upper, un == 'U');
        const Dense op = tn == 'T' ? NaiveTranspose(t) : t;
        // Storage: the triangle as stored with its real diagonal and garbage in the other half.
        Dense stored = raw;
        // The matrix holds all of raw, so the half outside the flagged triangle contains plausible
        // numbers, and for 'U' the stored diagonal is not 1. A routine that read either one would
        // differ from the product with t.
        Mat A = MakeMatrix(stored, upper ? M_UT : M_LT);
        Vec bv = MakeVector(b), xv = MakeVector({0, 0, 0, 0}, 0);
        TrimatrixTimesVector(xv.get(), A.get(), bv.get(), tn, un);
        ExpectNear(NaiveProduct(op, Column(b)), Column(ToStd(xv.get())), "TrimatrixTimesVector " + why);
        // Solve op(T) x = b and check op(T) x against b.
        Vec sx = MakeVector({0, 0, 0, 0}, 0);
        // The solution is checked by multiplying it back: op(T)*x must return b, which needs no
        // second solver as reference. The call takes the same bv as the product above, so bv must
        // have come through that call unchanged.
        SolveTriSysVector(sx.get(), A.get(), bv.get(), tn, un);
        ExpectNear(Column(b), NaiveProduct(op, Column(ToStd(sx.get()))), "SolveTriSysVector " + why);
        EXPECT_EQ(V_SET, sx->flag);
        std::vector<double> raw_x(4);
        // The raw form has no flag to consult, so the letter 'U' or 'L' names the triangle
        // instead.
        SolveTriangularSystemVector(raw_x.data(), stored.a.data(), b.data(), 4, upper ? 'U' : 'L', tn, un);
        ExpectNear(Column(b), NaiveProduct(op, Column(raw_x)), "SolveTriangularSystemVector " + why);
        // In place: x and b the same record, the flag left as it was.
        Vec inplace = MakeVector(b, 7);
        // Each result element combines several elements of b, so overwriting them in the wrong
        // order would spoil later ones. The odd flag 7 shows that the in-place path does not set
        // V_SET as the separate path does.
        TrimatrixTimesVector(inplace.get(), A.get(), inplace.get(), tn, un);
        ExpectNear(NaiveProduct(op, Column(b)), Column(ToStd(inplace.get())), "in place " + why);
        EXPECT_EQ(7, inplace->flag);
      }
}

// The routines write a single triangle and record which one in the flag. Comparing the whole
// matrix would therefore be wrong; the loops pick out the entries that ul or the flag makes valid.
TEST(MathlibProducts, RankUpdatesWriteOneTriangle) {
  const std::vector<double> a = {1, -2, 3};
  const Dense aa = NaiveProduct(Column(a), NaiveTranspose(Column(a)));
  for (char ul : {'U', 'l'})
    for (double beta : {0.0, 1.0, 0.5}) {
      const Dense c0 = SpdDense(3, 8);
      Mat C = MakeMatrix(beta == 0.0 ? Dense(3, 3, kNaN) : c0);
      Vec av = MakeVector(a);
      VectorTimesSelf(C.get(), av.get(), 2.0, beta, ul);
      const Dense full = Affine(2.0, aa, beta, c0);
      const bool upper = ul == 'U';
      for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
          const double got = C->M[i + 3 * j];
          // For 'U' the entries with i <= j are compared: with beta 0, entry (0,2) must be 2*1*3 =
          // 6. The opposite half is checked only for beta 0, where a surviving NaN proves that
          // nothing was written there.
          if (upper ? i <= j : i >= j) {
            EXPECT_NEAR(full(i, j), got, kTol) << ul << beta;
          } else if (beta == 0.0) {
            EXPECT_TRUE(std::isnan(got)) << "other triangle untouched";
          }
        }
      EXPECT_EQ(upper ? M_SU : M_SL, C->flag);
    }
  // MatrixTimesSelf: C = alpha*A*A' + beta*C, or A'*A with 'T'.
  const Dense a23 = RandomDense(2, 3, 12);
  for (char tn : {'N', 'T'}) {
    const Dense p = tn == 'T' ? NaiveProduct(NaiveTranspose(a23), a23) : NaiveProduct(a23, NaiveTranspose(a23));
    // C starts as a general matrix, not a symmetric one. That does no harm because only its upper
    // triangle is updated and compared. Its size follows the letter: the 2x3 input gives 2x2 for
    // 'N' and 3x3 for 'T'.
    const Dense c0 = RandomDense(p.rows, p.rows, 13);
    Mat A = MakeMatrix(a23), C = MakeMatrix(c0, 0);
    MatrixTimesSelf(C.get(), 'U', A.get(), tn, -1.0, 2.0);
    const Dense full = Affine(-1.0, p, 2.0, c0);
    for (int j = 0; j < p.rows; ++j)
      for (int i = 0; i <= j; ++i) EXPECT_NEAR(full(i, j), C->M[i + j * p.rows], kTol) << tn;
    EXPECT_EQ(M_SU, C->flag);
  }
  // Outer product C = alpha*a*b' + beta*C.
  const std::vector<double> b = {4, 5};
  for (double beta : {0.0, 1.0, 3.0}) {
    const Dense c0 = RandomDense(3, 2, 14);
    Mat C = MakeMatrix(beta == 0.0 ? Dense(3, 2, kNaN) : c0, beta == 0.0 ? 0 : M_GE);
    Vec av = MakeVector(a), bv = MakeVector(b);
    // With beta 0, entry (2,1) is 0.5*3*5 = 7.5. Other betas add the scaled old C to it, hence the
    // M_GE flag in those cases.
    VectorTimesVector(C.get(), av.get(), bv.get(), 0.5, beta);
    ExpectNear(Affine(0.5, NaiveProduct(Column(a), NaiveTranspose(Column(b))), beta, c0), ToDense(C.get()),
               "outer beta " + std::to_string(beta));
  }
}

// Outputs that share storage with an input of dgemm, dgemv, dsymv, dsyrk.
TEST(MathlibProducts, OutputsSharingAnInputAreComputedThroughACopy) {
  const Dense a = RandomDense(3, 3, 31), b = RandomDense(3, 3, 32);
  {
    Mat A = MakeMatrix(a), B = MakeMatrix(b);
    MatrixTimesMatrix(A.get(), A.get(), B.get(), 1.0, 0.0, 'N', 'N');
    ExpectNear(NaiveProduct(a, b), ToDense(A.get()), "C = A*B with C the record A");
  }
  {
    Mat A = MakeMatrix(a), B = MakeMatrix(b);
    // B plays two parts here, factor and old output. Both must be read as they were before the
    // call, or the added term or the product would use half-written numbers.
    MatrixTimesMatrix(B.get(), A.get(), B.get(), 2.0, 1.0, 'N', 'T');
    ExpectNear(Plus(Scaled(NaiveProduct(a, NaiveTranspose(b)), 2.0), b), ToDense(B.get()), "C = 2A*B' + C with C = B");
  }
  {
    Mat A = MakeMatrix(a);
    MatrixTimesMatrix(A.get(), A.get(), A.get(), 1.0, 0.0, 'T', 'N');
    ExpectNear(NaiveProduct(NaiveTranspose(a), a), ToDense(A.get()), "C = A'*A all one record");
  }
  {
    // x sharing b's storage in dgemv and dsymv.
    const std::vector<double> v = {1, 2, 3};
    Mat A = MakeMatrix(a);
    Vec x = MakeVector(v);
    MatrixTimesVector(x.get(), A.get(), x.get(), 1.0, 0.0, 'N');
    ExpectNear(NaiveProduct(a, Column(v)), Column(ToStd(x.get())), "x = A*x");
    const Dense s = SpdDense(3, 33);
    Mat S = MakeMatrix(s, M_SU);
    Vec y = MakeVector(v);
    SymmatrixTimesVector(y.get(), S.get(), y.get(), 1.0, 1.0);
    ExpectNear(Plus(NaiveProduct(s, Column(v)), Column(v)), Column(ToStd(y.get())), "y = S*y + y");
    std::vector<double> raw = v;
    // s is passed whole and is symmetric, so 'L' reads correct values. The sharing of raw between
    // input and output is the only thing under test.
    SymmetricMatrixTimesVector(raw.data(), 2.0, s.a.data(), raw.data(), 0.0, 3, 'L');
    ExpectNear(Scaled(NaiveProduct(s, Column(v)), 2.0), Column(raw), "raw dsymv in place");
  }
  {
    // dsyrk with C the same record as A.
    Mat A = MakeMatrix(a);
    // Only the lower triangle of A is compared, since the other half is not part of a result
    // written with 'L'.
    MatrixTimesSelf(A.get(), 'L', A.get(), 'N', 1.0, 0.0);
    const Dense p = NaiveProduct(a, NaiveTranspose(a));
    for (int j = 0; j < 3; ++j)
      for (int i = j; i < 3; ++i) EXPECT_NEAR(p(i, j), A->M[i + 3 * j], kTol);
  }
}

TEST(MathlibProducts, MatrixSumsAndScaling) {
  const Dense x0 = RandomDense(2, 2, 41), a = RandomDense(2, 2, 42);
  {
    Mat X = MakeMatrix(x0), A = MakeMatrix(a);
    MatrixPlusMinusMatrixUpdate(X.get(), A.get(), -2.0);
    ExpectNear(Plus(x0, Scaled(a, -2.0)), ToDense(X.get()), "X + alpha A");
  }
  struct Row {
    double alpha, beta;
  } rows[] = {{3, 0}, {2, 1}, {1.5, 1.5}, {2, -0.25}};
  for (const Row &r : rows) {
    Mat X = MakeMatrix(x0), A = MakeMatrix(a, M_GE | M_UT);
    ScalarTimesMatrix(X.get(), r.alpha, A.get(), r.beta);
    ExpectNear(Affine(r.alpha, a, r.beta, x0), ToDense(X.get()), "alpha A + beta X");
    // With beta 0 the result is a multiple of A, so X takes over A's flag, M_UT included. Once X
    // is added in, the triangular shape cannot be promised and M_GE alone remains.
    EXPECT_EQ(r.beta == 0.0 ? (M_GE | M_UT) : M_GE, X->flag);
  }
  Mat X = MakeMatrix(x0);
  // Sharing is accepted for beta 1, where 2X + X is 3X. The refusals table shows the same sharing
  // with beta 2 ending the program.
  ScalarTimesMatrix(X.get(), 2.0, X.get(), 1.0);
  ExpectNear(Scaled(x0, 3.0), ToDense(X.get()), "ScalarTimesMatrix(X, 2, X, 1) is 3X");

  // Rows lists the entries by row while M is stored by column, so -4 sits at M[1] and 2 at M[2].
  // Despite the M_SU flag, each stored element is inverted where it stands: mirroring the upper
  // half would give 0.5 at M[1], not -0.25. The zero must yield infinity.
  Mat E = MakeMatrix(Rows(2, 2, {1, 2, -4, 0}), M_SU), Y = MakeMatrix(Dense(2, 2), 0);
  ElementwiseInverseofMatrix(Y.get(), E.get());
  EXPECT_EQ(-0.25, Y->M[1]);
  EXPECT_EQ(0.5, Y->M[2]);
  EXPECT_EQ(std::numeric_limits<double>::infinity(), Y->M[3]);
  EXPECT_EQ(M_GE, Y->flag);
}

TEST(MathlibProducts, VectorArithmetic) {
  const std::vector<double> a = {1, -2, 4}, b = {0.5, 3, -1};
  Vec A = MakeVector(a), B = MakeVector(b);
  Vec x34 = MakeVector({3, 4});
  EXPECT_EQ(25.0, VectorDotVector(x34.get(), x34.get()));
  EXPECT_EQ(0.5 - 6 - 4, VectorDotVector(A.get(), B.get()));
  // Reference value s*a + t*b. For rows that update x in place, the starting x0 is a or b, so that
  // vector's factor stands for the old x: "x + 3a" starts from b and expects combo(3, 1), that is
  // 3.5, -3, 11.
  auto combo = [&](double s, double t) {
    std::vector<double> r(3);
    for (int i = 0; i < 3; ++i) r[i] = s * a[i] + t * b[i];
    return r;
  };
  struct Row {
    const char *why;
    std::function<void(TSdvector *)> run;
    std::vector<double> x0, expected;
  } rows[] = {
      {"a + b", [&](auto x) { VectorPlusVector(x, A.get(), B.get()); }, {0, 0, 0}, combo(1, 1)},
      {"a - b", [&](auto x) { VectorMinusVector(x, A.get(), B.get()); }, {0, 0, 0}, combo(1, -1)},
      {"a - b by alpha -1", [&](auto x) { VectorPlusMinusVector(x, A.get(), B.get(), -1); }, {0, 0, 0}, combo(1, -1)},
      {"x + 2b", [&](auto x) { VectorPlusMinusVectorUpdate(x, B.get(), 2); }, a, combo(1, 2)},
      {"x + b", [&](auto x) { VectorPlusVectorUpdate(x, B.get()); }, a, combo(1, 1)},
      {"x + 3a", [&](auto x) { ScalarTimesVectorUpdate(x, 3, A.get()); }, b, combo(3, 1)},
      {"2a + 0 x", [&](auto x) { ScalarTimesVector(x, 2, A.get(), 0); }, {kNaN, kNaN, kNaN}, combo(2, 0)},
      {"2a + x", [&](auto x) { ScalarTimesVector(x, 2, A.get(), 1); }, b, combo(2, 1)},
      {"2a - 0.5x", [&](auto x) { ScalarTimesVector(x, 2, A.get(), -0.5); }, b, combo(2, -0.5)},
      {"a ./ b", [&](auto x) { VectorDotDivByVector(x, A.get(), B.get()); }, {0, 0, 0}, {2, -2.0 / 3, -4}},
      {"a ./ b again", [&](auto x) { ElementwiseVectorDivideVector(x, A.get(), B.get()); }, {0, 0, 0}, {2, -2.0 / 3, -4}},
  };
  for (const Row &r : rows) {
    Vec x = MakeVector(r.x0);
    r.run(x.get());
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(r.expected[i], x->v[i]) << r.why << " " << i;
  }
  for (double beta : {0.0, 1.0, 2.0})
    for (double alpha : {1.0, -3.0}) {
      Vec x = MakeVector(beta == 0.0 ? std::vector<double>{kNaN, kNaN, kNaN} : b, 0);
      VectorDotTimesVector(x.get(), A.get(), B.get(), alpha, beta);
      // x starts as b whenever beta is not 0. For alpha -3, beta 2 and i 1 this gives -3*(-2)*3 +
      // 2*3 = 24.
      for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(alpha * a[i] * b[i] + (beta == 0.0 ? 0 : beta * b[i]), x->v[i]);
      EXPECT_EQ(V_SET, x->flag);
    }
  // ScalarTimesVector with beta 0 in place keeps the flag.
  Vec s = MakeVector({1, 2}, 9);
  ScalarTimesVector(s.get(), -2, s.get(), 0);
  EXPECT_EQ((std::vector<double>{-2, -4}), ToStd(s.get()));
  EXPECT_EQ(9, s->flag);
}

// Computes a + alpha*b with x standing for one or both inputs. The first two cases expect the same
// 21, 42, 63 (1 + 2*10 = 21 and so on). If x were loaded with a before b was read, the case where
// x is b would give 1 + 2*1 = 3 instead.
TEST(MathlibProducts, VectorPlusMinusVectorUnderAnyAliasing) {
  const std::vector<double> a = {1, 2, 3}, b = {10, 20, 30};
  {
    Vec x = MakeVector(a), B = MakeVector(b);
    VectorPlusMinusVector(x.get(), x.get(), B.get(), 2);  // x is a
    EXPECT_EQ((std::vector<double>{21, 42, 63}), ToStd(x.get()));
  }
  {
    Vec A = MakeVector(a), x = MakeVector(b);
    VectorPlusMinusVector(x.get(), A.get(), x.get(), 2);  // x is b
    EXPECT_EQ((std::vector<double>{21, 42, 63}), ToStd(x.get()));
  }
  {
    Vec x = MakeVector(a);
    VectorPlusMinusVector(x.get(), x.get(), x.get(), -1);  // all three
    EXPECT_EQ((std::vector<double>{0, 0, 0}), ToStd(x.get()));
  }
  {
    Vec x = MakeVector(a);
    VectorPlusMinusVectorUpdate(x.get(), x.get(), 1);
    EXPECT_EQ((std::vector<double>{2, 4, 6}), ToStd(x.get()));
  }
}

TEST(MathlibProducts, ElementwiseFunctionsInPlaceAndSeparate) {
  // Chosen for the edges: 0 gives infinity for the inverse and minus infinity for the log, and -1
  // gives NaN for the square root and the log.
  const std::vector<double> v = {4, 0, -1};
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    const char *why;
    void (*run)(TSdvector *, TSdvector *);
    double (*f)(double);
  } rows[] = {
      {"inverse", ElementwiseInverseofVector, [](double x) { return 1.0 / x; }},
      {"sqrt", ElementwiseSqrtofVector, [](double x) { return std::sqrt(x); }},
      {"log", ElementwiseLogofVector, [](double x) { return std::log(x); }},
  };
  for (const Row &r : rows) {
    Vec x = MakeVector(v, 5), y = MakeVector({7, 7, 7}, 0);
    // The separate call has to come first, because the in-place call that follows overwrites x.
    r.run(y.get(), x.get());
    EXPECT_EQ(V_SET, y->flag) << r.why;
    r.run(x.get(), x.get());
    EXPECT_EQ(5, x->flag) << r.why << ": in place keeps the flag";
    for (int i = 0; i < 3; ++i) {
      const double e = r.f(v[i]);
      for (double got : {x->v[i], y->v[i]}) {
        // NaN compares unequal to itself, so it needs its own test. Infinities do compare equal
        // and go through the exact comparison.
        if (std::isnan(e))
          EXPECT_TRUE(std::isnan(got)) << r.why;
        else
          EXPECT_EQ(e, got) << r.why;
      }
    }
  }
  Vec z = MakeVector({0});
  ElementwiseLogofVector(z.get(), z.get());
  EXPECT_EQ(-inf, z->v[0]);
}

}  // namespace
