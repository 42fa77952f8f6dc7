// LU, QR, singular-value and Cholesky decompositions of the matrix records, and the
// inverses, inverse products, solves, determinants, ranks and cross products built on them.
// Argument checks come first, in the order of matrix.h; the arithmetic is left to kernels.h.
#include "matrix/decompositions.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "error/error.h"
#include "matrix/kernels.h"
#include "matrix/matrix.h"
#include "matrix/record_checks.h"

namespace {

using msv_records::conformable;
using msv_records::elements;
using msv_records::fail;
using msv_records::present;

// ---------------------------------------------------------------------------------------
// Small helpers shared by every routine of this file.

// A destination fits when it is to be created or already has the result's size.
bool fits(TMatrix X, int rows, int cols) { return !X || (X->nrows == rows && X->ncols == cols); }
bool fits(TVector x, int n) { return !x || x->n == n; }

bool square(TMatrix X) { return X->nrows == X->ncols; }

struct FreeDeleter {
  void operator()(void *p) const { std::free(p); }
};
template <class T>
using Scratch = std::unique_ptr<T[], FreeDeleter>;

template <class T>
Scratch<T> scratch(size_t n) {
  return Scratch<T>(static_cast<T *>(std::malloc(n * sizeof(T))));
}

Scratch<double> copy_of(const double *values, size_t n) {
  Scratch<double> c = scratch<double>(n);
  if (c) std::memcpy(c.get(), values, n * sizeof(double));
  return c;
}

// Frees a record that this operation created unless it is released to the caller.
template <class R, void (*Free)(R)>
class Created {
 public:
  explicit Created(R r, bool owned) : r_(r), owned_(owned) {}
  ~Created() {
    if (owned_) Free(r_);
  }
  Created(const Created &) = delete;
  Created &operator=(const Created &) = delete;
  R get() const { return r_; }
  R release() {
    owned_ = false;
    return r_;
  }

