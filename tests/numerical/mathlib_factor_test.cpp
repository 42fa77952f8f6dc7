// Factorisations, inverses, divisions, Cholesky solves and determinants against products
// of the dense reference, hand-worked cases and a Leibniz determinant.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "numerical/mathlib.h"
#include "support/toolkit_containers.h"

namespace {

// Checks factorisations and solvers mostly by multiplying the result back and comparing with the
// input, since random matrices have no hand-worked answer. Inputs start as Dense values, are
// copied into toolkit matrices for the call, and return through ToDense or FromLayout for
// ExpectNear, which uses this tolerance by default. Outputs are often prefilled with a marker
// value or a zero flag, so that an untouched triangle, a failed call or a changed flag can be told
// apart. The last test runs in a child process to capture printed text.
const double kTol = 1e-10;

// Sums one signed product per permutation, the sign coming from the parity of its inversions. The
// order must start sorted, because next_permutation stops after the last arrangement and would
// otherwise skip earlier ones. For rows (4, 2) and (2, 3) the terms are +12 and -4, giving 8. The
// cost grows as n!, so it suits small matrices such as the 4x4 ones here.
double Leibniz(const Dense &a) {
  std::vector<int> p(a.rows);
  std::iota(p.begin(), p.end(), 0);
  double det = 0.0;
  do {
    int inversions = 0;
    for (int i = 0; i < a.rows; ++i)
      for (int j = i + 1; j < a.rows; ++j) inversions += p[i] > p[j];
    double term = inversions % 2 ? -1.0 : 1.0;
    for (int i = 0; i < a.rows; ++i) term *= a(i, p[i]);
    det += term;
  } while (std::next_permutation(p.begin(), p.end()));
  return det;
}

// Entries below the diagonal keep the zeros of a new Dense. The inner loop runs to i = j, so s
// needs at least as many rows as columns.
Dense Upper(const Dense &s) {
  Dense u(s.rows, s.cols);
  for (int j = 0; j < s.cols; ++j)
    for (int i = 0; i <= j; ++i) u(i, j) = s(i, j);
  return u;
}
// Transposing, keeping the upper part and transposing back leaves the lower triangle with its
// diagonal.
Dense Lower(const Dense &s) { return NaiveTranspose(Upper(NaiveTranspose(s))); }
// Builds a full symmetric matrix from one triangle, so whatever the other triangle holds cannot
// affect a later product.
Dense Symmetrised(const Dense &s, bool from_upper) {
  Dense f = s;
  for (int j = 0; j < s.cols; ++j)
    for (int i = 0; i < s.rows; ++i) f(i, j) = from_upper ? s(std::min(i, j), std::max(i, j)) : s(std::max(i, j), std::min(i, j));
  return f;
}
// The tolerance is absolute, not relative to the size of the entries.
void ExpectNear(const Dense &e, const Dense &g, const std::string &why, double tol = kTol) {
  ASSERT_EQ(e.rows, g.rows) << why;
  ASSERT_EQ(e.cols, g.cols) << why;
  EXPECT_LT(MaxAbsDifference(e, g), tol) << why;
}
Dense Permuted(const Dense &lu, const int *ipiv, const Dense &x) {
  // Apply the row interchanges of DGETRF to x.
  Dense p = x;
  // The pivots are 1-based successive swaps, not a permutation vector, so they must be applied in
  // increasing k. With ipiv (3, 3, 3), rows 0 and 2 swap, then 1 and 2, leaving the original rows
  // in the order 2, 0, 1.
  for (int k = 0; k < std::min(lu.rows, lu.cols); ++k)
    for (int j = 0; j < p.cols; ++j) std::swap(p(k, j), p(ipiv[k] - 1, j));
  return p;
}

TEST(MathlibFactor, LuFactorsReproduceTheMatrix) {
  // Square, tall and wide shapes share one check: with k the smaller dimension, L is rows by k and
  // U is k by columns.
  for (auto dims : {std::pair<int, int>{3, 3}, {4, 2}, {2, 4}}) {
    const Dense x = RandomDense(dims.first, dims.second, 50);
    const int k = std::min(dims.first, dims.second);
    Mat X = MakeMatrix(x), LU = MakeMatrix(Dense(dims.first, dims.second), 0);
    IVec piv = MakeIntVector(std::vector<int>(k, 0), 0);
    EXPECT_EQ(0, lurgen(LU.get(), piv.get(), X.get()));
    EXPECT_EQ(M_UT, LU->flag);
    EXPECT_EQ(0, piv->flag) << "pivot flag not changed";
    Dense l(dims.first, k), u(k, dims.second);
    const Dense f = ToDense(LU.get());
    // Both factors share one array. The ones on L's diagonal are implied, because the stored
    // diagonal belongs to U.
    for (int i = 0; i < dims.first; ++i)
      for (int j = 0; j < k; ++j) l(i, j) = i == j ? 1.0 : (i > j ? f(i, j) : 0.0);
    for (int i = 0; i < k; ++i)
      for (int j = i; j < dims.second; ++j) u(i, j) = f(i, j);
    ExpectNear(Permuted(f, piv->v, x), NaiveProduct(l, u), "P*X = L*U");
  }
  // Elimination with pivot row (2, 4) leaves 2 - 0.5 * 4 = 0 exactly, so the second pivot is zero
  // and the return value is positive. The call also accepts a null pivot vector, and the flag is
  // set despite the singularity.
  Mat S = MakeMatrix(Rows(2, 2, {1, 2, 2, 4})), LU = MakeMatrix(Dense(2, 2), 0);
  EXPECT_GT(lurgen(LU.get(), nullptr, S.get()), 0) << "exactly singular";
  EXPECT_EQ(M_UT, LU->flag);
}

TEST(MathlibFactor, Inverses) {
  const Dense a = RandomDense(4, 4, 51), s = SpdDense(4, 52);
  {
    Mat A = MakeMatrix(a), X = MakeMatrix(Dense(4, 4), 0);
    EXPECT_EQ(0, invrgen(X.get(), A.get()));
    ExpectNear(IdentityDense(4), NaiveProduct(a, ToDense(X.get())), "A*inv(A)");
    EXPECT_EQ(M_GE, X->flag);
    // Input and output may be the same record; the earlier result in X serves as the reference.
    EXPECT_EQ(0, invrgen(A.get(), A.get()));
    ExpectNear(ToDense(X.get()), ToDense(A.get()), "in place");
    Mat sing = MakeMatrix(Rows(2, 2, {1, 2, 2, 4})), Y = MakeMatrix(Dense(2, 2), 0);
    EXPECT_GT(invrgen(Y.get(), sing.get()), 0);
    EXPECT_EQ(0, Y->flag) << "X's flag unchanged on failure";
  }
  for (bool upper : {true, false})
    for (char un : {'N', 'u'}) {
      Dense t = upper ? Upper(a) : Lower(a);
      for (int i = 0; i < 4; ++i) t(i, i) += 3.0;
      // With 'u' the stored diagonal must be ignored, so the reference tri carries ones where t
      // holds other values.
      Dense tri = t;
      if (un == 'u')
        for (int i = 0; i < 4; ++i) tri(i, i) = 1.0;
      Mat T = MakeMatrix(t, upper ? M_UT : M_LT), X = MakeMatrix(Dense(4, 4), 0);
      EXPECT_EQ(0, invrtri(X.get(), T.get(), un));
      Dense inv = ToDense(X.get());
      if (un == 'u')  // the unit diagonal of the inverse is implied, its storage left as A's
        for (int i = 0; i < 4; ++i) {
          EXPECT_EQ(t(i, i), inv(i, i));
          inv(i, i) = 1.0;
        }
      // The full product is used, so the opposite triangle of the computed inverse has to be zero
      // as well.
      ExpectNear(IdentityDense(4), NaiveProduct(tri, inv), std::string("triangular ") + (upper ? "U " : "L ") + un);
      EXPECT_EQ(T->flag, X->flag);
    }
  for (char ul : {'U', 'l'}) {
    const bool upper = ul == 'U';
    Mat A = MakeMatrix(s, upper ? M_SU : M_SL), X = MakeMatrix(Dense(4, 4), 0);
    EXPECT_EQ(0, invspd(X.get(), A.get(), ul));
    EXPECT_EQ(upper ? M_SU : M_SL, X->flag);
    // Only the chosen triangle of X is trusted to hold the inverse, so it is mirrored before the
    // product is taken.
    ExpectNear(IdentityDense(4), NaiveProduct(s, Symmetrised(ToDense(X.get()), upper)), std::string("spd ") + ul);
    // Filling with 9 makes the zeroing of the other triangle observable.
    std::vector<double> d(16, 9.0);
    EXPECT_EQ(0, inv_spd(d.data(), s.a.data(), 4, ul));
    Dense D = FromLayout(d.data(), 4, 4, 1);
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i)
        if (upper ? i > j : i < j) {
          EXPECT_EQ(0.0, D(i, j)) << "inv_spd zeroes the other triangle";
        }
    ExpectNear(IdentityDense(4), NaiveProduct(s, Symmetrised(D, upper)), std::string("inv_spd ") + ul);
  }
  // An unrecognised triangle letter returns -1 before the output is written.
  std::vector<double> untouched(4, 5.0);
  EXPECT_EQ(-1, inv_spd(untouched.data(), s.a.data(), 2, 'x'));
  EXPECT_EQ(5.0, untouched[0]);
  // This matrix is symmetric but indefinite: after the first pivot 1 the second would be 1 - 2 * 2
  // = -3.
  Mat notpd = MakeMatrix(Rows(2, 2, {1, 2, 2, 1}), M_SU), X = MakeMatrix(Dense(2, 2), 0);
  EXPECT_GT(invspd(X.get(), notpd.get(), 'U'), 0);
  EXPECT_EQ(0, X->flag) << "flag unchanged after a DPOTRF failure";
}

