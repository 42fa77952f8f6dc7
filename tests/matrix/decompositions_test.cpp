// Decompositions, inverses, solves, determinants, ranks and cross products, each checked
// against an independent computation: the Leibniz sum, exact inverses, naive products,
// cofactor expansions and the defining identities of each factorisation.
#include "matrix/decompositions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "error/error.h"
#include "matrix/matrix.h"
#include "support/dense_reference.h"
#include "support/leibniz.h"
#include "support/dense_rows.h"
#include "support/records.h"

namespace {

// Vectors of different length count as infinitely far apart, so a result of the wrong size fails
// an EXPECT_LT check instead of being read past its end. Two empty vectors differ by 0.
double MaxDiff(const std::vector<double> &a, const std::vector<double> &b) {
  if (a.size() != b.size()) return INFINITY;
  double m = 0.0;
  for (size_t i = 0; i < a.size(); i++) m = std::fmax(m, std::fabs(a[i] - b[i]));
  return m;
}

// Only the diagonal is written, so the rest of the matrix relies on Dense starting out at zero. It
// builds inputs with known singular values, and the middle factor when U, d and V are multiplied
// back.
Dense Diagonal(const std::vector<double> &d) {
  Dense x(static_cast<int>(d.size()), static_cast<int>(d.size()));
  for (size_t i = 0; i < d.size(); i++) x(static_cast<int>(i), static_cast<int>(i)) = d[i];
  return x;
}

// A well-conditioned square matrix, and its upper and lower triangles.
Dense WellConditioned(int n, unsigned seed) {
  // The shift of 3 goes in the direction of the sign the entry already has, so it cannot cancel:
  // 0.4 becomes 3.4 and -0.4 becomes -3.4. No diagonal entry ends up below 3 in size.
  Dense a = RandomDense(n, n, seed);
  for (int i = 0; i < n; i++) a(i, i) += (a(i, i) < 0 ? -3.0 : 3.0);
  return a;
}
// Clears the entries strictly on the other side of the diagonal and keeps the diagonal itself.
// With upper set, entry (2, 0) is cleared and (0, 2) stays. It works on a copy, so a result can be
// compared with its own triangle.
Dense Triangle(const Dense &a, bool upper) {
  Dense t = a;
  for (int i = 0; i < a.rows; i++)
    for (int j = 0; j < a.cols; j++)
      if (upper ? i > j : i < j) t(i, j) = 0.0;
  return t;
}

// Hadamard's bound: |det A| <= prod of column norms; rounding errors scale with it.
double HadamardBound(const Dense &a) {
  // For the columns (3, 4) and (0, 2) the bound is 5 * 2 = 10, while the determinant is 6. The
  // matrix need not be square, which the cross product test uses.
  double h = 1.0;
  for (int j = 0; j < a.cols; j++) {
    double s = 0.0;
    for (int i = 0; i < a.rows; i++) s += a(i, j) * a(i, j);
    h *= std::sqrt(s);
  }
  return h;
}

// Takes its matrix by value, so the caller's copy stays as it was. Scaling a 3 by 3 matrix by s
// scales its determinant by s cubed: 1e100 leads to about 1e300 and 1e-100 to about 1e-300, both
// near the ends of the range of a double.
Dense Scaled(Dense a, double s) {
  for (double &v : a.a) v *= s;
  return a;
}

// Errors are looked at in every test of this file.
class Decompositions : public ::testing::Test {
 protected:
  // Under the default masks an error ends the process, yet these tests read the error code after a
  // failed call. A fresh fixture object is built for each test, so the guard lasts for one test
  // body.
  QuietErrors guard_;
};

// -----------------------------------------------------------------------------------------
// Determinants

TEST_F(Decompositions, DeterminantsMatchLeibnizSum) {
  struct Case {
    const char *why;
    Dense a;
  } cases[] = {
      {"one interchange", FromRows(2, 2, {0, 1, 1, 0})},
      {"negative diagonal", FromRows(2, 2, {2, 0, 0, -3})},
      {"singular", FromRows(2, 2, {1, 1, 1, 1})},
      {"1 by 1", FromRows(1, 1, {-4})},
      {"random 4", RandomDense(4, 4, 7)},
      {"random 5", RandomDense(5, 5, 11)},
      {"random 6", RandomDense(6, 6, 3)},
      {"huge entries", Scaled(RandomDense(3, 3, 5), 1e100)},
      {"tiny entries", Scaled(RandomDense(3, 3, 5), 1e-100)},
      {"rank 2 of 3", FromRows(3, 3, {1, 2, 3, 4, 5, 6, 5, 7, 9})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    MatrixPtr X = MatrixFrom(c.a);
    // The reference sums over permutations without any elimination, so it shares no pivoting or
    // rounding path with the LU routine.
    const double ref = LeibnizDeterminant(c.a);
    const double scale = HadamardBound(c.a);

    kb_Error(ERR_ARGUMENT);  // a stale error that the determinant clears
    double det = Determinant_LU(X.get());
    EXPECT_EQ(kb_GetError(), 0);
    // Both values are divided by the bound, so one tolerance serves determinants near 1e300 and
    // 1e-300 alike. An absolute tolerance of 1e-13 would accept any answer for the tiny entries
    // and hardly any for the huge ones.
    EXPECT_NEAR(det / scale, ref / scale, 1e-13);

    // The first determinant call has already cleared the error, so it is set again to show that
    // the logarithm routine clears it by itself.
    kb_Error(ERR_ARGUMENT);
    double logdet = LogAbsDeterminant_LU(X.get());
    EXPECT_EQ(kb_GetError(), 0);
    // For a matrix of deficient rank, rounding may leave a tiny last pivot instead of a zero. The
    // determinant may then be either, and the logarithm is pinned to -DBL_MAX only when the
    // determinant came out as exactly zero.
    if (std::fabs(ref) < 1e-14 * scale) {
      EXPECT_TRUE(det == 0.0 || std::fabs(det) < 1e-14 * scale);
      if (det == 0.0) {
        EXPECT_EQ(logdet, -DBL_MAX);
      }
    } else {
      // A logarithm turns a relative error into an absolute one, so no scaling by the bound is
      // needed here.
      EXPECT_NEAR(logdet, std::log(std::fabs(ref)), 1e-11);
    }
    EXPECT_EQ(DenseOf(X.get()).a, c.a.a) << "the argument is not changed";
  }
  // The exact cases of the table, exactly.
  EXPECT_EQ(Determinant_LU(MatrixFrom(FromRows(2, 2, {0, 1, 1, 0})).get()), -1.0);
  EXPECT_EQ(Determinant_LU(MatrixFrom(FromRows(2, 2, {2, 0, 0, -3})).get()), -6.0);
  EXPECT_EQ(Determinant_LU(MatrixFrom(FromRows(2, 2, {1, 1, 1, 1})).get()), 0.0);
  // Elimination leaves 1 - 1 * 1 = 0 with no rounding, so the zero pivot is exact. The logarithm
  // of that zero is reported as the finite value -DBL_MAX, not as minus infinity.
  EXPECT_EQ(LogAbsDeterminant_LU(MatrixFrom(FromRows(2, 2, {1, 1, 1, 1})).get()), -DBL_MAX);
}

TEST_F(Decompositions, DeterminantsRefuseBadArguments) {
  MatrixPtr wide(CreateMatrix(2, 3));
  // 0.0 is also the determinant of a singular matrix, so the return value alone does not show a
  // refusal; the error code does.
  EXPECT_EQ(Determinant_LU(wide.get()), 0.0);
  EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
  // Here 0.0 is also a valid answer, the logarithm for a determinant of 1 or -1, so again the
  // error code has to tell them apart.
  EXPECT_EQ(LogAbsDeterminant_LU(nullptr), 0.0);
  EXPECT_EQ(kb_GetError(), ERR_NULL_POINTER);
}

// -----------------------------------------------------------------------------------------
// LU, QR, SVD and Cholesky

TEST_F(Decompositions, LUFactorsReproduceTheMatrix) {
  // Square, tall and wide, so that k, the smaller dimension, is taken from the rows as well as
  // from the columns.
  const Dense shapes[] = {RandomDense(4, 4, 1), RandomDense(5, 3, 2), RandomDense(3, 5, 3)};
  for (const Dense &a : shapes) {
    SCOPED_TRACE(std::to_string(a.rows) + " by " + std::to_string(a.cols));
    const int m = a.rows, n = a.cols, k = m < n ? m : n;
    MatrixPtr A = MatrixFrom(a), X(CreateMatrix(m, n));
    PermutationPtr P(CreatePermutation(m));
    ASSERT_EQ(LU(P.get(), X.get(), A.get()), 1);
    // The permutation is a table of row interchanges, and use is how many of its entries count:
    // one for each of the k elimination steps, though the table has room for m.
    EXPECT_EQ(P->use, k);
    // Both factors come back packed in one matrix: L strictly below the diagonal in the first k
    // columns, U on and above it in the first k rows. In the 5 by 3 case f(4, 2) belongs to L; in
    // the 3 by 5 case f(0, 4) belongs to U.
    Dense f = DenseOf(X.get()), L(m, k), U(k, n);
    for (int i = 0; i < m; i++)
      for (int j = 0; j < n; j++) {
        if (i > j && j < k) L(i, j) = f(i, j);
        if (i <= j && i < k) U(i, j) = f(i, j);
      }
    // The unit diagonal of L is implied and not stored, since those places hold the diagonal of U.
    for (int i = 0; i < k; i++) L(i, i) = 1.0;
    Dense plu = NaiveProduct(PermutationDense(P->x, m, P->use), NaiveProduct(L, U));
    EXPECT_LT(MaxAbsDifference(plu, a), 1e-14);
    EXPECT_EQ(DenseOf(A.get()).a, a.a);

    // This overwrites A, so it has to follow the check that the first call left A alone. The
    // packed factors must agree with the earlier ones to the last bit.
    ASSERT_EQ(LU(P.get(), A.get(), A.get()), 1);  // in place
    EXPECT_EQ(DenseOf(A.get()).a, f.a);
  }

  MatrixPtr ones = MatrixFrom(FromRows(2, 2, {1, 1, 1, 1}));
  PermutationPtr P(CreatePermutation(2));
  EXPECT_EQ(LU(P.get(), ones.get(), ones.get()), 1) << "a singular matrix factors";
  // M[3] is the last pivot, 1 - 1 * 1 = 0. Success here means that the factors exist, so a caller
  // who divides by the pivots has to look for zeros.
  EXPECT_EQ(ones->M[3], 0.0);
  // The two candidates for the first pivot are equal and the first is kept. Interchange targets
  // count from 0, so a table with x[k] = k moves nothing.
  EXPECT_EQ(P->x[0], 0);
  EXPECT_EQ(P->x[1], 1);

  // The matrix has two rows and the permutation has room for three. The matrix holds factors by
  // now, but only its shape matters for this refusal.
  PermutationPtr wrong(CreatePermutation(3));
  EXPECT_EQ(LU(wrong.get(), ones.get(), ones.get()), 0);
  EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
  EXPECT_EQ(LU(nullptr, ones.get(), ones.get()), 0);
  EXPECT_EQ(kb_GetError(), ERR_NULL_POINTER);
}

// Checks Q'Q and not QQ', because a tall Q with orthonormal columns gives the identity only in the
// first order.
void ExpectOrthonormalColumns(const Dense &q) {
  EXPECT_LT(MaxAbsDifference(NaiveProduct(NaiveTranspose(q), q), IdentityDense(q.cols)), 1e-14);
}

TEST_F(Decompositions, QRInEveryDestinationForm) {
  const Dense x = RandomDense(4, 3, 9);
  // A 0 stands for a factor that is not passed or not separate. The number of rows of R selects
  // the full form (4, as in X) or the compact one (3, the columns of X), and Q needs as many
  // columns as R has rows.
  struct Case {
    const char *why;
    int q_cols;  // 0: no Q
    int r_rows;  // 0: R is X itself
  } cases[] = {
      {"full R with Q", 4, 4}, {"compact R with Q", 3, 3}, {"R is X", 4, 0}, {"no Q", 0, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    MatrixPtr X = MatrixFrom(x);
    MatrixPtr R(c.r_rows ? CreateMatrix(c.r_rows, 3) : nullptr);
    MatrixPtr Q(c.q_cols ? CreateMatrix(4, c.q_cols) : nullptr);
    // Without a matrix of its own, R is written over X.
    TMatrix r = R ? R.get() : X.get();
    ASSERT_EQ(QR(Q.get(), r, X.get()), 1);
    Dense rd = DenseOf(r);
    // The entries below the diagonal must be exact zeros, not leftovers of the factorisation. The
    // bound on the columns matters for a 4 by 3 R, whose last row lies wholly below the diagonal.
    for (int i = 0; i < rd.rows; i++)
      for (int j = 0; j < i && j < rd.cols; j++) EXPECT_EQ(rd(i, j), 0.0);
    if (R) {
      EXPECT_EQ(DenseOf(X.get()).a, x.a) << "X is not changed";
    }
    if (Q) {
      Dense q = DenseOf(Q.get());
      ExpectOrthonormalColumns(q);
      // The product conforms in each case that has a Q: 4 by 4 times 4 by 3, or 4 by 3 times 3 by
      // 3.
      EXPECT_LT(MaxAbsDifference(NaiveProduct(q, Block(rd, q.cols, 3)), x), 1e-14);
    }
  }

  MatrixPtr X = MatrixFrom(x), Q(CreateMatrix(4, 4)), R2(CreateMatrix(2, 3)), R(CreateMatrix(4, 3));
  MatrixPtr Qbad(CreateMatrix(4, 3));
  // One matrix cannot receive both results, so Q and R as the same object is an argument error
  // even though 4 by 4 would be a valid shape for Q.
  EXPECT_EQ(QR(Q.get(), Q.get(), X.get()), 0);
  EXPECT_EQ(kb_GetError(), ERR_ARGUMENT);
  // Two rows fit neither the full form of R, which needs 4, nor the compact one, which needs 3.
  EXPECT_EQ(QR(Q.get(), R2.get(), X.get()), 0);
  EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
  EXPECT_EQ(QR(Qbad.get(), R.get(), X.get()), 0) << "Q must have R's rows as columns";
  EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
}

TEST_F(Decompositions, SVDKeepsEveryColumnOfAFullFactor) {
  // The length of d has to be the smaller of m and n. U and V may each be left out, be compact
  // with that many columns, or be full and square; a width in between is refused.
  struct Case {
    const char *why;
    int m, n;
    int u_cols, v_cols;  // 0: not given
    int d_len;
    int error;
  } cases[] = {
      {"tall, compact U", 4, 2, 2, 2, 2, 0},
      {"tall, full U beside a square V", 4, 2, 4, 2, 2, 0},
      {"tall, full U alone", 4, 2, 4, 0, 2, 0},
      {"tall, V alone", 4, 2, 0, 2, 2, 0},
      {"wide, compact V", 2, 4, 2, 2, 2, 0},
      {"wide, full V beside a square U", 2, 4, 2, 4, 2, 0},
      {"square, values only", 3, 3, 0, 0, 3, 0},
      {"d too long", 4, 2, 2, 2, 3, ERR_NOT_CONFORMABLE},
      {"U of neither shape", 4, 2, 3, 2, 2, ERR_NOT_CONFORMABLE},
      {"V of neither shape", 2, 4, 2, 3, 2, ERR_NOT_CONFORMABLE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    const Dense a = RandomDense(c.m, c.n, 21);
    MatrixPtr A = MatrixFrom(a);
    MatrixPtr U(c.u_cols ? CreateMatrix(c.m, c.u_cols) : nullptr);
    MatrixPtr V(c.v_cols ? CreateMatrix(c.n, c.v_cols) : nullptr);
    VectorPtr d(CreateVector(c.d_len));
    // Starts each row from a clear state, so a code left by a refused row cannot be taken for the
    // result of this one.
    kb_ClearError();
    int ok = SVD(U.get(), d.get(), V.get(), A.get());
    EXPECT_EQ(kb_GetError(), c.error);
    EXPECT_EQ(ok, c.error ? 0 : 1);
    if (!ok) continue;
    EXPECT_EQ(DenseOf(A.get()).a, a.a);
    const int k = c.d_len;
    for (int i = 0; i + 1 < k; i++) EXPECT_GE(d->v[i], d->v[i + 1]);
    // The values were just found to be in descending order, so a last one that is not negative
    // covers them all.
    EXPECT_GE(d->v[k - 1], 0.0);
    // Every column is checked, including those of a full factor that belong to no singular value,
    // such as columns 2 and 3 of the 4 by 4 U of a 4 by 2 matrix. The product below does not reach
    // those columns.
    if (U) ExpectOrthonormalColumns(DenseOf(U.get()));
    if (V) ExpectOrthonormalColumns(DenseOf(V.get()));
    if (U && V) {
      Dense s = Diagonal(ValuesOf(d.get()));
      Dense usv = NaiveProduct(NaiveProduct(Block(DenseOf(U.get()), c.m, k), s),
                               NaiveTranspose(Block(DenseOf(V.get()), c.n, k)));
      EXPECT_LT(MaxAbsDifference(usv, a), 1e-14);
    }
  }
  MatrixPtr A = MatrixFrom(RandomDense(3, 3, 1)), U(CreateMatrix(3, 3));
  VectorPtr d(CreateVector(3));
  // With a 3 by 3 matrix every shape fits, so the refusal can come only from U and V being the
  // same object.
  EXPECT_EQ(SVD(U.get(), d.get(), U.get(), A.get()), 0);
  EXPECT_EQ(kb_GetError(), ERR_ARGUMENT);
}

TEST_F(Decompositions, CholeskyFactors) {
  const Dense x = FromRows(2, 2, {4, 2, 2, 5});
  MatrixPtr X = MatrixFrom(x);
  // The factorisation is X = U'U. For this X it is exact: 2 * 2 = 4, 2 * 1 = 2 and 1 * 1 + 2 * 2 =
  // 5, which is why the factor can be compared without a tolerance.
  MatrixPtr U(CholeskyUT(nullptr, X.get()));
  ASSERT_TRUE(U);
  EXPECT_EQ(DenseOf(U.get()).a, FromRows(2, 2, {2, 1, 0, 2}).a);

  MatrixPtr L(CholeskyLT(nullptr, X.get()));
  ASSERT_TRUE(L);
  Dense l = DenseOf(L.get());
  EXPECT_EQ(l(0, 1), 0.0);
  // The lower form is X = L'L, not LL'. The last column of L has one nonzero entry, so its square
  // alone must give 5; with LL' this entry would be 2.
  EXPECT_NEAR(l(1, 1), std::sqrt(5.0), 1e-15);
  EXPECT_LT(MaxAbsDifference(NaiveProduct(NaiveTranspose(l), l), x), 1e-14);

  // Only the named triangle is read; in place and into a given matrix.
  MatrixPtr Y = MatrixFrom(FromRows(2, 2, {4, 2, 99, 5})), G(CreateMatrix(2, 2));
  // The 99 lies below the diagonal. The factor must match the one of the symmetric matrix and have
  // 0 in that place, so the 99 is neither used nor copied over.
  EXPECT_EQ(CholeskyUT(G.get(), Y.get()), G.get());
  EXPECT_EQ(DenseOf(G.get()).a, FromRows(2, 2, {2, 1, 0, 2}).a);
  // Runs after the call with G, since it replaces the input by its factor.
  EXPECT_EQ(CholeskyUT(Y.get(), Y.get()), Y.get());
  EXPECT_EQ(DenseOf(Y.get()).a, FromRows(2, 2, {2, 1, 0, 2}).a);

  // The eigenvalues of this matrix are 3 and -1. Elimination shows it at the second pivot, 1 - 2 *
  // 2 = -3, which has no real square root.
  MatrixPtr indefinite = MatrixFrom(FromRows(2, 2, {1, 2, 2, 1}));
  EXPECT_EQ(CholeskyUT(nullptr, indefinite.get()), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NOT_POSITIVE_DEFINITE);
  EXPECT_EQ(CholeskyLT(nullptr, indefinite.get()), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NOT_POSITIVE_DEFINITE);
  MatrixPtr wrong(CreateMatrix(3, 3));
  EXPECT_EQ(CholeskyUT(wrong.get(), X.get()), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
}

// -----------------------------------------------------------------------------------------
// Inverses

enum class Dest { Created, Given, Aliased };
// The three ways to pass a destination: null, so that the routine creates the result; a separate
// matrix or vector; or the input itself, which is then overwritten.
const Dest kDests[] = {Dest::Created, Dest::Given, Dest::Aliased};
const char *Name(Dest d) { return d == Dest::Created ? "created" : d == Dest::Given ? "given" : "aliased"; }

// Runs inverse(X, Y) with the destination made as d says; returns the result's values.
Dense RunInverse(const std::function<TMatrix(TMatrix, TMatrix)> &inverse, const Dense &y, Dest d) {
  MatrixPtr Y = MatrixFrom(y), given(CreateMatrix(y.rows, y.cols));
  // The separate matrix is made for every form but passed only for Given. Both local matrices are
  // released by their smart pointers.
  TMatrix dest = d == Dest::Created ? nullptr : d == Dest::Given ? given.get() : Y.get();
  TMatrix r = inverse(dest, Y.get());
  EXPECT_TRUE(r) << kb_GetErrorMessage();
  // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is recorded
  // above and an empty matrix is returned before anything reads the null result.
  if (!r) return Dense();
  if (d != Dest::Created) {
    EXPECT_EQ(r, dest);
  }
  if (d == Dest::Given) {
    EXPECT_EQ(DenseOf(Y.get()).a, y.a);
  }
  Dense result = DenseOf(r);
  // Only a created result belongs to this function. In the other two forms r points to a matrix
  // that a smart pointer already owns, and freeing it here would free it twice.
  if (d == Dest::Created) FreeMatrix(r);
  return result;
}

struct InverseRoutine {
  const char *name;
  TMatrix (*fn)(TMatrix, TMatrix);
};
// The Cholesky routine needs a symmetric positive definite matrix, so this table suits an input
// such as the Hilbert matrix, not an arbitrary square one.
const InverseRoutine kGeneralInverses[] = {
    {"Inverse_LU", Inverse_LU}, {"Inverse_SVD", Inverse_SVD}, {"Inverse_Cholesky", Inverse_Cholesky}};

TEST_F(Decompositions, HilbertInverseIsExact) {
  Dense h(3, 3);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) h(i, j) = 1.0 / (i + j + 1);
  // The inverse of a Hilbert matrix has integer entries, so the reference carries no rounding. The
  // tolerance is looser than elsewhere because the matrix magnifies rounding errors and the
  // entries go up to 192.
  const Dense exact = FromRows(3, 3, {9, -36, 30, -36, 192, -180, 30, -180, 180});
  for (const InverseRoutine &r : kGeneralInverses)
    for (Dest d : kDests) {
      SCOPED_TRACE(std::string(r.name) + ", " + Name(d));
      EXPECT_LT(MaxAbsDifference(RunInverse(r.fn, h, d), exact), 1e-10);
    }
}

TEST_F(Decompositions, TriangularInverses) {
  const InverseRoutine routines[] = {{"Inverse_UT", Inverse_UT}, {"Inverse_LT", Inverse_LT}};
  for (const InverseRoutine &r : routines) {
    // The triangle is chosen by comparing the function pointer, so a routine added to the table
    // would be treated as a lower one unless this line changes.
    const bool upper = r.fn == Inverse_UT;
    const Dense t = Triangle(WellConditioned(5, 4), upper);
    for (Dest d : kDests) {
      SCOPED_TRACE(std::string(r.name) + ", " + Name(d));
      Dense inv = RunInverse(r.fn, t, d);
      EXPECT_LT(MaxAbsDifference(NaiveProduct(t, inv), IdentityDense(5)), 1e-14);
      // The difference has to be exactly zero: the other triangle of the result may not hold even
      // a rounding error.
      EXPECT_EQ(MaxAbsDifference(Triangle(inv, upper), inv), 0.0) << "same triangle";
    }
    Dense z = t;
    // The determinant of a triangular matrix is the product of its diagonal, so one zero there
    // makes it exactly singular.
    z(2, 2) = 0.0;
    MatrixPtr Z = MatrixFrom(z), X(CreateMatrix(5, 5));
    EXPECT_EQ(r.fn(X.get(), Z.get()), nullptr);
    EXPECT_EQ(kb_GetError(), ERR_SINGULAR);
    EXPECT_EQ(r.fn(nullptr, Z.get()), nullptr);
  }
}

TEST_F(Decompositions, InverseFailures) {
  // The code is the one that the inverse reports, which can differ from that of the factorisation:
  // CholeskyUT reports the indefinite matrix as not positive definite, Inverse_Cholesky reports
  // the same matrix as singular.
  struct Case {
    const char *why;
    TMatrix (*fn)(TMatrix, TMatrix);
    Dense y;
    int error;
  } cases[] = {
      {"LU of a singular matrix", Inverse_LU, FromRows(2, 2, {1, 1, 1, 1}), ERR_SINGULAR},
      {"SVD below the tolerance", Inverse_SVD, Diagonal({1, 1e-17}), ERR_SINGULAR},
      {"SVD of the zero matrix", Inverse_SVD, Diagonal({0, 0}), ERR_SINGULAR},
      {"Cholesky of an indefinite matrix", Inverse_Cholesky, FromRows(2, 2, {1, 2, 2, 1}), ERR_SINGULAR},
      {"LU not square", Inverse_LU, Dense(2, 3), ERR_NOT_CONFORMABLE},
      {"SVD not square", Inverse_SVD, Dense(3, 2), ERR_NOT_CONFORMABLE},
      {"Cholesky not square", Inverse_Cholesky, Dense(1, 2), ERR_NOT_CONFORMABLE},
      {"UT not square", Inverse_UT, Dense(2, 1), ERR_NOT_CONFORMABLE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    MatrixPtr Y = MatrixFrom(c.y);
    kb_ClearError();
    EXPECT_EQ(c.fn(nullptr, Y.get()), nullptr);
    EXPECT_EQ(kb_GetError(), c.error);
  }
  MatrixPtr ones = MatrixFrom(FromRows(2, 2, {1, 1, 1, 1}));
  // The same failure with the input as destination. It must return null here too, not the pointer
  // it was given.
  EXPECT_EQ(Inverse_LU(ones.get(), ones.get()), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_SINGULAR);
  EXPECT_EQ(Inverse_LU(nullptr, nullptr), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NULL_POINTER);

  // Just above the tolerance the SVD inverse goes through, and so does a huge value.
  struct Passing {
    double small, inverse;
  } passing[] = {{1e-15, 1e15}, {1e15, 1e-15}};
  // In both rows the smaller singular value is 1e-15 of the larger one: 1e-15 against 1, then 1
  // against 1e15. The refused matrix above had a ratio of 1e-17.
  for (const Passing &p : passing) {
    MatrixPtr D = MatrixFrom(Diagonal({1, p.small}));
    MatrixPtr inv(Inverse_SVD(nullptr, D.get()));
    ASSERT_TRUE(inv) << p.small;
    EXPECT_NEAR(inv->M[0], 1.0, 1e-15);
    // Dividing by the expected value makes the check relative. Near 1e15 neighbouring doubles are
    // 0.125 apart, so an absolute tolerance of 1e-14 would demand an exact match.
    EXPECT_NEAR(inv->M[3] / p.inverse, 1.0, 1e-14);
    EXPECT_EQ(inv->M[1], 0.0);
    EXPECT_EQ(inv->M[2], 0.0);
  }
}

// -----------------------------------------------------------------------------------------
// Products with an inverse

enum class Operand { Created, Given, AliasInverted, AliasOther };

// The function wrapper gives all routines one argument order, so a single loop can drive them. For
// the forms that multiply by the inverse from the right, the lambdas swap the last two arguments.
struct MatrixForm {
  const char *name;
  bool upper, lower, left;  // the triangle of the inverted matrix (neither: general)
  std::function<TMatrix(TMatrix, TMatrix, TMatrix)> fn;  // (dest, inverted, other)
};

TEST_F(Decompositions, MatrixInverseProductsMatchInverseThenMultiply) {
  const MatrixForm forms[] = {
      {"InverseProductMM", false, false, true, [](TMatrix X, TMatrix T, TMatrix B) { return InverseProductMM(X, T, B); }},
      {"ProductInverseMM", false, false, false, [](TMatrix X, TMatrix T, TMatrix B) { return ProductInverseMM(X, B, T); }},
      {"InverseProductUM", true, false, true, [](TMatrix X, TMatrix T, TMatrix B) { return InverseProductUM(X, T, B); }},
      {"InverseProductLM", false, true, true, [](TMatrix X, TMatrix T, TMatrix B) { return InverseProductLM(X, T, B); }},
      {"ProductInverseMU", true, false, false, [](TMatrix X, TMatrix T, TMatrix B) { return ProductInverseMU(X, B, T); }},
      {"ProductInverseML", false, true, false, [](TMatrix X, TMatrix T, TMatrix B) { return ProductInverseML(X, B, T); }},
  };
  const Operand operands[] = {Operand::Created, Operand::Given, Operand::AliasInverted, Operand::AliasOther};
  const char *operand_names[] = {"created", "given", "destination is the inverted matrix",
                                 "destination is the other operand"};
  for (const MatrixForm &f : forms) {
    Dense t = WellConditioned(4, 17);
    // With only lower set, f.upper is false and Triangle keeps the lower part, so one call serves
    // both kinds.
    if (f.upper || f.lower) t = Triangle(t, f.upper);
    MatrixPtr T = MatrixFrom(t);
    // The reference is an explicit inverse followed by a plain product, a route that the solving
    // routines need not take. Inverse_LU itself is held against the exact Hilbert inverse above.
    MatrixPtr inverse(Inverse_LU(nullptr, T.get()));
    ASSERT_TRUE(inverse);
    for (int shape = 0; shape < 2; shape++) {
      // A rectangular other operand, and a square one with which every aliasing exists.
      const int cols = shape == 0 ? 3 : 4;
      // The side that meets the 4 by 4 inverse must be 4: the rows of the other operand when the
      // inverse stands on the left, its columns when it stands on the right.
      const Dense b = f.left ? RandomDense(4, cols, 31) : RandomDense(cols, 4, 31);
      const Dense expected =
          f.left ? NaiveProduct(DenseOf(inverse.get()), b) : NaiveProduct(b, DenseOf(inverse.get()));
      for (int o = 0; o < 4; o++) {
        const Operand op = operands[o];
        // The result has the shape of the other operand, so the 4 by 4 inverted matrix can receive
        // it only when that operand is square as well.
        if (op == Operand::AliasInverted && cols != 4) continue;
        SCOPED_TRACE(std::string(f.name) + ", " + operand_names[o] + ", " + std::to_string(cols));
        // Fresh copies for every form, because an aliased call overwrites one of its operands.
        MatrixPtr Tc = MatrixFrom(t), B = MatrixFrom(b), given(CreateMatrix(b.rows, b.cols));
        TMatrix dest = op == Operand::Created ? nullptr
                       : op == Operand::Given ? given.get()
                       : op == Operand::AliasInverted ? Tc.get()
                                                      : B.get();
        TMatrix r = f.fn(dest, Tc.get(), B.get());
        ASSERT_TRUE(r) << kb_GetErrorMessage();
        // Takes ownership only of a result that the routine created. In the other forms r belongs
        // to given, Tc or B already.
        MatrixPtr created(op == Operand::Created ? r : nullptr);
        if (dest) {
          EXPECT_EQ(r, dest);
        }
        EXPECT_LT(MaxAbsDifference(DenseOf(r), expected), 1e-13);
        // An operand that is not the destination must come back unchanged, so an aliased call may
        // destroy only the matrix it was told to overwrite.
        if (op != Operand::AliasInverted) {
          EXPECT_EQ(DenseOf(Tc.get()).a, t.a);
        }
        if (op != Operand::AliasOther) {
          EXPECT_EQ(DenseOf(B.get()).a, b.a);
        }
      }
    }
    // The 3 by 3 matrix is tried first as the other operand and then as the destination, so both
    // shape checks are reached.
    MatrixPtr wrong(CreateMatrix(3, 3)), B = MatrixFrom(RandomDense(4, 4, 2));
    EXPECT_EQ(f.fn(nullptr, T.get(), wrong.get()), nullptr) << f.name;
    EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
    EXPECT_EQ(f.fn(wrong.get(), T.get(), B.get()), nullptr) << f.name;
    EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
    EXPECT_EQ(f.fn(nullptr, nullptr, B.get()), nullptr) << f.name;
    EXPECT_EQ(kb_GetError(), ERR_NULL_POINTER);
  }
}

struct VectorForm {
  const char *name;
  bool upper, lower, left;
  std::function<TVector(TVector, TMatrix, TVector)> fn;  // (dest, inverted, other)
};

TEST_F(Decompositions, VectorInverseProductsMatchInverseThenMultiply) {
  const VectorForm forms[] = {
      {"InverseProductMV", false, false, true, [](TVector x, TMatrix T, TVector z) { return InverseProductMV(x, T, z); }},
      {"ProductInverseVM", false, false, false, [](TVector x, TMatrix T, TVector z) { return ProductInverseVM(x, z, T); }},
      {"InverseProductUV", true, false, true, [](TVector x, TMatrix T, TVector z) { return InverseProductUV(x, T, z); }},
      {"InverseProductLV", false, true, true, [](TVector x, TMatrix T, TVector z) { return InverseProductLV(x, T, z); }},
      {"ProductInverseVU", true, false, false, [](TVector x, TMatrix T, TVector z) { return ProductInverseVU(x, z, T); }},
      {"ProductInverseVL", false, true, false, [](TVector x, TMatrix T, TVector z) { return ProductInverseVL(x, z, T); }},
  };
  const std::vector<double> z = {0.5, -1.25, 2.0, 3.5, -0.75};
  for (const VectorForm &f : forms) {
    Dense t = WellConditioned(5, 23);
    if (f.upper || f.lower) t = Triangle(t, f.upper);
    MatrixPtr T = MatrixFrom(t);
    MatrixPtr inverse(Inverse_LU(nullptr, T.get()));
    ASSERT_TRUE(inverse);
    Dense inv = DenseOf(inverse.get());
    // y'*inv(T) as a column is inv(T)'*y.
    const Dense expected = NaiveProduct(f.left ? inv : NaiveTranspose(inv), ColumnDense(z));
    // A vector result cannot share storage with the matrix argument, so the three destination
    // forms cover every aliasing there is.
    for (Dest d : kDests) {
      SCOPED_TRACE(std::string(f.name) + ", " + Name(d));
      VectorPtr Z = VectorFrom(z), given(CreateVector(5));
      TVector dest = d == Dest::Created ? nullptr : d == Dest::Given ? given.get() : Z.get();
      TVector r = f.fn(dest, T.get(), Z.get());
      ASSERT_TRUE(r) << kb_GetErrorMessage();
      VectorPtr created(d == Dest::Created ? r : nullptr);
      if (dest) {
        EXPECT_EQ(r, dest);
      }
      EXPECT_LT(MaxDiff(ValuesOf(r), expected.a), 1e-13);
      // T is shared by all destination forms, so this also guards the later passes, which would
      // otherwise work on a changed matrix.
      EXPECT_EQ(DenseOf(T.get()).a, t.a);
    }
    // One element short, used first as the operand and then as the destination.
    VectorPtr shortv(CreateVector(4)), Z = VectorFrom(z);
    EXPECT_EQ(f.fn(nullptr, T.get(), shortv.get()), nullptr) << f.name;
    EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
    EXPECT_EQ(f.fn(shortv.get(), T.get(), Z.get()), nullptr) << f.name;
    EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
  }
}

TEST_F(Decompositions, SingularInverseProducts) {
  // The zero at the end of the diagonal makes this upper triangle exactly singular, with no
  // rounding involved.
  const Dense u = FromRows(3, 3, {1, 2, 3, 0, 4, 5, 0, 0, 0});
  const std::vector<double> z = {1, 2, 3};
  MatrixPtr U = MatrixFrom(u);
  VectorPtr Z = VectorFrom(z), x(CreateVector(3));
  // The destination starts out different from z, so finding z in it afterwards shows that the
  // right-hand side was copied in before the zero pivot was reported.
  x->v[0] = 7;
  EXPECT_EQ(InverseProductUV(x.get(), U.get(), Z.get()), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_SINGULAR);
  EXPECT_EQ(ValuesOf(x.get()), z) << "a given destination keeps the right-hand side";
  EXPECT_EQ(InverseProductUV(nullptr, U.get(), Z.get()), nullptr);
  EXPECT_EQ(ProductInverseVU(nullptr, Z.get(), U.get()), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_SINGULAR);

  // LU-based forms on a singular matrix.
  MatrixPtr ones = MatrixFrom(FromRows(3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}));
  // After the first pivot, elimination leaves 1 - 1 * 1 = 0 everywhere, so the zero pivot is exact
  // and does not depend on a tolerance.
  EXPECT_EQ(InverseProductMV(nullptr, ones.get(), Z.get()), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_SINGULAR);
  EXPECT_EQ(ProductInverseVM(nullptr, Z.get(), ones.get()), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_SINGULAR);
  MatrixPtr B = MatrixFrom(RandomDense(3, 2, 1));
  EXPECT_EQ(InverseProductMM(nullptr, ones.get(), B.get()), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_SINGULAR);
}

// -----------------------------------------------------------------------------------------
// Solves with stored LU factors

TEST_F(Decompositions, LUSolvesWithStoredFactors) {
  // A = P*L*U with pivots (2, 2, 2) and |L| < 1, so that partial pivoting finds them again;
  // this interchange table is one where writing x[p[k]] = w_k is not P*w.
  const int p[3] = {2, 2, 2};
  const Dense L = FromRows(3, 3, {1, 0, 0, 0.5, 1, 0, -0.25, 0.5, 1});
  const Dense U = FromRows(3, 3, {4, 1, -2, 0, 3, 1, 0, 0, 2});
  // The table swaps rows 0 and 2, then 1 and 2, then nothing, so P*w is (w1, w2, w0). Its entries
  // are all 2, so taking them as target positions would write three times to x[2] and never to the
  // others.
  const Dense a = NaiveProduct(PermutationDense(p, 3, 3), NaiveProduct(L, U));
  MatrixPtr A = MatrixFrom(a), F(CreateMatrix(3, 3));
  PermutationPtr P(CreatePermutation(3));
  ASSERT_EQ(LU(P.get(), F.get(), A.get()), 1);
  // Confirms that the factorisation found the intended interchanges. Without this the solves could
  // pass on an easier table and miss the case built above.
  ASSERT_EQ(std::vector<int>(P->x, P->x + 3), std::vector<int>(p, p + 3));

  const std::vector<double> y = {1.0, -2.0, 0.5};
  struct Form {
    const char *name;
    TVector (*fn)(TVector, TVector, TMatrix, TPermutation);
    // LU_SolveColM solves A*x = y and LU_SolveRowM solves x'*A = y', which written for a column is
    // A'*x = y. Both use the same stored factors.
    Dense applied;  // the matrix that the solution must reproduce y through
  } forms[] = {{"LU_SolveColM", LU_SolveColM, a}, {"LU_SolveRowM", LU_SolveRowM, NaiveTranspose(a)}};
  for (const Form &f : forms)
    for (Dest d : kDests) {
      SCOPED_TRACE(std::string(f.name) + ", " + Name(d));
      VectorPtr Y = VectorFrom(y), given(CreateVector(3));
      TVector dest = d == Dest::Created ? nullptr : d == Dest::Given ? given.get() : Y.get();
      TVector x = f.fn(dest, Y.get(), F.get(), P.get());
      ASSERT_TRUE(x);
      VectorPtr created(d == Dest::Created ? x : nullptr);
      // Multiplies the solution back and compares with y, so no reference solution is needed.
      EXPECT_LT(MaxDiff(NaiveProduct(f.applied, ColumnDense(ValuesOf(x))).a, y), 1e-14);
    }
}

TEST_F(Decompositions, LUSolvesRefusePermutationsThatDoNotFitAndZeroPivots) {
  const Dense a = WellConditioned(3, 5);
  MatrixPtr A = MatrixFrom(a), F(CreateMatrix(3, 3));
  PermutationPtr P(CreatePermutation(3)), small(CreatePermutation(2));
  ASSERT_EQ(LU(P.get(), F.get(), A.get()), 1);
  // The nines mark the destination: as long as they are there, a refused call has written nothing.
  VectorPtr y = VectorFrom({1, 2, 3}), x = VectorFrom({9, 9, 9});

  for (auto fn : {LU_SolveColM, LU_SolveRowM}) {
    EXPECT_EQ(fn(x.get(), y.get(), F.get(), small.get()), nullptr) << "dim below n";
    EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
    // The matrix has three rows, so a count of four interchanges cannot belong to it.
    P->use = 4;
    EXPECT_EQ(fn(x.get(), y.get(), F.get(), P.get()), nullptr) << "use above n";
    EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
    // Back to a valid count that still includes entry 1, so the next refusal comes from the target
    // stored there: 3, where 0 to 2 are valid.
    P->use = 2;
    int saved = P->x[1];
    P->x[1] = 3;
    EXPECT_EQ(fn(x.get(), y.get(), F.get(), P.get()), nullptr) << "target outside";
    EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
    // The loop runs once per solver with the same permutation, so the entry is put back for the
    // second one.
    P->x[1] = saved;
    EXPECT_EQ(fn(x.get(), nullptr, F.get(), P.get()), nullptr);
    EXPECT_EQ(kb_GetError(), ERR_NULL_POINTER);
    EXPECT_EQ(ValuesOf(x.get()), std::vector<double>({9, 9, 9}));
  }

  MatrixPtr ones = MatrixFrom(FromRows(3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}));
  // The factorisation succeeds and leaves 1, 0, 0 on the diagonal of U. It also refills P, which
  // the refusals above had altered.
  ASSERT_EQ(LU(P.get(), ones.get(), ones.get()), 1);
  for (auto fn : {LU_SolveColM, LU_SolveRowM}) {
    kb_ClearError();
    EXPECT_EQ(fn(x.get(), y.get(), ones.get(), P.get()), nullptr);
    EXPECT_EQ(kb_GetError(), ERR_SINGULAR);
    EXPECT_EQ(ValuesOf(x.get()), std::vector<double>({9, 9, 9})) << "nothing divided or written";
    EXPECT_EQ(fn(nullptr, y.get(), ones.get(), P.get()), nullptr);
  }
}

// -----------------------------------------------------------------------------------------
// Ranks and cross products

TEST_F(Decompositions, RankCountsSingularValuesAboveTheTolerance) {
  // A failure returns -1 because 0 is a valid rank, that of the zero matrix. The tolerance is
  // relative to the largest singular value: 1e-9 beside 1 is not counted, 2e-8 beside 1 is.
  struct Case {
    const char *why;
    Dense x;
    int rank;
    int error;
  } cases[] = {
      {"two equal columns", FromRows(3, 2, {1, 1, 2, 2, 3, 3}), 1, 0},
      {"wider than tall", Dense(2, 3, 1.0), -1, ERR_NOT_CONFORMABLE},
      {"zero matrix", Dense(3, 3, 0.0), 0, 0},
      {"identity", IdentityDense(4), 4, 0},
      {"value below 1.06e-8 of the largest", Diagonal({1, 1e-9, 1}), 2, 0},
      {"value above 1.06e-8 of the largest", Diagonal({1, 2e-8}), 2, 0},
      {"random tall", RandomDense(5, 3, 8), 3, 0},
      {"third column the sum of the others", FromRows(4, 3, {1, 0, 1, 2, 1, 3, 0, 5, 5, -1, 2, 1}), 2, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    MatrixPtr X = MatrixFrom(c.x);
    kb_ClearError();
    EXPECT_EQ(Rank_SVD(X.get()), c.rank);
    EXPECT_EQ(kb_GetError(), c.error);
  }
  EXPECT_EQ(Rank_SVD(nullptr), -1);
  EXPECT_EQ(kb_GetError(), ERR_NULL_POINTER);
}

// For n - 1 columns of length n the result is a vector orthogonal to all of them, and it is zero
// when the columns are dependent.
TEST_F(Decompositions, CrossProductsMatchTheCofactorFormula) {
  struct Case {
    const char *why;
    Dense y;
  } cases[] = {
      {"e1, e2", FromRows(3, 2, {1, 0, 0, 1, 0, 0})},
      {"(1, 0)'", FromRows(2, 1, {1, 0})},
      {"(0, 1)'", FromRows(2, 1, {0, 1})},
      {"(-3, 4)'", FromRows(2, 1, {-3, 4})},
      {"random 3", RandomDense(3, 2, 41)},
      {"random 4", RandomDense(4, 3, 42)},
      {"random 5", RandomDense(5, 4, 43)},
      {"random 6", RandomDense(6, 5, 44)},
      {"pivoting needed", FromRows(3, 2, {0, 1, 0, 2, 5, 0})},
      {"rank deficient", FromRows(4, 3, {1, 1, 0, 2, 2, 1, 3, 3, 5, 4, 4, 2})},
  };
  struct Routine {
    const char *name;
    TVector (*fn)(TVector, TMatrix);
  } routines[] = {{"CrossProduct_LU", CrossProduct_LU}, {"CrossProduct_QR", CrossProduct_QR}};
  for (const Case &c : cases)
    for (const Routine &r : routines)
      for (bool given : {false, true}) {
        SCOPED_TRACE(std::string(c.why) + ", " + r.name + (given ? ", given" : ", created"));
        const int n = c.y.rows;
        const std::vector<double> expected = CofactorCrossProduct(c.y);
        MatrixPtr Y = MatrixFrom(c.y);
        // A null destination asks the routine to create the vector, which the smart pointer below
        // then owns.
        VectorPtr dest(given ? CreateVector(n) : nullptr);
        TVector x = r.fn(dest.get(), Y.get());
        ASSERT_TRUE(x) << kb_GetErrorMessage();
        VectorPtr created(given ? nullptr : x);
        std::vector<double> xs = ValuesOf(x);
        // The bound also limits the length of the cross product, so rounding is judged against it.
        // The floor of 1 keeps the tolerance from falling below 1e-14 when the columns are short.
        const double scale = std::max(1.0, HadamardBound(c.y));
        EXPECT_LT(MaxDiff(xs, expected), 1e-14 * scale);
        // Appends x to Y as the last column. For Y = (0, 1)' the result is x = (-1, 0)', and the
        // determinant of the rows (0, -1) and (1, 0) is 1, the squared length of x.
        Dense yx(n, n);
        for (int i = 0; i < n; i++) {
          for (int j = 0; j < n - 1; j++) yx(i, j) = c.y(i, j);
          yx(i, n - 1) = xs[i];
        }
        double norm2 = 0.0;
        for (double v : xs) norm2 += v * v;
        // Orthogonality and length would also hold for -x, but that would make the determinant
        // negative, so this identity fixes the sign. Both sides grow with the square of the
        // length, hence the squared scale.
        EXPECT_NEAR(LeibnizDeterminant(yx), norm2, 1e-13 * scale * scale) << "det[Y x] = |x|^2";
        EXPECT_EQ(DenseOf(Y.get()).a, c.y.a);
      }
  for (const Routine &r : routines) {
    // The square matrix has one column too many, since n rows call for n - 1 columns. The
    // destination of length 2 is one short for the three rows of Y.
    MatrixPtr square = MatrixFrom(RandomDense(3, 3, 1)), Y = MatrixFrom(RandomDense(3, 2, 1));
    VectorPtr wrong(CreateVector(2));
    EXPECT_EQ(r.fn(nullptr, square.get()), nullptr) << r.name;
    EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
    EXPECT_EQ(r.fn(wrong.get(), Y.get()), nullptr) << r.name;
    EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
  }
  // The exact cases.
  MatrixPtr Y = MatrixFrom(FromRows(2, 1, {1, 0}));
  VectorPtr x(CrossProduct_QR(nullptr, Y.get()));
  EXPECT_EQ(ValuesOf(x.get()), std::vector<double>({0, 1}));
}

}  // namespace