 private:
  R r_;
  bool owned_;
};
using CreatedMatrix = Created<TMatrix, FreeMatrix>;
using CreatedVector = Created<TVector, FreeVector>;
using CreatedPermutation = Created<TPermutation, FreePermutation>;

// ---------------------------------------------------------------------------------------
// LU factors of a work copy of a square matrix, shared by the inverse products, the
// inverse and the determinants.

struct LUWork {
  int n = 0;
  Scratch<int> p;
  Scratch<double> a;
};

// Factors a copy of the square Y. Returns 0, ERR_OUT_OF_MEMORY, or the kernel's failure
// code; records nothing, so that each caller reports in its own way.
int factor_copy(LUWork &w, TMatrix Y) {
  w.n = Y->nrows;
  w.p = scratch<int>(static_cast<size_t>(w.n));
  w.a = copy_of(Y->M, elements(Y));
  if (!w.p || !w.a) return ERR_OUT_OF_MEMORY;
  return bLU(w.p.get(), w.a.get(), w.n, w.n, 1);
}

// As factor_copy, recording the failure the way the inverse products do.
bool factor_or_record(LUWork &w, TMatrix Y) {
  int rc = factor_copy(w, Y);
  if (rc) kb_Error(rc == ERR_OUT_OF_MEMORY ? ERR_OUT_OF_MEMORY : ERR_SINGULAR);
  return rc == 0;
}

// b (n by cols) = inv(P*L*U)*b for left; for right, b viewed row-major as n by cols
// holds B' and becomes inv((P*L*U)')*B', that is B*inv(P*L*U) in b's own layout.
// p holds q interchanges. Returns ERR_SINGULAR (b untouched in the right form) for a zero
// on U's diagonal.
int lu_solve(const double *lu, const int *p, int q, double *b, int n, int cols, bool left) {
  if (left) {
    bPermutationMultiply(p, b, n, cols, q, 1, 1);
    bSolveUnitTriangular(lu, b, n, cols, 0, 1, 1);
    return bSolveTriangular(lu, b, n, cols, 1, 1, 1);
  }
  int rc = bSolveTriangular(lu, b, n, cols, 0, 0, 0);
  if (rc) return rc;
  bSolveUnitTriangular(lu, b, n, cols, 1, 0, 0);
  return bPermutationMultiply(p, b, n, cols, q, 0, 0);
}

// The same with a triangular T alone: upper names T's own triangle.
int triangular_solve(const double *t, double *b, int n, int cols, bool upper, bool left) {
  if (left) return bSolveTriangular(t, b, n, cols, upper ? 1 : 0, 1, 1);
  return bSolveTriangular(t, b, n, cols, upper ? 0 : 1, 0, 0);
}

// Checks of the products with an inverse: A is the n-by-n matrix to invert, R the other
// operand, whose rows (left) or columns (right) must be n.
bool inverse_product_args(TMatrix X, TMatrix A, TMatrix R, bool left) {
  if (!present(A, R)) return false;
  int shared = left ? R->nrows : R->ncols;
  return conformable(square(A) && A->nrows == shared) && conformable(fits(X, R->nrows, R->ncols));
}
bool inverse_product_args(TVector x, TMatrix A, TVector r) {
  if (!present(A, r)) return false;
  return conformable(square(A) && A->nrows == r->n) && conformable(fits(x, r->n));
}

// X = inv(A)*R or R*inv(A) through the LU factors of a copy of A.
TMatrix lu_inverse_product(TMatrix X, TMatrix A, TMatrix R, bool left) {
  if (!inverse_product_args(X, A, R, left)) return nullptr;
  LUWork w;
  if (!factor_or_record(w, A)) return nullptr;
  bool created = !X;
  if (!(X = EquateMatrix(X, R))) return nullptr;
  CreatedMatrix dest(X, created);
  if (lu_solve(w.a.get(), w.p.get(), w.n, X->M, w.n, left ? X->ncols : X->nrows, left))
    return fail(ERR_SINGULAR);
  return dest.release();
}

TVector lu_inverse_product(TVector x, TMatrix A, TVector r, bool left) {
  if (!inverse_product_args(x, A, r)) return nullptr;
  LUWork w;
  if (!factor_or_record(w, A)) return nullptr;
  bool created = !x;
  if (!(x = EquateVector(x, r))) return nullptr;
  CreatedVector dest(x, created);
  if (lu_solve(w.a.get(), w.p.get(), w.n, x->v, w.n, 1, left)) return fail(ERR_SINGULAR);
  return dest.release();
}

// Sets the destination from R (the identity when R is null) and solves it against the
// triangular T. A destination that is T itself is solved against a copy of T taken
// before the destination is overwritten.
TMatrix triangular_solve_into(TMatrix X, TMatrix T, TMatrix R, bool upper, bool left) {
  const int n = T->nrows;
  Scratch<double> copy;
  const double *t = T->M;
  if (X == T) {
    if (!(copy = copy_of(T->M, elements(T)))) return fail(ERR_OUT_OF_MEMORY);
    t = copy.get();
  }
  bool created = !X;
  if (!(X = R ? EquateMatrix(X, R) : IdentityMatrix(X, n))) return nullptr;
  CreatedMatrix dest(X, created);
  if (int rc = triangular_solve(t, X->M, n, left ? X->ncols : X->nrows, upper, left))
    return fail(rc);
  return dest.release();
}

// X = inv(T)*R or R*inv(T) for triangular T.
TMatrix triangular_inverse_product(TMatrix X, TMatrix T, TMatrix R, bool upper, bool left) {
  if (!inverse_product_args(X, T, R, left)) return nullptr;
  return triangular_solve_into(X, T, R, upper, left);
}

TVector triangular_inverse_product(TVector x, TMatrix T, TVector r, bool upper, bool left) {
  if (!inverse_product_args(x, T, r)) return nullptr;
  bool created = !x;
  if (!(x = EquateVector(x, r))) return nullptr;
  CreatedVector dest(x, created);
  if (int rc = triangular_solve(T->M, x->v, T->nrows, 1, upper, left)) return fail(rc);
  return dest.release();
}

// X = inv(T) for triangular T.
TMatrix triangular_inverse(TMatrix X, TMatrix T, bool upper) {
  if (!present(T) || !conformable(square(T)) || !conformable(fits(X, T->nrows, T->ncols)))
    return nullptr;
  return triangular_solve_into(X, T, nullptr, upper, true);
}

// Log of |det| and the sign from an LU factorisation: the pivots among the first n - 1
// that interchange and the negative diagonal elements of U each change the sign. A zero
// on the diagonal ends the sum with *zero set. Diagonal read from the last to the first.
double lu_log_abs_det(const LUWork &w, int *sign, bool *zero) {
  const int n = w.n;
  int s = 1;
  for (int k = 0; k < n - 1; k++)
    if (w.p[k] != k) s = -s;
  double sum = 0.0;
  *zero = false;
  for (int i = n - 1; i >= 0; i--) {
    double u = w.a[i + static_cast<size_t>(i) * n];
    if (u > 0.0) {
      sum += std::log(u);
    } else if (u == 0.0) {
      *zero = true;
      break;
    } else {  // negative or not a number
      sum += std::log(-u);
      s = -s;
    }
  }
  *sign = s;
  return sum;
}

// Sign-times-magnitude of the product of the first k diagonal elements of the n-row
// column-major a, accumulated as a sum of logarithms; 0 when one of them is 0.
double signed_diagonal_product(const double *a, int rows, int k, int sign) {
  double sum = 0.0;
  for (int i = 0; i < k; i++) {
    double u = a[i + static_cast<size_t>(i) * rows];
    if (u == 0.0) return 0.0;
    if (u < 0.0) sign = -sign;
    sum += std::log(std::fabs(u));
  }
  return sign * std::exp(sum);
}

// Checks shared by the two cross products: Y n by n - 1, a given x of length n.
bool cross_product_args(TVector x, TMatrix Y) {
  return present(Y) && conformable(Y->ncols == Y->nrows - 1) && conformable(fits(x, Y->nrows));
}

// Checks shared by the two LU solves. The permutation must fit the factors: dim n, use at
// most n and every target used inside 0 .. n - 1. A zero or undefined pivot is singular.
bool lu_solve_args(TVector x, TVector y, TMatrix LU, TPermutation P) {
  if (!present(y, LU, P)) return false;
  const int n = y->n;
  if (!conformable(LU->nrows == n && LU->ncols == n && fits(x, n) && P->dim == n &&
                   P->use >= 0 && P->use <= n))
    return false;
  for (int k = 0; k < P->use; k++)
    if (!conformable(P->x[k] >= 0 && P->x[k] < n)) return false;
  for (int i = 0; i < n; i++) {
    double u = LU->M[i + static_cast<size_t>(i) * n];
    if (u == 0.0 || std::isnan(u)) {
      kb_Error(ERR_SINGULAR);
      return false;
    }
  }
  return true;
}

TVector lu_solve_stored(TVector x, TVector y, TMatrix LU, TPermutation P, bool left) {
  if (!lu_solve_args(x, y, LU, P)) return nullptr;
  if (!(x = EquateVector(x, y))) return nullptr;
  lu_solve(LU->M, P->x, P->use, x->v, y->n, 1, left);  // pivots already checked nonzero
  return x;
}

}  // namespace

