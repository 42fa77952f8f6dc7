// Matrix products through CBLAS: outer products and rank updates, matrix-vector and
// matrix-matrix products, triangular and symmetric products, triangular solves. An input
// that shares storage with the output is read from a private copy, since BLAS requires
// the output to be distinct from its inputs.
#include <cfloat>
#include <cmath>

#include "numerical/mathlib.h"
#include "numerical/mathlib_internal.h"

using namespace mathlib_detail;

namespace {

// Any character other than 'U' or 'u' selects the lower triangle, so an unexpected letter is not
// refused here.
CBLAS_UPLO uplo_of_letter(char ul) { return is_upper_letter(ul) ? CblasUpper : CblasLower; }
// Only 'T' and 't' transpose. Every other letter, 'C' included, means the matrix is used as
// stored.
CBLAS_TRANSPOSE trans_of_letter(char tn) { return is_trans_letter(tn) ? CblasTrans : CblasNoTrans; }
// With 'U' or 'u' BLAS takes the diagonal as ones and does not read the stored diagonal elements.
CBLAS_DIAG diag_of_letter(char un) { return is_upper_letter(un) ? CblasUnit : CblasNonUnit; }

// The pointer returned is either in->M or memory owned by keep, so keep must stay in scope until
// the BLAS call has finished. The overlap test covers all nrows*ncols elements, including a
// triangle that the product does not read.
const double *detach_matrix(const TSdmatrix *in, const double *out, size_t nout,
                            PrivateCopy &keep) {
  return detach(in->M, elements(in), out, nout, keep);
}
const double *detach_vector(const TSdvector *in, const double *out, size_t nout,
                            PrivateCopy &keep) {
  return detach(in->v, (size_t)in->n, out, nout, keep);
}

}  // namespace

// Forms C = alpha*a*a' + beta*C in the ul triangle and leaves the opposite triangle untouched,
// which is why the flag ends as M_SU or M_SL rather than M_GE. A nonzero _beta reads the old
// values of that triangle without testing C's flag, so the caller must have filled it.
void VectorTimesSelf(TSdmatrix *C_dm, const TSdvector *a_dv, const double _alpha,
                     const double _beta, const char ul) {
  const char *name = ".../mathlib/VectorTimesSelf";
  require(C_dm && a_dv, name, "(): At least one of the pointer arguments is not created (memory-allocated)");
  require(has_values(a_dv), name, "():  Input vector must have legal values");
  require(C_dm->nrows == a_dv->n && C_dm->ncols == C_dm->nrows, name,
          "(): (1) Size of the input matrix and dimensions of the two input vectors do not match.  "
          "(2) Output matrix must be square");
  const int n = a_dv->n;
  const bool upper = is_upper_letter(ul);
  PrivateCopy keep;
  const double *a = detach_vector(a_dv, C_dm->M, elements(C_dm), keep);
  double *C = C_dm->M;
  // dsyr has no factor for the old matrix: it adds alpha*a*a' to what is there, which fits _beta
  // == 1. Other values of _beta go through the loop.
  if (_beta == 1.0) {
    cblas_dsyr(CblasColMajor, uplo_of_letter(ul), n, _alpha, a, 1, C, n);
  } else {
    for (int j = n - 1; j >= 0; --j) {
      // Row range of the stored triangle in column j. For n = 3 and j = 1 the upper case covers
      // rows 0 to 1 and the lower case rows 1 to 2.
      const int first = upper ? 0 : j, last = upper ? j : n - 1;
      for (int i = last; i >= first; --i) {
        double &c = C[i + (size_t)j * n];
        const double term = _alpha * a[i] * a[j];
        // A zero _beta must skip the old element instead of multiplying it by zero, since 0 * NaN
        // is NaN and an unset output could hold anything.
        c = (_beta == 0.0) ? term : term + _beta * c;
      }
    }
  }
  C_dm->flag = upper ? M_SU : M_SL;
}

