// LU, triangular solves, Cholesky, QR and SVD kernels: reconstructions, orthogonality and the
// hand-worked cases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "error/error.h"
#include "matrix/kernels.h"
#include "support/dense_reference.h"

namespace {

// Runs the factoring and solving kernels on small matrices and checks most results by multiplying
// the factors back together with the naive reference routines. A test matrix starts as a Dense,
// whose values lie column by column, goes through ToLayout into a flat buffer for the kernel, and
// comes back through FromLayout for checking. A layout flag of 1 means column-major and 0
// row-major, and the loops over mask take one flag from each bit so that the combinations are
// covered. bLU, the triangular solves and bCholesky write their result over an input buffer, so
// the tests build that buffer afresh before each call. Residuals are held to the absolute bound
// kTol, while structural zeros and untouched buffers are compared exactly.
const double kTol = 1e-12;

Dense Transposed(const Dense &x) { return NaiveTranspose(x); }

// Unit lower L (m by k) and upper U (k by n) from a packed LU factor.
void SplitLU(const Dense &F, Dense &L, Dense &U) {
  // The inner size k is the smaller dimension. A 5 by 3 factor splits into L of 5 by 3 and U of 3
  // by 3; a 3 by 5 one into L of 3 by 3 and U of 3 by 5.
  const int m = F.rows, n = F.cols, k = m < n ? m : n;
  L = Dense(m, k);
  U = Dense(k, n);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) {
      if (i > j && j < k) L(i, j) = F(i, j);
      // The ones on the diagonal of L are not stored in F, whose diagonal belongs to U, so they
      // are supplied here. Entries that no branch sets rely on Dense starting at zero.
      if (i == j) L(i, j) = 1.0;
      if (i <= j && i < k) U(i, j) = F(i, j);
    }
}

TEST(KernelsLU, ReconstructsPermutedProduct) {
  struct Shape { int m, n; };
  const Shape shapes[] = {{4, 4}, {5, 3}, {3, 5}, {1, 1}};
  for (const Shape &s : shapes) {
    const Dense A = RandomDense(s.m, s.n, 11);
    const int k = s.m < s.n ? s.m : s.n;
    for (int xt = 0; xt < 2; ++xt) {
      SCOPED_TRACE(testing::Message() << s.m << "x" << s.n << " xt " << xt);
      std::vector<double> x = ToLayout(A, xt);
      // There is one interchange per elimination step, hence k entries. The -1 fill makes an entry
      // that bLU failed to write break the range check below.
      std::vector<int> p(k, -1);
      EXPECT_EQ(bLU(p.data(), x.data(), s.m, s.n, xt), 0);
      for (int i = 0; i < k; ++i) {
        // Step i swaps row i with row p[i], and the rows above i are already final, so p[i] may
        // not be less than i. PermutationDense reads p as this list of swaps, not as a list of row
        // positions.
        EXPECT_GE(p[i], i);
        EXPECT_LT(p[i], s.m);
      }
      Dense L, U;
      SplitLU(FromLayout(x.data(), s.m, s.n, xt), L, U);
      const Dense P = PermutationDense(p.data(), s.m, k);
      // The swaps are undone on the left: A itself equals P times L times U.
      EXPECT_LT(MaxAbsDifference(NaiveProduct(P, NaiveProduct(L, U)), A), kTol);
    }
  }
}

TEST(KernelsLU, IllegalSizeIsSingular) {
  double x = 1.0;
  int p = 0;
  EXPECT_EQ(bLU(&p, &x, -1, 1, 1), ERR_SINGULAR);
  EXPECT_EQ(bLU(&p, &x, 1, -1, 0), ERR_SINGULAR);
  // A refused size must leave the matrix buffer as it was.
  EXPECT_EQ(x, 1.0);
}