// -----------------------------------------------------------------------------------------
// Decompositions

int LU(TPermutation P, TMatrix X, TMatrix A) {
  if (!present(P, X, A) || !conformable(P->dim == A->nrows)) return 0;
  if (X != A && !EquateMatrix(X, A)) return 0;
  if (int rc = bLU(P->x, X->M, X->nrows, X->ncols, 1)) {
    kb_Error(rc);
    return 0;
  }
  P->use = X->nrows < X->ncols ? X->nrows : X->ncols;
  return 1;
}

int QR(TMatrix Q, TMatrix R, TMatrix X) {
  if (!present(R, X)) return 0;
  if (Q && Q == R) {
    kb_Error(ERR_ARGUMENT);
    return 0;
  }
  const int m = X->nrows, n = X->ncols;
  const bool in_place = R == X;
  const bool full = !in_place && R->nrows == m;
  const bool compact = !in_place && R->nrows == n && n < m;
  if (!conformable(in_place || (R->ncols == n && (full || compact)))) return 0;
  if (Q && !conformable(Q->nrows == m && Q->ncols == R->nrows)) return 0;

  Scratch<double> work;
  double *x = R->M;
  if (compact) {
    if (!(work = copy_of(X->M, elements(X)))) {
      kb_Error(ERR_OUT_OF_MEMORY);
      return 0;
    }
    x = work.get();
  } else if (full) {
    std::memcpy(R->M, X->M, elements(X) * sizeof(double));
  }
  if (int rc = bQR(Q ? Q->M : nullptr, R->M, x, m, n, R->nrows, 1, 1, 1)) {
    kb_Error(rc);
    return 0;
  }
  return 1;
}