TEST(MathlibFactor, SquareDivisions) {
  const Dense a = RandomDense(3, 3, 60);
  // One and two right-hand sides are tried. The left division solves A*X = B with X 3 by r, the
  // right one X*A = B with X r by 3.
  for (int r : {1, 2}) {
    const Dense bl = RandomDense(3, r, 61), br = RandomDense(r, 3, 62);
    Mat A = MakeMatrix(a), B = MakeMatrix(bl), X = MakeMatrix(Dense(3, r), 0);
    EXPECT_EQ(0, BdivA_rgens(X.get(), B.get(), '\\', A.get()));
    ExpectNear(bl, NaiveProduct(a, ToDense(X.get())), "A*X = B");
    EXPECT_EQ(M_GE, X->flag);
    Mat Br = MakeMatrix(br), Xr = MakeMatrix(Dense(r, 3), 0);
    EXPECT_EQ(0, BdivA_rgens(Xr.get(), Br.get(), '/', A.get()));
    ExpectNear(br, NaiveProduct(ToDense(Xr.get()), a), "X*A = B");
  }
  {  // Output sharing A's storage (left) or B's (right): inputs are copied first.
    const Dense b = RandomDense(3, 3, 63);
    Mat A = MakeMatrix(a), B = MakeMatrix(b);
    EXPECT_EQ(0, BdivA_rgens(A.get(), B.get(), '\\', A.get()));
    ExpectNear(b, NaiveProduct(a, ToDense(A.get())), "X is A, left");
    Mat A2 = MakeMatrix(a), B2 = MakeMatrix(b);
    EXPECT_EQ(0, BdivA_rgens(B2.get(), B2.get(), '/', A2.get()));
    ExpectNear(b, NaiveProduct(ToDense(B2.get()), a), "X is B, right");
    Mat A3 = MakeMatrix(a), B3 = MakeMatrix(b);
    EXPECT_EQ(0, BdivA_rgens(B3.get(), B3.get(), '\\', A3.get()));
    ExpectNear(b, NaiveProduct(a, ToDense(B3.get())), "X is B, left");
  }
  const std::vector<double> b = {1, -1, 2};
  // Any letter but '/' is treated as a left division, as 'x' shows. For '/' the row equation x'A =
  // b' is the same as A'x = b, hence the transposed matrix in the check.
  for (char lr : {'\\', '/', 'x'}) {
    Mat A = MakeMatrix(a);
    Vec bv = MakeVector(b), xv = MakeVector({0, 0, 0}, 0);
    EXPECT_EQ(0, bdivA_rgens(xv.get(), bv.get(), lr, A.get()));
    const Dense op = lr == '/' ? NaiveTranspose(a) : a;
    ExpectNear(Column(b), NaiveProduct(op, Column(ToStd(xv.get()))), std::string("vector division ") + lr);
    EXPECT_EQ(V_SET, xv->flag);
  }
  Vec same = MakeVector(b);
  Mat A = MakeMatrix(a);
  bdivA_rgens(same.get(), same.get(), '\\', A.get());
  ExpectNear(Column(b), NaiveProduct(a, Column(ToStd(same.get()))), "x the record b");
  Mat sing = MakeMatrix(Rows(2, 2, {1, 2, 2, 4})), Bs = MakeMatrix(Rows(2, 1, {1, 1})), Xs = MakeMatrix(Dense(2, 1), 0);
  // Unlike invrgen, this division sets the output flag even when the matrix is singular, so
  // callers must look at the return value and not the flag.
  EXPECT_GT(BdivA_rgens(Xs.get(), Bs.get(), '\\', sing.get()), 0);
  EXPECT_EQ(M_GE, Xs->flag) << "flagged whatever INFO says";
}

