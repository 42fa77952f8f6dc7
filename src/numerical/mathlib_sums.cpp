// Sums and element-wise product of matrices, the diagonal update, and the completion of a
// symmetric matrix stored in one triangle.
#include "numerical/mathlib.h"
#include "numerical/mathlib_internal.h"

using namespace mathlib_detail;

namespace {

// Combines matrices element by element, shifts a diagonal, and mirrors one triangle of a square
// matrix into the other, working on flat arrays where element (i, j) sits at i + j*nrows. The sum
// and product routines check pointers, values and sizes, pass each operand they read through
// complete_or_refuse, and then run one loop over the whole array. Their result keeps the operands'
// flag where the flags agree and falls back to M_GE otherwise. The diagonal shift leaves the flag
// alone, and the triangle mirroring ends with both symmetric bits set.
const char kCreated[] = "(): All input matrices must be created (memory-allocated)";
const char kSameDims[] = "(): Dimensions of all input matrices must be same";
const char kUtLtA[] = "(): Haven't got time to deal with the M_UT and M_LT cases for A_dm";
const char kUtLtB[] = "(): Haven't got time to deal with the M_UT and M_LT cases for B_dm";

// X = A + sign*B over the whole storage, from the last element to the first.
void plus_minus(const char *name, TSdmatrix *X_dm, TSdmatrix *A_dm, TSdmatrix *B_dm, double sign) {
  require(X_dm && A_dm && B_dm, name, kCreated);
  require(has_values(A_dm) && has_values(B_dm), name, "(): Two R input matrices must be given values");
  require(same_size(A_dm, X_dm) && same_size(B_dm, X_dm), name, kSameDims);
  // The loops below read the whole array, so both triangles of each operand must hold real values
  // before they start.
  complete_or_refuse(A_dm, name, kUtLtA);
  complete_or_refuse(B_dm, name, kUtLtB);
  const double *a = A_dm->M, *b = B_dm->M;
  double *x = X_dm->M;
  // Only the sign counts, not the size: 2.0 would add B once, just as 1.0 does. The index is
  // unsigned, so the loops test k before decrementing it; four elements give 3, 2, 1, 0, and an
  // empty matrix gives no pass.
  if (sign > 0)
    for (size_t k = elements(X_dm); k-- > 0;) x[k] = a[k] + b[k];
  else
    for (size_t k = elements(X_dm); k-- > 0;) x[k] = a[k] - b[k];
  // Operands with equal flags give a result of the same shape, as two upper triangular matrices
  // do. An upper plus a lower one fills both triangles, so mixed flags become M_GE.
  X_dm->flag = (A_dm->flag == B_dm->flag) ? A_dm->flag : M_GE;
}

// Copies the stored triangle of a square matrix into the other one.
void fill_other_triangle(TSdmatrix *x_dm, bool from_lower) {
  const int n = x_dm->nrows;
  double *M = x_dm->M;
  // The last column has nothing below the diagonal, so j stops at n - 2. For n = 3 the pairs (i,
  // j) are (1,0), (2,0) and (2,1).
  for (int j = 0; j < n - 1; ++j)
    for (int i = j + 1; i < n; ++i) {
      // Index i + j*n is in the lower triangle because i > j. With n = 3, i = 2 and j = 0, copying
      // from the lower side moves element 2 to element 6.
      if (from_lower)
        M[j + (size_t)i * n] = M[i + (size_t)j * n];
      else
        M[i + (size_t)j * n] = M[j + (size_t)i * n];
    }
  x_dm->flag = M_GE | M_SU | M_SL;
}

}  // namespace

void MatrixPlusMatrixUpdate(TSdmatrix *X_dm, TSdmatrix *A_dm) {
  const char *name = ".../mathlib/MatrixPlusMatrixUpdate";
  require(X_dm && A_dm, name, kCreated);
  require(has_values(X_dm) && has_values(A_dm), name, "(): Both input matrices must be given values");
  require(same_size(X_dm, A_dm), name, kSameDims);
  // X is an addend as well as the result, so it needs the same preparation as A.
  complete_or_refuse(X_dm, name, "(): Haven't got time to deal with the M_UT and M_LT cases for X_dm");
  complete_or_refuse(A_dm, name, kUtLtA);
  const double *a = A_dm->M;
  double *x = X_dm->M;
  for (size_t k = elements(X_dm); k-- > 0;) x[k] += a[k];
  if (X_dm->flag != A_dm->flag) X_dm->flag = M_GE;
}

void MatrixPlusMatrix(TSdmatrix *X_dm, TSdmatrix *A_dm, TSdmatrix *B_dm) {
  plus_minus(".../mathlib/MatrixPlusMatrix", X_dm, A_dm, B_dm, 1.0);
}

void MatrixMinusMatrix(TSdmatrix *X_dm, TSdmatrix *A_dm, TSdmatrix *B_dm) {
  plus_minus(".../mathlib/MatrixMinusMatrix", X_dm, A_dm, B_dm, -1.0);
}