TEST(KernelsLU, SingularMatrixIsStillFactored) {
  // The two rows are equal, so the tie keeps row 0 as pivot, the multiplier is 1 / 1 = 1 and U(1,
  // 1) = 1 - 1 * 1 = 0. bLU reports success all the same, so a caller that goes on to divide by
  // the diagonal of U has to look for the zero itself.
  std::vector<double> x = {1.0, 1.0, 1.0, 1.0};
  int p[2] = {-1, -1};
  EXPECT_EQ(bLU(p, x.data(), 2, 2, 1), 0);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 1);
  EXPECT_EQ(x[3], 0.0);  // U(1, 1)
  EXPECT_EQ(x[1], 1.0);  // L(1, 0)
}

// T*X = B in every combination of triangle and layouts; the other triangle holds garbage
// that must not be read.
TEST(KernelsTriangular, SolvesEveryLayout) {
  const int m = 4, n = 3;
  const Dense B = RandomDense(m, n, 12);
  for (int mask = 0; mask < 16; ++mask) {
    const int u = mask & 1, xt = (mask >> 1) & 1, bt = (mask >> 2) & 1, unit = (mask >> 3) & 1;
    SCOPED_TRACE(testing::Message() << "u " << u << " xt " << xt << " bt " << bt << " unit "
                                    << unit);
    // T is what the kernel gets, with traps in the places it must not read. The matrix named clean
    // holds just the triangle that counts and is used to check the answer.
    Dense T = RandomDense(m, m, 13), clean(m, m);
    for (int i = 0; i < m; ++i) {
      // For a unit solve the diagonal is taken as 1 without being read, so a NaN there would
      // spread into the result if it were used. Otherwise the diagonal is 2, 3, 4, 5, well away
      // from zero.
      T(i, i) = unit ? std::numeric_limits<double>::quiet_NaN() : 2.0 + i;
      for (int j = 0; j < m; ++j) {
        const bool inside = u ? j > i : j < i;
        if (inside) clean(i, j) = T(i, j);
        else if (i != j) T(i, j) = 1e300;
      }
      clean(i, i) = unit ? 1.0 : T(i, i);
    }
    std::vector<double> t = ToLayout(T, xt), b = ToLayout(B, bt);
    const int status = unit ? bSolveUnitTriangular(t.data(), b.data(), m, n, u, xt, bt)
                            : bSolveTriangular(t.data(), b.data(), m, n, u, xt, bt);
    EXPECT_EQ(status, 0);
    // The solution has replaced B in b, so multiplying it by the clean triangle must give B back.
    EXPECT_LT(MaxAbsDifference(NaiveProduct(clean, FromLayout(b.data(), m, n, bt)), B), kTol);
  }
}

TEST(KernelsTriangular, ZeroOrNanOnDiagonalLeavesRightSideUnchanged) {
  const int m = 3, n = 2;
  const double bad[] = {0.0, -0.0, std::numeric_limits<double>::quiet_NaN()};
  // The bad value visits each diagonal position for both triangles. With u = 1 substitution starts
  // at the last row, so a bad T(0, 0) would be met only after rows 2 and 1 of b had been
  // overwritten; the exact comparison of b below rules that out.
  for (double value : bad)
    for (int where = 0; where < m; ++where)
      for (int u = 0; u < 2; ++u) {
        Dense T = RandomDense(m, m, 14);
        for (int i = 0; i < m; ++i) T(i, i) = 1.0 + i;
        T(where, where) = value;
        const Dense B = RandomDense(m, n, 15);
        std::vector<double> b = B.a;
        EXPECT_EQ(bSolveTriangular(T.a.data(), b.data(), m, n, u, 1, 1), ERR_SINGULAR);
        EXPECT_EQ(b, B.a);
      }
}