// Least squares: the normal equations M'M Y = M'E hold at the solution.
TEST(MathlibFactor, LeastSquaresDivisions) {
  // Five equations in three unknowns generally have no exact solution, so A*X cannot be compared
  // with B. At the least-squares minimum the residual is orthogonal to the columns of A, which is
  // what gets checked.
  const Dense a = RandomDense(5, 3, 70), b = RandomDense(5, 2, 71);
  Mat A = MakeMatrix(a), B = MakeMatrix(b), X = MakeMatrix(Dense(3, 2), 0);
  EXPECT_EQ(0, BdivA_rrect(X.get(), B.get(), '\\', A.get()));
  const Dense x = ToDense(X.get());
  Dense residual = NaiveProduct(a, x);
  for (size_t k = 0; k < residual.a.size(); ++k) residual.a[k] -= b.a[k];
  ExpectNear(Dense(3, 2), NaiveProduct(NaiveTranspose(a), residual), "A'(AX - B) = 0");
  EXPECT_EQ(M_GE, X->flag);

  // The right-hand form is the transposed problem, so the residual is multiplied by A' from the
  // right.
  const Dense ar = RandomDense(3, 5, 72), brt = RandomDense(2, 5, 73);  // X*A ~ B, X 2x3
  Mat Ar = MakeMatrix(ar), Br = MakeMatrix(brt), Xr = MakeMatrix(Dense(2, 3), 0);
  EXPECT_EQ(0, BdivA_rrect(Xr.get(), Br.get(), '/', Ar.get()));
  Dense rr = NaiveProduct(ToDense(Xr.get()), ar);
  for (size_t k = 0; k < rr.a.size(); ++k) rr.a[k] -= brt.a[k];
  ExpectNear(Dense(2, 3), NaiveProduct(rr, NaiveTranspose(ar)), "(XA - B)A' = 0");

  // Square and consistent: the exact solution.
  const Dense sq = RandomDense(3, 3, 74), xs = RandomDense(3, 1, 75);
  // B is made from a known xs, so the solution itself can be compared and not just the product.
  Mat Sq = MakeMatrix(sq), Bq = MakeMatrix(NaiveProduct(sq, xs)), Xq = MakeMatrix(Dense(3, 1), 0);
  EXPECT_EQ(0, BdivA_rrect(Xq.get(), Bq.get(), '\\', Sq.get()));
  ExpectNear(xs, ToDense(Xq.get()), "consistent square system");

  // A zero column makes R rank-deficient: a failure, X untouched.
  Dense z = a;
  // The zero column has index 1, yet the expected code is 3: it counts positions in R, where
  // column pivoting moves a negligible column to the end. The 42s and the zero flag show that
  // nothing was written.
  for (int i = 0; i < 5; ++i) z(i, 1) = 0.0;
  Mat Z = MakeMatrix(z), Bz = MakeMatrix(b), Xz = MakeMatrix(Dense(3, 2, 42.0), 0);
  EXPECT_EQ(3, BdivA_rrect(Xz.get(), Bz.get(), '\\', Z.get())) << "third pivot of R negligible";
  ExpectNear(Dense(3, 2, 42.0), ToDense(Xz.get()), "X untouched");
  EXPECT_EQ(0, Xz->flag);
  // Rounding can leave a tiny pivot instead of an exact zero, so a positive code is required
  // without naming its value.
  Dense dep = a;  // column 2 = column 0 + column 1
  for (int i = 0; i < 5; ++i) dep(i, 2) = dep(i, 0) + dep(i, 1);
  Mat D = MakeMatrix(dep), Bd = MakeMatrix(b), Xd = MakeMatrix(Dense(3, 2, 1.0), 0);
  EXPECT_GT(BdivA_rrect(Xd.get(), Bd.get(), '\\', D.get()), 0) << "numerically dependent columns";
}