// Forms C = alpha*a*b' + beta*C as a full matrix. With a = (1, 2), b = (3, 4), alpha = 1 and beta
// = 0, the column-major result is 3, 6, 4, 8.
void VectorTimesVector(TSdmatrix *C_dm, const TSdvector *a_dv, const TSdvector *b_dv,
                       const double _alpha, const double _beta) {
  const char *name = ".../mathlib/VectorTimesVector";
  require(C_dm && a_dv && b_dv, name, "(): At least one of the pointer arguments is not created (memory-allocated)");
  require(has_values(a_dv) && has_values(b_dv), name, "():  Both input R vectors must be given values");
  // The old C matters only when _beta is nonzero. A symmetric C must then have both triangles
  // filled, because the update runs over every element and the result is flagged general.
  if (_beta != 0.0 && !is_general(C_dm))
    complete_or_refuse(C_dm, name,
                       "(): (a) make sure C_dm has legal values; (b) for M_UT and M_LT, I have not got "
                       "time to convert it to a general matrix");
  const int m = a_dv->n, n = b_dv->n;
  require(C_dm->nrows == m && C_dm->ncols == n, name,
          "(): Size of the input matrix and dimensions of the two input vectors do not match");
  PrivateCopy keep_a, keep_b;
  // a and b get separate keepers because both may share storage with C, and each copy has to live
  // until the product is done.
  const double *a = detach_vector(a_dv, C_dm->M, elements(C_dm), keep_a);
  const double *b = detach_vector(b_dv, C_dm->M, elements(C_dm), keep_b);
  // dger adds to C without scaling it, so it serves _beta == 1. Otherwise dgemm multiplies a as an
  // m x 1 matrix by b as a 1 x n matrix, hence the inner dimension 1 and the leading dimension 1
  // for b.
  if (_beta == 1.0)
    cblas_dger(CblasColMajor, m, n, _alpha, a, 1, b, 1, C_dm->M, m);
  else
    cblas_dgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, m, n, 1, _alpha, a, m, b, 1, _beta,
                C_dm->M, m);
  C_dm->flag = M_GE;
}

// Computes X = X + alpha*A, so an alpha of -1 subtracts. A symmetric A is completed in place,
// which means that the second argument can change as well as the first.
void MatrixPlusMinusMatrixUpdate(TSdmatrix *X_dm, TSdmatrix *A_dm, const double _alpha) {
  const char *name = ".../mathlib/MatrixPlusMinusMatrixUpdate";
  require(X_dm && A_dm, name, "(): All input matrices must be created (memory-allocated)");
  require(has_values(X_dm) && has_values(A_dm), name, "(): Both input matrices must be given values");
  require(same_size(X_dm, A_dm), name, "(): Dimensions of all input matrices must be same");
  complete_or_refuse(X_dm, name, "(): Haven't got time to deal with the M_UT and M_LT cases for X_dm");
  complete_or_refuse(A_dm, name, "(): Haven't got time to deal with the M_UT and M_LT cases for A_dm");
  // The copy is taken after both completions so that it holds the full values. When X and A are
  // the same matrix, the copy keeps the addend fixed while X changes, and alpha = 1 gives 2*X.
  PrivateCopy keep;
  const double *a = detach_matrix(A_dm, X_dm->M, elements(X_dm), keep);
  // The matrices are added as single vectors of nrows*ncols elements with stride 1, and that count
  // has to fit an int.
  cblas_daxpy((int)elements(X_dm), _alpha, a, 1, X_dm->M, 1);
  // Equal flags mean equal structure, which a sum preserves. With different flags the sum has no
  // common structure to claim, but every element is set, so it becomes general.
  if (X_dm->flag != A_dm->flag) X_dm->flag = M_GE;
}