// b_i = (b_i - sum_k T(i, k) b_k) / T(i, i) with the sum formed first: the terms 1e16 and
// -1e16 cancel exactly and x_0 = 1, where subtracting them one at a time loses the 1.
TEST(KernelsTriangular, ValueMinusTheWholeSum) {
  const int m = 3;
  for (int mask = 0; mask < 8; ++mask) {
    const int u = mask & 1, xt = (mask >> 1) & 1, unit = (mask >> 2) & 1;
    SCOPED_TRACE(testing::Message() << "u " << u << " xt " << xt << " unit " << unit);
    Dense T = IdentityDense(m);
    const int r = u ? 0 : 2;  // the row that holds the cancelling terms
    T(r, 1) = u ? 1e16 : -1e16;
    T(r, u ? 2 : 0) = u ? -1e16 : 1e16;
    std::vector<double> t = ToLayout(T, xt), b = {1.0, 1.0, 1.0};
    EXPECT_EQ(unit ? bSolveUnitTriangular(t.data(), b.data(), m, 1, u, xt, 1)
                   : bSolveTriangular(t.data(), b.data(), m, 1, u, xt, 1),
              0);
    // Exact equality is what separates the two orders of work. Doubles near 1e16 are 2 apart, so 1
    // - 1e16 rounds to -1e16 and adding 1e16 then leaves 0 in row r, not 1.
    EXPECT_EQ(b, (std::vector<double>{1.0, 1.0, 1.0}));
  }
}

// X = U'U for U = [[1, 0, 1e8, 1e8], [0, 1, 1e8, -1e8], [0, 0, 2, 1/2], [0, 0, 0, 2]]:
// U(2, 3) = (1 - (1e16 - 1e16)) / 2 = 1/2 once the sum is formed first (subtracting term by
// term gives 0). The lower factor runs the mirrored matrix.
TEST(KernelsCholesky, PivotsAreValueMinusTheWholeSum) {
  const int m = 4;
  Dense U(m, m);
  U(0, 0) = 1.0, U(0, 2) = 1e8, U(0, 3) = 1e8;
  U(1, 1) = 1.0, U(1, 2) = 1e8, U(1, 3) = -1e8;
  U(2, 2) = 2.0, U(2, 3) = 0.5;
  U(3, 3) = 2.0;
  Dense X(m, m);  // U'U with its exact entries; 2e16 + 4 is a double
  X(0, 0) = 1.0, X(0, 2) = 1e8, X(0, 3) = 1e8;
  X(1, 1) = 1.0, X(1, 2) = 1e8, X(1, 3) = -1e8;
  X(2, 2) = 2e16 + 4.0, X(2, 3) = 1.0;
  // While the last pivot is formed, 1e16 + 1e16 + 0.25 rounds to 2e16, which leaves sqrt(2e16 + 4
  // - 2e16) = 2 exactly.
  X(3, 3) = 2e16 + 4.0;
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < i; ++j) X(i, j) = X(j, i);
  // Reversing the order of both rows and columns turns an upper triangle into a lower one and
  // keeps the relation X = T'T. The expected lower factor is therefore U mirrored, and no second
  // set of numbers is needed.
  auto mirrored = [&](const Dense &A) {
    Dense B(m, m);
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < m; ++j) B(i, j) = A(m - 1 - i, m - 1 - j);
    return B;
  };
  for (int u = 0; u < 2; ++u)
    for (int t = 0; t < 2; ++t) {
      SCOPED_TRACE(testing::Message() << "u " << u << " t " << t);
      std::vector<double> x = ToLayout(u ? X : mirrored(X), t);
      ASSERT_EQ(bCholesky(x.data(), m, u, t), 0);
      // The whole arrays are compared without tolerance, so the triangle outside the factor must
      // hold zeros too.
      EXPECT_EQ(FromLayout(x.data(), m, m, t).a, (u ? U : mirrored(U)).a);
    }
}

TEST(KernelsCholesky, HandWorkedFactorsOfFourTwoFive) {
  const double expected_upper[] = {2.0, 0.0, 1.0, 2.0};  // [[2, 1], [0, 2]] column-major
  // The lower factor also satisfies X = T'T, not TT', so it is worked from the last corner:
  // sqrt(5) = 2.236, then 2 / 2.236 = 0.894, then sqrt(4 - 0.8) = 1.789. A TT' factor would have 2
  // in its first corner instead.
  const double expected_lower[] = {1.7888543819998317, 0.8944271909999159, 0.0, 2.23606797749979};
  for (int u = 0; u < 2; ++u)
    for (int t = 0; t < 2; ++t) {
      SCOPED_TRACE(testing::Message() << "u " << u << " t " << t);
      std::vector<double> X = {4.0, 2.0, 2.0, 5.0};
      EXPECT_EQ(bCholesky(X.data(), 2, u, t), 0);
      Dense T = FromLayout(X.data(), 2, 2, t);
      const double *expected = u ? expected_upper : expected_lower;
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(T.a[k], expected[k], 1e-15);
    }
}