void Matrix2PlusMinusMatrix(TSdmatrix *X_dm, TSdmatrix *A_dm, TSdmatrix *B_dm, TSdmatrix *C_dm,
                            const double _alpha, const double _beta, const double _gamma) {
  const char *name = ".../mathlib/Matrix2PlusMinusMatrix";
  require(X_dm && A_dm && B_dm && C_dm, name, kCreated);
  require(has_values(A_dm) && has_values(B_dm) && has_values(C_dm), name,
          "(): Some of R input matrices are not given values");
  require(same_size(A_dm, X_dm) && same_size(B_dm, X_dm) && same_size(C_dm, X_dm), name,
          "(): Dimensions of all L and R input matrices must be same");
  complete_or_refuse(A_dm, name, kUtLtA);
  complete_or_refuse(B_dm, name, kUtLtB);
  complete_or_refuse(C_dm, name, "(): Haven't got time to deal with the M_UT and M_LT cases for C_dm");
  const double *a = A_dm->M, *b = B_dm->M, *c = C_dm->M;
  double *x = X_dm->M;
  // A factor of exactly 1 multiplies exactly, so the plain formula gives the shortcut values.
  for (size_t k = elements(X_dm); k-- > 0;) x[k] = _alpha * a[k] + _beta * b[k] + _gamma * c[k];
  // The flags of A, B and C must all agree before the shape is kept; the coefficients play no part
  // in this test.
  const bool same = A_dm->flag == B_dm->flag && A_dm->flag == C_dm->flag;
  X_dm->flag = same ? A_dm->flag : M_GE;
}

void MatrixDotTimesMatrix(TSdmatrix *X_dm, TSdmatrix *A_dm, TSdmatrix *B_dm, const double _alpha,
                          const double _beta) {
  const char *name = ".../mathlib/MatrixDotTimesMatrix";
  require(X_dm && A_dm && B_dm, name, kCreated);
  require(has_values(A_dm) && has_values(B_dm), name, "(): Both R input matrices must be given legal values");
  // The old X is an operand only when _beta is nonzero, so an X without values is accepted when
  // _beta is zero.
  require(_beta == 0.0 || has_values(X_dm), name, "(): L output matrix, X_dm, must be given legal values");
  require(same_size(A_dm, X_dm) && same_size(B_dm, X_dm), name, kSameDims);
  complete_or_refuse(A_dm, name, "(): Haven't got time to deal with the M_UT or M_LT cases for A_dm");
  complete_or_refuse(B_dm, name, "(): Haven't got time to deal with the M_UT or M_LT cases for B_dm");
  if (_beta != 0.0)
    complete_or_refuse(X_dm, name, "(): Haven't got time to deal with the M_UT or M_LT cases for X_dm");
  const double *a = A_dm->M, *b = B_dm->M;
  double *x = X_dm->M;
  // Zero has its own branch so that old contents of X are never read. Multiplying them by zero
  // would not be enough, since 0 times NaN is still NaN.
  if (_beta == 0.0) {
    for (size_t k = elements(X_dm); k-- > 0;) x[k] = _alpha * a[k] * b[k];
    X_dm->flag = (A_dm->flag == B_dm->flag) ? A_dm->flag : M_GE;
  } else {
    // With _alpha = 2, a = 3, b = 4, _beta = 0.5 and an old x of 10, the new x is 24 + 5 = 29.
    for (size_t k = elements(X_dm); k-- > 0;) x[k] = _alpha * a[k] * b[k] + _beta * x[k];
    // Here the old X contributes to the sum, so its own flag has to match those of A and B too.
    if (X_dm->flag != A_dm->flag || X_dm->flag != B_dm->flag) X_dm->flag = M_GE;
  }
}

void MatrixPlusConstantDiagUpdate(TSdmatrix *X_dm, const double _alpha) {
  const char *name = ".../mathlib/MatrixPlusConstantDiagUpdate";
  require(X_dm != nullptr, name, "():  Input matrix must be created (memory-allocated)");
  require(has_values(X_dm), name, "():  R input matrix must be given values");
  // The diagonal walk below reaches X(nrows-1, nrows-1): a taller matrix would be overrun.
  require(X_dm->ncols >= X_dm->nrows, name,
          "():  Input matrix must have at least as many columns as rows");
  // Neighbouring diagonal elements are nrows + 1 apart. With 3 rows the walk visits 8, 4 and 0;
  // columns beyond the third start at index 9 and are not touched.
  const long step = (long)X_dm->nrows + 1;
  for (long k = (long)X_dm->nrows * X_dm->nrows - 1; k >= 0; k -= step) X_dm->M[k] += _alpha;
}

void SLtoGE(TSdmatrix *x_dm) {
  const char *name = ".../mathlib/SLtoGE";
  require(x_dm != nullptr, name, "(): Input lower symmetric matrix must be created (memory-allocated)");
  // This is a bit test, so a matrix that also carries M_SU passes, and its upper triangle is then
  // rewritten from the lower one.
  require(x_dm->flag & M_SL, name, "(): Input matrix must be (1) lower symmetric and (2) given legal values");
  require(x_dm->nrows == x_dm->ncols, name, "(): The lower symmetric matrix must be sqaure");
  fill_other_triangle(x_dm, true);
}

void SUtoGE(TSdmatrix *x_dm) {
  const char *name = ".../mathlib/SUtoGE";
  require(x_dm != nullptr, name, "(): Input upper symmetric matrix must be created (memory-allocated)");
  require(x_dm->flag & M_SU, name, "(): Input matrix must be (1) upper symmetric and (2) given legal values");
  require(x_dm->nrows == x_dm->ncols, name, "(): Upper symmetric matrix must be square.");
  fill_other_triangle(x_dm, false);
}