TEST(MathlibFactor, CholeskyFactorsAndSolves) {
  const Dense s = SpdDense(3, 80);
  // The flag of S says which triangle is read, while ul says which factor is produced; all four
  // combinations are covered. When the two differ, the stored triangle has to be transposed before
  // it is factored.
  struct Row {
    const char *why;
    int s_flag;
    char ul;
    Dense stored;
  } rows[] = {
      {"U from M_SU", M_SU, 'U', Upper(s)},
      {"U from M_SL only transposes the lower triangle", M_SL, 'u', Lower(s)},
      {"L from M_SL", M_SL, 'L', Lower(s)},
      {"L from M_SU", M_SU, 'l', Upper(s)},
  };
  for (const Row &r : rows) {
    // The unused triangle of S holds garbage; D's other triangle keeps its old values.
    Dense garbage = r.stored;
    // The zeros mark the triangle that should not be read. At 1e9, any use of them would ruin the
    // product compared with s.
    for (double &v : garbage.a)
      if (v == 0.0) v = 1e9;
    Mat S = MakeMatrix(garbage, r.s_flag), D = MakeMatrix(Dense(3, 3, -5.0), 0);
    EXPECT_EQ(0, chol(D.get(), S.get(), r.ul)) << r.why;
    const bool upper = r.ul == 'U' || r.ul == 'u';
    EXPECT_EQ(upper ? M_UT : M_LT, D->flag) << r.why;
    const Dense d = ToDense(D.get());
    // The -5 entries are removed here so that the product uses the factor alone; they are checked
    // separately below.
    const Dense t = upper ? Upper(d) : Lower(d);
    ExpectNear(s, upper ? NaiveProduct(NaiveTranspose(t), t) : NaiveProduct(t, NaiveTranspose(t)), r.why);
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i)
        if (upper ? i > j : i < j) {
          EXPECT_EQ(-5.0, d(i, j)) << r.why << ": other triangle kept";
        }
  }
  {
    Mat S = MakeMatrix(s, M_SU), D = MakeMatrix(Dense(3, 3, 2.0), 0);
    // A bad letter is rejected with -1, leaving both D's flag and its values as they were.
    EXPECT_EQ(-1, chol(D.get(), S.get(), 'x'));
    EXPECT_EQ(0, D->flag);
    EXPECT_EQ(2.0, D->M[0]);
    // Factoring in place replaces the symmetric flag with the triangular one.
    Mat same = MakeMatrix(s, M_SL);
    EXPECT_EQ(0, chol(same.get(), same.get(), 'L'));
    EXPECT_EQ(M_LT, same->flag);
  }
  for (char ul : {'U', 'L'}) {
    std::vector<double> d(9, 7.0);
    EXPECT_EQ(0, chol_decomp(d.data(), s.a.data(), 3, ul));
    const Dense f = FromLayout(d.data(), 3, 3, 1);
    // Comparing f with its own triangle passes only if the opposite one is zero. This differs from
    // chol, which keeps the old values there.
    ExpectNear(ul == 'U' ? Upper(f) : Lower(f), f, "chol_decomp zeroes the other triangle");
    ExpectNear(s, ul == 'U' ? NaiveProduct(NaiveTranspose(f), f) : NaiveProduct(f, NaiveTranspose(f)), "chol_decomp");
  }
  const std::vector<double> b = {1, 2, -3};
  for (int flag : {M_SU, M_SL})
    for (char an : {'A', 'n'}) {
      Mat A = MakeMatrix(s, flag);
      Vec bv = MakeVector(b), xv = MakeVector({0, 0, 0}, 0);
      Aldivb_spd(xv.get(), A.get(), bv.get(), an);
      ExpectNear(Column(b), NaiveProduct(s, Column(ToStd(xv.get()))), "Aldivb_spd");
      EXPECT_EQ(V_SET, xv->flag);
      // With 'A' the matrix serves as workspace, and its flag changes to the triangle now holding
      // the factor. A caller who still needs A must pass 'n', which works on a copy.
      if (an == 'A') {
        EXPECT_EQ(flag == M_SU ? M_UT : M_LT, A->flag);
      } else {
        EXPECT_EQ(flag, A->flag);
        ExpectNear(s, ToDense(A.get()), "private copy leaves A");
      }
    }
}