// Computes x = alpha*a + beta*x with plain loops. With _beta equal to 0 or 1, x and a may be the
// same storage, because each element is read before it is overwritten. Other values of _beta
// refuse any overlap.
void ScalarTimesMatrix(TSdmatrix *x_dm, const double _alpha, TSdmatrix *a_dm, const double _beta) {
  const char *name = ".../mathlib/ScalarTimesMatrix";
  require(x_dm && a_dm, name, "(): All input matrices must be created (memory-allocated)");
  require(_beta == 0.0 || has_values(x_dm), name,
          "(): Input and output matrix must be given legal values because beta != 0");
  require(has_values(a_dm), name, "(): R input matrix must be given legal values");
  complete_or_refuse(a_dm, name, "(): Haven't got time to deal with the M_UT or M_LT cases for a_dm");
  if (_beta != 0.0)
    complete_or_refuse(x_dm, name, "(): Haven't got time to deal with the M_UT or M_LT cases for x_dm");
  require(same_size(x_dm, a_dm), name, "(): Two input matrices must have the same dimension");
  const size_t n = elements(x_dm);
  double *x = x_dm->M;
  const double *a = a_dm->M;
  if (_beta == 0.0) {
    // The decrement sits inside the test because k is unsigned: a condition such as k >= 0 would
    // never fail. For n = 3 the body sees k = 2, 1, 0, and for n = 0 it does not run.
    for (size_t k = n; k-- > 0;) x[k] = _alpha * a[k];
    // Scaling keeps the structure of a, so its flag carries over. The previous flag and values of
    // x play no part when _beta is zero.
    x_dm->flag = a_dm->flag;
    return;
  }
  if (_beta == 1.0) {
    for (size_t k = n; k-- > 0;) x[k] = _alpha * a[k] + x[k];
  } else {
    require(!overlaps(x, n, a, n), name,
            "(): Two input matrices must be different, i.e., pointing to different memory places");
    // Equal factors are pulled out to save one multiplication per element: with both at 0.5, a = 2
    // and x = 4 give (2 + 4) * 0.5 = 3.
    if (_alpha == _beta)
      for (size_t k = n; k-- > 0;) x[k] = (a[k] + x[k]) * _alpha;
    else
      for (size_t k = n; k-- > 0;) x[k] = _alpha * a[k] + _beta * x[k];
  }
  if (x_dm->flag != a_dm->flag) x_dm->flag = M_GE;
}

namespace {

// x = alpha*op(A)*b + beta*x through dgemv, reading A and b from copies when x shares them.
void gemv(TSdvector *x_dv, const TSdmatrix *A_dm, const TSdvector *b_dv, double alpha, double beta,
          CBLAS_TRANSPOSE trans) {
  // Both inputs are detached before dgemv writes x. The dimensions must have been checked by the
  // caller: nrows and ncols describe A as stored, whichever way it is applied.
  PrivateCopy keep_a, keep_b;
  const double *A = detach_matrix(A_dm, x_dv->v, (size_t)x_dv->n, keep_a);
  const double *b = detach_vector(b_dv, x_dv->v, (size_t)x_dv->n, keep_b);
  cblas_dgemv(CblasColMajor, trans, A_dm->nrows, A_dm->ncols, alpha, A, A_dm->nrows, b, 1, beta,
              x_dv->v, 1);
  x_dv->flag = V_SET;
}

}  // namespace

// Computes x = alpha*op(A)*b + beta*x. A symmetric A is completed in place first, because dgemv
// reads every element.
void MatrixTimesVector(TSdvector *x_dv, TSdmatrix *A_dm, const TSdvector *b_dv,
                       const double _alpha, const double _beta, const char tn) {
  const char *name = ".../mathlib/MatrixTimesVector";
  require(x_dv && A_dm && b_dv, name, "(): At least one of the pointer arguments is not created (memory-allocated)");
  require(has_values(A_dm) && has_values(b_dv), name, "(): R input matrix or vector must be given values");
  complete_or_refuse(A_dm, name, "(): For M_UT and M_LT, use TrimatrixTimesVector() instead");
  // The transposed form needs both the letter and fitting dimensions; otherwise the stored
  // orientation is tried on dimensions alone. With A 2 x 3, b of length 3 and x of length 2, the
  // product A*b is taken whatever tn is. A square A fits both ways, and there the letter decides.
  if (is_trans_letter(tn) && A_dm->nrows == b_dv->n && A_dm->ncols == x_dv->n)
    gemv(x_dv, A_dm, b_dv, _alpha, _beta, CblasTrans);
  else if (A_dm->ncols == b_dv->n && A_dm->nrows == x_dv->n)
    gemv(x_dv, A_dm, b_dv, _alpha, _beta, CblasNoTrans);
  else
    refuse(name, "(): Size of the input matrix and dimensions of the two input vectors do not match");
}