TEST(KernelsCholesky, RandomPositiveDefiniteEveryLayout) {
  const int m = 5;
  const Dense G = RandomDense(m, m, 16);
  Dense S = NaiveProduct(Transposed(G), G);
  // G'G has no negative eigenvalues, and adding 0.5 to the diagonal lifts each of them by 0.5,
  // which keeps the pivots clear of zero.
  for (int i = 0; i < m; ++i) S(i, i) += 0.5;
  for (int u = 0; u < 2; ++u)
    for (int t = 0; t < 2; ++t) {
      SCOPED_TRACE(testing::Message() << "u " << u << " t " << t);
      Dense input = S;  // garbage in the triangle that must not be read
      for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j)
          if (u ? i > j : i < j) input(i, j) = 1e300;
      std::vector<double> X = ToLayout(input, t);
      EXPECT_EQ(bCholesky(X.data(), m, u, t), 0);
      const Dense T = FromLayout(X.data(), m, m, t);
      for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) {
          if (u ? i > j : i < j) {
            EXPECT_EQ(T(i, j), 0.0);
          }
        }
      // The same product T'T is right for both triangles, and it is compared with the full S, not
      // with the input that holds garbage.
      EXPECT_LT(MaxAbsDifference(NaiveProduct(Transposed(T), T), S), kTol);
    }
}

TEST(KernelsCholesky, NotPositiveDefinite) {
  // The first case has a positive diagonal and fails only at its second pivot, 1 - 2 * 2 = -3. The
  // others put a zero, a negative number and a NaN on the diagonal. The NaN needs care in the
  // kernel, because a test such as pivot <= 0 is false for it. All four matrices are symmetric, so
  // the layout flag does not change what they mean.
  const std::vector<std::vector<double>> cases = {
      {1.0, 2.0, 2.0, 1.0}, {0.0, 0.0, 0.0, 1.0}, {-1.0, 0.0, 0.0, 1.0},
      {std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0, 1.0}};
  for (const auto &c : cases)
    for (int u = 0; u < 2; ++u)
      for (int t = 0; t < 2; ++t) {
        std::vector<double> X = c;
        EXPECT_EQ(bCholesky(X.data(), 2, u, t), ERR_NOT_POSITIVE_DEFINITE);
      }
}

void ExpectOrthonormalColumns(const Dense &Q) {
  // Only Q'Q is tested, because QQ' is not the identity when Q has fewer columns than rows.
  EXPECT_LT(MaxAbsDifference(NaiveProduct(Transposed(Q), Q), IdentityDense(Q.cols)), kTol);
}

void ExpectUpperTriangular(const Dense &R) {
  // The zeros must be exact, so bQR has to clear what lies below the diagonal of R, whether or not
  // a buffer held other values before.
  for (int i = 0; i < R.rows; ++i)
    for (int j = 0; j < i && j < R.cols; ++j) EXPECT_EQ(R(i, j), 0.0);
}