int SVD(TMatrix U, TVector d, TMatrix V, TMatrix A) {
  if (!present(d, A)) return 0;
  if (U && U == V) {
    kb_Error(ERR_ARGUMENT);
    return 0;
  }
  const int m = A->nrows, n = A->ncols, k = m < n ? m : n;
  if (!conformable(d->n == k)) return 0;
  if (U && !conformable(U->nrows == m && (U->ncols == m || U->ncols == k))) return 0;
  if (V && !conformable(V->nrows == n && (V->ncols == n || V->ncols == k))) return 0;
  // The compact form only when a given factor asks for fewer columns than the full form;
  // a full factor next to a factor whose compact and full shapes coincide keeps all its
  // columns.
  const bool compact = (U && U->ncols == k && k != m) || (V && V->ncols == k && k != n);
  if (int rc = bSVD_new(U ? U->M : nullptr, d->v, V ? V->M : nullptr, A->M, m, n, 1, 1, 1,
                        compact ? 1 : 0)) {
    kb_Error(rc);
    return 0;
  }
  return 1;
}

// -----------------------------------------------------------------------------------------
// Cholesky factors

static TMatrix cholesky(TMatrix T, TMatrix X, int upper) {
  if (!present(X) || !conformable(square(X)) || !conformable(fits(T, X->nrows, X->ncols)))
    return nullptr;
  bool created = !T;
  if (!(T = EquateMatrix(T, X))) return nullptr;
  CreatedMatrix dest(T, created);
  if (bCholesky(T->M, T->nrows, upper, 1)) return fail(ERR_NOT_POSITIVE_DEFINITE);
  return dest.release();
}

TMatrix CholeskyUT(TMatrix U, TMatrix X) { return cholesky(U, X, 1); }
TMatrix CholeskyLT(TMatrix L, TMatrix X) { return cholesky(L, X, 0); }

// -----------------------------------------------------------------------------------------
// Inverses

TMatrix Inverse_LU(TMatrix X, TMatrix Y) {
  if (!present(Y) || !conformable(square(Y)) || !conformable(fits(X, Y->nrows, Y->ncols)))
    return nullptr;
  LUWork w;
  if (!factor_or_record(w, Y)) return nullptr;
  bool created = !X;
  if (!(X = IdentityMatrix(X, w.n))) return nullptr;
  CreatedMatrix dest(X, created);
  if (lu_solve(w.a.get(), w.p.get(), w.n, X->M, w.n, w.n, true)) return fail(ERR_SINGULAR);
  return dest.release();
}

TMatrix Inverse_SVD(TMatrix X, TMatrix Y) {
  if (!present(Y) || !conformable(square(Y)) || !conformable(fits(X, Y->nrows, Y->ncols)))
    return nullptr;
  const int n = Y->nrows;
  const size_t nn = elements(Y);
  Scratch<double> U = scratch<double>(nn), Vt = scratch<double>(nn);
  Scratch<double> d = scratch<double>(static_cast<size_t>(n));
  if (!U || !Vt || !d) return fail(ERR_OUT_OF_MEMORY);
  // V comes out row-major: its block read column-major is V'.
  if (int rc = bSVD(U.get(), d.get(), Vt.get(), Y->M, n, n, 1, 0, 1)) return fail(rc);

  double largest = d[0];
  for (int i = 1; i < n; i++)
    if (d[i] > largest) largest = d[i];
  const double tolerance = 1.11e-16 * largest;
  for (int i = n - 1; i >= 0; i--) {
    // Zero singular values are singular even when the largest one is zero too.
    if (!(d[i] >= tolerance) || d[i] == 0.0) return fail(ERR_SINGULAR);
    const double r = 1.0 / d[i];
    for (int j = 0; j < n; j++) Vt[i + static_cast<size_t>(j) * n] *= r;  // row i of V'
  }
  if (!X && !(X = CreateMatrix(n, n))) return nullptr;
  bMatrixMultiply(X->M, Vt.get(), U.get(), n, n, n, 1, 0, 0);  // V diag(1/d) U'
  return X;
}