TEST(MathlibFactor, DeterminantsAndDiagonalSums) {
  // The determinant is 4 * 3 - 2 * 2 = 8.
  Mat S = MakeMatrix(Rows(2, 2, {4, 2, 2, 3}), M_SU);
  EXPECT_NEAR(8.0, detspd(S.get()), 1e-12);
  const Dense s = SpdDense(4, 90);
  Mat S4 = MakeMatrix(s, M_SL);
  // The tolerance is scaled by the determinant, making this a relative check.
  EXPECT_NEAR(Leibniz(s), detspd(S4.get()), 1e-9 * std::fabs(Leibniz(s)));
  // The determinant is -6, and the logarithm is taken of its absolute value.
  Mat D = MakeMatrix(Rows(2, 2, {-2, 0, 0, 3}));
  EXPECT_NEAR(std::log(6.0), logdeterminant(D.get()), 1e-14);
  for (unsigned seed : {91u, 92u, 93u}) {
    const Dense a = RandomDense(4, 4, seed);
    Mat A = MakeMatrix(a);
    EXPECT_NEAR(std::log(std::fabs(Leibniz(a))), logdeterminant(A.get()), 1e-12) << seed;
  }
  // The 9s off the diagonal must not count: the sum is log 2 + log 3 = log 6, although the
  // determinant is -87. Without the absolute value, log(-3) is NaN.
  Mat T = MakeMatrix(Rows(2, 2, {2, 9, 9, -3}), M_GE);
  EXPECT_NEAR(std::log(6.0), tracelogfabs(T.get()), 1e-15);
  EXPECT_TRUE(std::isnan(tracelog(T.get())));
  // The matrix is 3 by 2, so the diagonal has two entries and the sum is 1 + 2 = 3; adding a 5
  // from elsewhere would show.
  Mat tall = MakeMatrix(Rows(3, 2, {-1, 5, 5, -2, 5, 5}), 0);
  EXPECT_EQ(3.0, tracefabs(tall.get()));
}