TEST(KernelsQR, ReconstructsEveryLayoutAndShape) {
  struct Shape { int m, n, q; };
  // The number q of columns of Q runs from min(m, n) up to m: 4 by 3 is tried with the least, 3,
  // and the most, 4, while 5 by 2 with q = 3 lies between the two.
  const Shape shapes[] = {{4, 3, 3}, {4, 3, 4}, {5, 2, 3}, {3, 5, 3}, {3, 3, 3}, {1, 1, 1}};
  for (const Shape &s : shapes) {
    const Dense A = RandomDense(s.m, s.n, 17);
    for (int mask = 0; mask < 8; ++mask) {
      const int xt = mask & 1, qt = (mask >> 1) & 1, rt = (mask >> 2) & 1;
      SCOPED_TRACE(testing::Message() << s.m << "x" << s.n << " q " << s.q << " xt " << xt
                                      << " qt " << qt << " rt " << rt);
      // The outputs start at 7 so that an entry bQR does not write shows up in the checks.
      std::vector<double> x = ToLayout(A, xt), q(s.m * s.q, 7.0), r(s.q * s.n, 7.0);
      EXPECT_EQ(bQR(q.data(), r.data(), x.data(), s.m, s.n, s.q, qt, rt, xt), 0);
      const Dense Q = FromLayout(q.data(), s.m, s.q, qt), R = FromLayout(r.data(), s.q, s.n, rt);
      ExpectOrthonormalColumns(Q);
      ExpectUpperTriangular(R);
      EXPECT_LT(MaxAbsDifference(NaiveProduct(Q, R), A), kTol);

      // Without Q, R is the same; R may also be X itself.
      std::vector<double> x2 = ToLayout(A, xt), r2(s.q * s.n, 7.0);
      EXPECT_EQ(bQR(nullptr, r2.data(), x2.data(), s.m, s.n, s.q, qt, rt, xt), 0);
      EXPECT_LT(MaxAbsDifference(FromLayout(r2.data(), s.q, s.n, rt), R), kTol);
      std::vector<double> x3 = ToLayout(A, xt);
      // Here R is packed as a q by n matrix at the front of the buffer of X, in its own layout.
      // For 4 by 3 with q = 3 and column-major R, column 1 starts at index 3, although it started
      // at index 4 in a column-major X.
      EXPECT_EQ(bQR(nullptr, x3.data(), x3.data(), s.m, s.n, s.q, qt, rt, xt), 0);
      EXPECT_LT(MaxAbsDifference(FromLayout(x3.data(), s.q, s.n, rt), R), kTol);
    }
  }
}

// A Q with fewer columns than reflectors, or more than rows, is refused with X untouched.
TEST(KernelsQR, ColumnCountOutsideRangeIsRefused) {
  const Dense A = RandomDense(4, 3, 20);
  const int bad_q[] = {2, 5};
  for (int q : bad_q)
    for (int xt = 0; xt < 2; ++xt) {
      std::vector<double> x = ToLayout(A, xt), qbuf(4 * q, 7.0), r(q * 3, 7.0);
      EXPECT_EQ(bQR(qbuf.data(), r.data(), x.data(), 4, 3, q, xt, xt, xt), ERR_ARGUMENT);
      EXPECT_EQ(x, ToLayout(A, xt));
      EXPECT_EQ(qbuf, std::vector<double>(4 * q, 7.0));
    }
}

TEST(KernelsSVD, CompactAndFullEveryLayout) {
  struct Shape { int m, n; };
  const Shape shapes[] = {{4, 3}, {3, 5}, {3, 3}, {1, 4}};
  for (const Shape &s : shapes) {
    const Dense A = RandomDense(s.m, s.n, 18);
    const int k = s.m < s.n ? s.m : s.n;
    for (int mask = 0; mask < 16; ++mask) {
      const int ut = mask & 1, vt = (mask >> 1) & 1, at = (mask >> 2) & 1, compact = mask >> 3;
      SCOPED_TRACE(testing::Message() << s.m << "x" << s.n << " ut " << ut << " vt " << vt
                                      << " at " << at << " compact " << compact);
      // For a 4 by 3 matrix the full form asks for U of 4 by 4 and the compact form for U of 4 by
      // 3; V is 3 by 3 in both.
      const int qU = compact ? k : s.m, qV = compact ? k : s.n;
      const std::vector<double> a = ToLayout(A, at);
      std::vector<double> a_copy = a, u(s.m * qU, 7.0), v(s.n * qV, 7.0), d(k, 7.0);
      EXPECT_EQ(bSVD_new(u.data(), d.data(), v.data(), a.data(), s.m, s.n, ut, vt, at, compact),
                0);
      EXPECT_EQ(a, a_copy);
      // Singular values must come in descending order, with ties allowed.
      for (int i = 1; i < k; ++i) EXPECT_GE(d[i - 1], d[i]);
      const Dense U = FromLayout(u.data(), s.m, qU, ut), V = FromLayout(v.data(), s.n, qV, vt);
      ExpectOrthonormalColumns(U);
      ExpectOrthonormalColumns(V);
      Dense D(k, k);
      for (int i = 0; i < k; ++i) D(i, i) = d[i];
      // V holds the right singular vectors as columns, not its transpose, so it is transposed
      // here. Only the first k columns of each factor meet a singular value; the extra ones of the
      // full form are covered by the orthonormality checks.
      const Dense rebuilt =
          NaiveProduct(NaiveProduct(Block(U, s.m, k), D), Transposed(Block(V, s.n, k)));
      EXPECT_LT(MaxAbsDifference(rebuilt, A), kTol);

      // bSVD takes no compact flag and fills square factors, so it is run beside the full form
      // only.
      if (!compact) {
        std::vector<double> u2(s.m * s.m), v2(s.n * s.n), d2(k);
        EXPECT_EQ(bSVD(u2.data(), d2.data(), v2.data(), a.data(), s.m, s.n, ut, vt, at), 0);
        EXPECT_EQ(a, a_copy);
        const Dense U2 = FromLayout(u2.data(), s.m, s.m, ut);
        const Dense V2 = FromLayout(v2.data(), s.n, s.n, vt);
        ExpectOrthonormalColumns(U2);
        ExpectOrthonormalColumns(V2);
        const Dense rebuilt2 =
            NaiveProduct(NaiveProduct(Block(U2, s.m, k), D), Transposed(Block(V2, s.n, k)));
        EXPECT_LT(MaxAbsDifference(rebuilt2, A), kTol);
      }
    }
  }
}