// Computes the row vector x' = alpha*b'*op(A) + beta*x' by handing dgemv the opposite
// transposition. For A 2 x 3, b of length 2 and tn = 'N', x has length 3 and is computed as A'*b.
void VectorTimesMatrix(TSdvector *x_dv, const TSdvector *b_dv, TSdmatrix *A_dm,
                       const double _alpha, const double _beta, const char tn) {
  const char *name = ".../mathlib/VectorTimesMatrix";
  require(x_dv && A_dm && b_dv, name, "(): At least one of the pointer arguments is not created (memory-allocated)");
  require(has_values(A_dm) && has_values(b_dv), name, "(): R input matrix or vector must be given values");
  complete_or_refuse(A_dm, name, "(): Haven't got time to deal with the M_UT and M_LT cases for A_dm");
  // x' = b'*A' is A*b; x' = b'*A is A'*b.
  if (is_trans_letter(tn) && A_dm->ncols == b_dv->n && A_dm->nrows == x_dv->n)
    gemv(x_dv, A_dm, b_dv, _alpha, _beta, CblasNoTrans);
  else if (A_dm->nrows == b_dv->n && A_dm->ncols == x_dv->n)
    gemv(x_dv, A_dm, b_dv, _alpha, _beta, CblasTrans);
  else
    refuse(name, "(): Size of the matrix and dimensions of the two vectors do not match");
}

// Computes x = op(A)*b for a triangular A. dtrmv works in place, so b is first moved into x and x
// is then multiplied. Passing the same vector for both overwrites b with the product.
void TrimatrixTimesVector(TSdvector *x_dv, TSdmatrix *A_dm, TSdvector *b_dv, const char tn,
                          const char un) {
  const char *name = ".../mathlib/TrimatrixTimesVector";
  require(x_dv && A_dm && b_dv, name, "(): At least one of the pointer arguments is not created (memory-allocated)");
  require(has_values(A_dm) && has_values(b_dv), name, "(): R input matrix or vector must be given values");
  const int n = A_dm->nrows;
  // A may have more columns than rows. In column-major storage the leading n x n block is the
  // first n*n elements, so the extra columns are simply not used.
  require(n == x_dv->n && A_dm->ncols >= n, name, "(): Size of input matrix and dimension of input vector must match");
  require(is_triangular(A_dm), name, "(): Make sure R matrix is triangular (i.e., M_UT or M_LT)");
  const CBLAS_UPLO uplo = (A_dm->flag & M_UT) ? CblasUpper : CblasLower;
  PrivateCopy keep;
  // This has to precede the move of b into x: if x lies inside A's storage, that move would
  // already have overwritten part of A.
  const double *A = detach_matrix(A_dm, x_dv->v, (size_t)x_dv->n, keep);
  if (x_dv != b_dv) {
    require(b_dv->n == n, name, "(): Two vectors must have the same length");
    // memmove rather than memcpy, because two distinct vector objects may still point into the
    // same storage.
    std::memmove(x_dv->v, b_dv->v, (size_t)n * sizeof(double));
    x_dv->flag = V_SET;
  }
  cblas_dtrmv(CblasColMajor, uplo, trans_of_letter(tn), diag_of_letter(un), n, A, n, x_dv->v, 1);
}

// Computes x = alpha*A*b + beta*x from the one triangle named by the flag, without completing A,
// so A stays unchanged unless x shares its storage.
void SymmatrixTimesVector(TSdvector *x_dv, TSdmatrix *A_dm, TSdvector *b_dv, const double _alpha,
                          const double _beta) {
  const char *name = ".../mathlib/SymmatrixTimesVector";
  require(x_dv && A_dm && b_dv, name, "(): all input and output arguments must be created (memory-allocated)");
  require(has_values(A_dm) && has_values(b_dv), name, "(): R input matrix or vector must be given values");
  const int n = A_dm->nrows;
  require(n == x_dv->n && n == b_dv->n && A_dm->ncols >= n, name,
          "(): Size of input matrix and dimensions of input and output vectors must all match");
  require(is_symmetric(A_dm), name, "(): Make sure R input matrix is symmetric (i.e., M_SU or M_SL)");
  // A matrix carrying both symmetric bits is read from its upper triangle, since M_SU is the bit
  // tested.
  SymmetricMatrixTimesVector(x_dv->v, _alpha, A_dm->M, b_dv->v, _beta, n,
                             (A_dm->flag & M_SU) ? 'U' : 'L');
  x_dv->flag = V_SET;
}