TMatrix Inverse_Cholesky(TMatrix X, TMatrix Y) {
  if (!present(Y) || !conformable(square(Y)) || !conformable(fits(X, Y->nrows, Y->ncols)))
    return nullptr;
  const int n = Y->nrows;
  Scratch<double> work = copy_of(Y->M, elements(Y));
  if (!work) return fail(ERR_OUT_OF_MEMORY);
  if (bCholesky(work.get(), n, 1, 1)) return fail(ERR_SINGULAR);
  bool created = !X;
  if (!(X = IdentityMatrix(X, n))) return nullptr;
  CreatedMatrix dest(X, created);
  if (int rc = bSolveTriangular(work.get(), X->M, n, n, 1, 1, 1)) return fail(rc);
  bMatrixMultiply(work.get(), X->M, X->M, n, n, n, 1, 1, 0);  // inv(U) inv(U)'
  std::memcpy(X->M, work.get(), elements(Y) * sizeof(double));
  return dest.release();
}

TMatrix Inverse_UT(TMatrix X, TMatrix T) { return triangular_inverse(X, T, true); }
TMatrix Inverse_LT(TMatrix X, TMatrix T) { return triangular_inverse(X, T, false); }

// -----------------------------------------------------------------------------------------
// Products with an inverse

TVector InverseProductMV(TVector x, TMatrix Y, TVector z) { return lu_inverse_product(x, Y, z, true); }
TMatrix InverseProductMM(TMatrix X, TMatrix Y, TMatrix Z) { return lu_inverse_product(X, Y, Z, true); }
TVector ProductInverseVM(TVector x, TVector y, TMatrix Z) { return lu_inverse_product(x, Z, y, false); }
TMatrix ProductInverseMM(TMatrix X, TMatrix Y, TMatrix Z) { return lu_inverse_product(X, Z, Y, false); }

TVector InverseProductUV(TVector x, TMatrix Y, TVector z) {
  return triangular_inverse_product(x, Y, z, true, true);
}
TMatrix InverseProductUM(TMatrix X, TMatrix Y, TMatrix Z) {
  return triangular_inverse_product(X, Y, Z, true, true);
}
TVector InverseProductLV(TVector x, TMatrix Y, TVector z) {
  return triangular_inverse_product(x, Y, z, false, true);
}
TMatrix InverseProductLM(TMatrix X, TMatrix Y, TMatrix Z) {
  return triangular_inverse_product(X, Y, Z, false, true);
}
TVector ProductInverseVU(TVector x, TVector y, TMatrix Z) {
  return triangular_inverse_product(x, Z, y, true, false);
}
TMatrix ProductInverseMU(TMatrix X, TMatrix Y, TMatrix Z) {
  return triangular_inverse_product(X, Z, Y, true, false);
}
TVector ProductInverseVL(TVector x, TVector y, TMatrix Z) {
  return triangular_inverse_product(x, Z, y, false, false);
}
TMatrix ProductInverseML(TMatrix X, TMatrix Y, TMatrix Z) {
  return triangular_inverse_product(X, Z, Y, false, false);
}

// -----------------------------------------------------------------------------------------
// Solves with stored LU factors

TVector LU_SolveColM(TVector x, TVector y, TMatrix LU, TPermutation P) {
  return lu_solve_stored(x, y, LU, P, true);
}

// x'*(P*L*U) = y': x = P*inv(L')*inv(U')*y, the interchanges applied as the permutation
// itself, so that the result holds for every interchange table.
TVector LU_SolveRowM(TVector x, TVector y, TMatrix LU, TPermutation P) {
  return lu_solve_stored(x, y, LU, P, false);
}

// -----------------------------------------------------------------------------------------
// Scalar results

double Determinant_LU(TMatrix X) {
  if (!present(X) || !conformable(square(X))) return 0.0;
  LUWork w;
  int rc = factor_copy(w, X);
  if (rc == ERR_OUT_OF_MEMORY) {
    kb_Error(rc);
    return 0.0;
  }
  double result = 0.0;
  if (rc == 0) {
    int sign;
    bool zero;
    double sum = lu_log_abs_det(w, &sign, &zero);
    result = zero ? 0.0 : sign * std::exp(sum);
  }
  kb_ClearError();
  return result;
}