// With one factor or none, the values still satisfy |A v_j| = d_j, |A' u_j| = d_j and
// sum d_j^2 = |A|_F^2.
TEST(KernelsSVD, OptionalFactors) {
  const int m = 4, n = 3, k = 3;
  const Dense A = RandomDense(m, n, 19);
  double frobenius = 0.0;
  for (double x : A.a) frobenius += x * x;
  for (int mask = 0; mask < 16; ++mask) {
    const int ut = mask & 1, vt = (mask >> 1) & 1, at = (mask >> 2) & 1, compact = mask >> 3;
    SCOPED_TRACE(testing::Message() << "ut " << ut << " vt " << vt << " at " << at);
    const std::vector<double> a = ToLayout(A, at);
    const int qU = compact ? k : m, qV = compact ? k : n;
    std::vector<double> u(m * qU), v(n * qV), d(k);
    EXPECT_EQ(bSVD_new(nullptr, d.data(), v.data(), a.data(), m, n, ut, vt, at, compact), 0);
    // Since A = UDV', column j of AV is d_j times a unit vector, which lets the values be checked
    // without U.
    const Dense AV = NaiveProduct(A, FromLayout(v.data(), n, qV, vt));
    for (int j = 0; j < k; ++j) {
      double norm = 0.0;
      for (int i = 0; i < m; ++i) norm += AV(i, j) * AV(i, j);
      EXPECT_NEAR(std::sqrt(norm), d[j], kTol);
    }
    EXPECT_EQ(bSVD_new(u.data(), d.data(), nullptr, a.data(), m, n, ut, vt, at, compact), 0);
    const Dense AtU = NaiveProduct(Transposed(A), FromLayout(u.data(), m, qU, ut));
    // The loop stops at k because the full U has a fourth column that belongs to no singular
    // value.
    for (int j = 0; j < k; ++j) {
      double norm = 0.0;
      for (int i = 0; i < n; ++i) norm += AtU(i, j) * AtU(i, j);
      EXPECT_NEAR(std::sqrt(norm), d[j], kTol);
    }
    std::vector<double> d_only(k, 7.0);
    EXPECT_EQ(bSVD_new(nullptr, d_only.data(), nullptr, a.data(), m, n, ut, vt, at, compact), 0);
    double sum = 0.0;
    for (int j = 0; j < k; ++j) {
      sum += d_only[j] * d_only[j];
      // At this point d holds the values from the call without V, so leaving out both factors must
      // not change them beyond rounding.
      EXPECT_NEAR(d_only[j], d[j], kTol);
    }
    EXPECT_NEAR(sum, frobenius, kTol);
  }
}

}  // namespace