// invrgen's 128*n covers DGETRI's blocked optimum; DORMQR with few right-hand sides asks for
// more than 128*r, which prints its warning once and changes nothing else.
TEST(MathlibFactor, FixedWorkspaceAndItsWarning) {
  // The child process lets the test read what the library prints; an empty string means no
  // warning.
  const ChildResult quiet = RunToolkitChild([] {
    const Dense a = RandomDense(6, 6, 95);
    Mat A = MakeMatrix(a), X = MakeMatrix(Dense(6, 6), 0);
    invrgen(X.get(), A.get());
  });
  EXPECT_EQ(0, quiet.status);
  EXPECT_EQ("", quiet.out);
  // Two right-hand sides give a workspace of 128 * 2 = 256, the number expected in the message.
  const Dense m = RandomDense(8, 6, 97), b = RandomDense(8, 2, 96);
  const ChildResult warned = RunToolkitChild([&] {
    Mat M = MakeMatrix(m), B = MakeMatrix(b), Y = MakeMatrix(Dense(6, 2), 0);
    BdivA_rrect(Y.get(), B.get(), '\\', M.get());
    // The %a format writes doubles in hexadecimal without rounding, so equal text means equal
    // values.
    for (int k = 0; k < 12; ++k) std::printf("%a\n", Y->M[k]);
  });
  EXPECT_EQ(0, warned.status);
  const std::string head = "Warning for /mathlib/BdivA_rrect(); when calling MKL dormqr(), we need at least ";
  ASSERT_EQ(0u, warned.out.find(head)) << warned.out;
  EXPECT_NE(std::string::npos, warned.out.find(" workspace for good performance but lwork is allocated with only 256 space!\n"));
  // Searching from position 1 skips the warning at the start and finds any second one.
  EXPECT_EQ(std::string::npos, warned.out.find("Warning", 1)) << "one warning per call";
  Mat M = MakeMatrix(m), B = MakeMatrix(b), Y = MakeMatrix(Dense(6, 2), 0);
  BdivA_rrect(Y.get(), B.get(), '\\', M.get());
  std::string values;
  char line[64];
  // The comma expression formats into line first and then yields line for appending, giving the
  // same text layout as the child's output.
  for (int k = 0; k < 12; ++k) values += (std::snprintf(line, sizeof line, "%a\n", Y->M[k]), line);
  EXPECT_NE(std::string::npos, warned.out.find(values)) << "the same solution with or without the warning";
}

}  // namespace