double LogAbsDeterminant_LU(TMatrix X) {
  if (!present(X) || !conformable(square(X))) return 0.0;
  LUWork w;
  int rc = factor_copy(w, X);
  if (rc == ERR_OUT_OF_MEMORY) {
    kb_Error(rc);
    return 0.0;
  }
  if (rc) return 0.0;
  int sign;
  bool zero;
  double sum = lu_log_abs_det(w, &sign, &zero);
  kb_ClearError();
  return zero ? -DBL_MAX : sum;
}

int Rank_SVD(TMatrix X) {
  if (!present(X)) return -1;
  // One singular value per column: a wider X fails in SVD as not conformable.
  CreatedVector d(CreateVector(X->ncols), true);
  if (!d.get()) return -1;
  if (!SVD(nullptr, d.get(), nullptr, X)) return -1;
  const double *s = d.get()->v;
  const double tolerance = 1.06e-8 * s[0];
  int rank = 0;
  // Zero singular values never count, also when the largest one is zero.
  for (int i = 0; i < d.get()->n; i++)
    if (s[i] >= tolerance && s[i] > 0.0) rank++;
  return rank;
}

// -----------------------------------------------------------------------------------------
// Cross products

TVector CrossProduct_LU(TVector x, TMatrix Y) {
  if (!cross_product_args(x, Y)) return nullptr;
  const int n = Y->nrows;
  CreatedVector dest(x ? x : CreateVector(n), !x);
  CreatedMatrix W(CreateMatrix(n, n - 1), true);
  CreatedPermutation P(CreatePermutation(n), true);
  if (!dest.get() || !W.get() || !P.get()) return nullptr;
  if (!LU(P.get(), W.get(), Y)) return nullptr;

  // w with L'*w = 0 and w_(n-1) = 1, from the unit lower part of W.
  double *w = dest.get()->v;
  const double *L = W.get()->M;
  w[n - 1] = 1.0;
  for (int i = n - 2; i >= 0; i--) {
    double s = 0.0;
    for (int j = i + 1; j < n; j++) s += L[j + static_cast<size_t>(i) * n] * w[j];
    w[i] = -s;
  }
  bPermutationMultiply(P.get()->x, w, n, 1, P.get()->use, 0, 1);  // x = P*w

  int sign = 1;
  for (int k = 0; k < P.get()->use && k < n - 1; k++)
    if (P.get()->x[k] != k) sign = -sign;
  bMultiply(w, w, signed_diagonal_product(L, n, n - 1, sign), n);
  return dest.release();
}

// x is the last column of Q scaled by det(Q)*det(R's square part): then
// det[Y x] = det(Q) * det(R) * scale = det(R)^2 >= 0. det(Q) = +-1 is taken from Q itself,
// since the number of reflections that LAPACK applies depends on Y.
TVector CrossProduct_QR(TVector x, TMatrix Y) {
  if (!cross_product_args(x, Y)) return nullptr;
  const int n = Y->nrows;
  CreatedVector dest(x ? x : CreateVector(n), !x);
  CreatedMatrix Q(CreateMatrix(n, n), true);
  CreatedMatrix R(CreateMatrix(n, n - 1), true);
  if (!dest.get() || !Q.get() || !R.get()) return nullptr;
  if (!QR(Q.get(), R.get(), Y)) return nullptr;

  LUWork w;
  int rc = factor_copy(w, Q.get());
  if (rc) return fail(rc == ERR_OUT_OF_MEMORY ? ERR_OUT_OF_MEMORY : ERR_SINGULAR);
  int det_sign;
  bool zero;
  lu_log_abs_det(w, &det_sign, &zero);
  if (zero) return fail(ERR_SINGULAR);  // an orthogonal Q never has a zero pivot

  double scale = signed_diagonal_product(R.get()->M, n, n - 1, det_sign);
  bMultiply(dest.get()->v, Q.get()->M + static_cast<size_t>(n - 1) * n, scale, n);
  return dest.release();
}