// Computes C = alpha*A*A' + beta*C, or alpha*A'*A + beta*C when tn asks for the transpose. dsyrk
// updates the ul triangle and leaves the other as it was, and the flag records which one is valid.
// With a nonzero _beta the old values must already be in that triangle.
void MatrixTimesSelf(TSdmatrix *C_dm, const char ul, TSdmatrix *A_dm, const char tn,
                     const double _alpha, const double _beta) {
  const char *name = ".../mathlib/MatrixTimesSelf";
  require(C_dm && A_dm, name, "): All input and output matrices must be created (memory-allocated)");
  require(has_values(A_dm), name, "): Both R input matrices must be given values");
  complete_or_refuse(A_dm, name, "): Haven't got time to deal with the M_UT or M_LT cases for A_dm");
  const bool trans = is_trans_letter(tn);
  if (trans)
    require(C_dm->nrows == A_dm->ncols, name,
            "): Dimensions of A and C do not match where C = alpha*A'*A + beta*C");
  else
    require(C_dm->nrows == A_dm->nrows, name,
            "): Dimensions of A and C do not match where C = alpha*A*A' + beta*C");
  require(C_dm->ncols == C_dm->nrows, name, "): Output matrix C must be a square matrix");
  // n is the order of C and k the dimension summed over. A 5 x 2 matrix A with tn = 'T' gives n =
  // 2 and k = 5; without the transpose it gives n = 5 and k = 2.
  const int n = C_dm->nrows, k = trans ? A_dm->nrows : A_dm->ncols;
  PrivateCopy keep;
  const double *A = detach_matrix(A_dm, C_dm->M, elements(C_dm), keep);
  cblas_dsyrk(CblasColMajor, uplo_of_letter(ul), trans ? CblasTrans : CblasNoTrans, n, k, _alpha, A,
              A_dm->nrows, _beta, C_dm->M, n);
  C_dm->flag = is_upper_letter(ul) ? M_SU : M_SL;
}

// Computes C = alpha*op(A)*op(B) + beta*C. The letters and the dimensions together pick one of
// four forms, then a single dgemm call does the work. Symmetric inputs are completed in place
// beforehand.
void MatrixTimesMatrix(TSdmatrix *C_dm, TSdmatrix *A_dm, TSdmatrix *B_dm, const double _alpha,
                       const double _beta, const char tn1, const char tn2) {
  const char *name = ".../mathlib/MatrixTimesMatrix";
  require(C_dm && A_dm && B_dm, name, "(): All input and output matrices must be created (memory-allocated)");
  require(has_values(A_dm) && has_values(B_dm), name, "(): Both R input matrices must be given values");
  require(_beta == 0.0 || has_values(C_dm), name,
          "(): L input matrix C_dm must be given values when beta !=0.0 (i.e., when C_dm is to be "
          "particially updated)");
  complete_or_refuse(A_dm, name, "(): Haven't got time to deal with the M_UT or M_LT cases for A_dm");
  complete_or_refuse(B_dm, name, "(): Haven't got time to deal with the M_UT or M_LT cases for B_dm");
  // An output that is updated is read whole by dgemm: one stored triangle is completed first.
  if (_beta != 0.0)
    complete_or_refuse(C_dm, name, "(): Haven't got time to deal with the M_UT or M_LT cases for C_dm");
  const int mA = A_dm->nrows, nA = A_dm->ncols, mB = B_dm->nrows, nB = B_dm->ncols;
  const int mC = C_dm->nrows, nC = C_dm->ncols;
  const bool n1 = tn1 == 'N' || tn1 == 'n', n2 = tn2 == 'N' || tn2 == 'n';
  const bool t1 = is_trans_letter(tn1), t2 = is_trans_letter(tn2);
  CBLAS_TRANSPOSE ta, tb;
  int inner;
  // Each branch checks the inner dimension and then both dimensions of C. For A 2 x 3, B 4 x 3 and
  // the letters 'N', 'T', the first three tests fail and the last one matches, giving a 2 x 4 C
  // with inner = 3.
  if (n1 && n2 && nA == mB && mC == mA && nC == nB) {
    ta = CblasNoTrans, tb = CblasNoTrans, inner = nA;
  } else if (t1 && n2 && mA == mB && mC == nA && nC == nB) {
    ta = CblasTrans, tb = CblasNoTrans, inner = mA;
  } else if (t1 && t2 && mA == nB && mC == nA && nC == mB) {
    ta = CblasTrans, tb = CblasTrans, inner = mA;
  } else if (nA == nB && mC == mA && nC == mB) {
    ta = CblasNoTrans, tb = CblasTrans, inner = nA;
  } else {
    // refuse does not return, so ta, tb and inner are set whenever control reaches the product.
    refuse(name, "(): (1) Dimensions of both R input matrices must match.  (2) Dimension of L input "
                 "matrix must compatible with the multiplication of the two R input matrices");
  }
  // These copies must come after the completions above, or a copied symmetric input would lack one
  // triangle. They allow calls such as C = A*B with C and A the same matrix.
  PrivateCopy keep_a, keep_b;
  const double *A = detach_matrix(A_dm, C_dm->M, elements(C_dm), keep_a);
  const double *B = detach_matrix(B_dm, C_dm->M, elements(C_dm), keep_b);
  // The leading dimensions mA and mB are the stored row counts, also for a transposed operand.
  cblas_dgemm(CblasColMajor, ta, tb, mC, nC, inner, _alpha, A, mA, B, mB, _beta, C_dm->M, mC);
  C_dm->flag = M_GE;
}

// Solves op(T)*x = b by substitution. dtrsv makes no singularity test of its own, so the diagonal
// is examined first and the program ends before x is written if an element is negligible.
void SolveTriSysVector(TSdvector *x_dv, const TSdmatrix *T_dm, TSdvector *b_dv, const char tn,
                       const char un) {
  const char *name = ".../mathlib/SolveTriSysVector";
  require(T_dm && b_dv && x_dv, name, "(): All input pointers must be created (memory-allocated)");
  require(is_triangular(T_dm) && has_values(b_dv), name,
          "(): (1) R input matrix must be triangular.  (2) R input vector must be given legal values");
  const int n = T_dm->nrows;
  require(T_dm->ncols == n && b_dv->n == n && x_dv->n == n, name,
          "(): (1) R input matrix must be square. (2) Input vectors and the square matrix must have "
          "the same dimension");
  // The bound is absolute: DBL_MIN is about 2.2e-308, so it catches zeros and subnormal values but
  // not a merely ill-conditioned matrix.
  for (int i = n - 1; i >= 0; --i)  // also with a unit diagonal asked for; NaN fails too
    require(std::fabs(T_dm->M[i + (size_t)i * n]) > DBL_MIN, name, "():  The input triangular matrix is singular");
  const CBLAS_UPLO uplo = (T_dm->flag & M_UT) ? CblasUpper : CblasLower;
  PrivateCopy keep;
  // T is detached before b is moved into x, because x may occupy part of T's storage and dtrsv
  // overwrites x while it still reads T.
  const double *T = detach_matrix(T_dm, x_dv->v, (size_t)x_dv->n, keep);
  if (x_dv->v != b_dv->v) {
    std::memmove(x_dv->v, b_dv->v, (size_t)n * sizeof(double));
    x_dv->flag = V_SET;
  }
  cblas_dtrsv(CblasColMajor, uplo, trans_of_letter(tn), diag_of_letter(un), n, T, n, x_dv->v, 1);
}

// Array form of x = a*A*v + b*x, with A symmetric of order _n and stored with leading dimension
// _n. dsymv reads just the ul triangle, so the other one may hold anything. No argument is checked
// here.
void SymmetricMatrixTimesVector(double *x_v, const double a, const double *A_m, const double *a_v,
                                const double b, const int _n, const char ul) {
  const size_t n = (size_t)_n;
  PrivateCopy keep_A, keep_v;
  const double *A = detach(A_m, n * n, x_v, n, keep_A);
  const double *v = detach(a_v, n, x_v, n, keep_v);
  cblas_dsymv(CblasColMajor, uplo_of_letter(ul), _n, a, A, _n, v, 1, b, x_v, 1);
}

// Array form of the triangular solve op(A)*x = b. It does not test the diagonal: unless un asks
// for a unit diagonal, the caller must supply nonzero diagonal elements.
void SolveTriangularSystemVector(double *x_v, const double *A_m, const double *b_v, const int _n,
                                 const char ul, const char tn, const char un) {
  const size_t n = (size_t)_n;
  PrivateCopy keep;
  const double *A = detach(A_m, n * n, x_v, n, keep);
  if (x_v != b_v) std::memmove(x_v, b_v, n * sizeof(double));
  cblas_dtrsv(CblasColMajor, uplo_of_letter(ul), trans_of_letter(tn), diag_of_letter(un), _n, A, _n,
              x_v, 1);
}
