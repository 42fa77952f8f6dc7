// LU and Cholesky factorisations, inverses of general, triangular and symmetric
// positive-definite matrices, determinants and sums over the diagonal, through LAPACK.
// Numerical failures are returned as LAPACK's INFO, not refused.
#include <cmath>
#include <cstdio>

#include "numerical/mathlib.h"
#include "numerical/mathlib_internal.h"

using namespace mathlib_detail;

namespace {

// The count comes from the source, so callers must have established that the destination is
// equally large. Matching pointers mean an in-place operation and need no copy.
void copy_matrix(TSdmatrix *to, const TSdmatrix *from) {
  if (to->M != from->M) std::memmove(to->M, from->M, elements(from) * sizeof(double));
}

bool is_square(const TSdmatrix *x) { return x->nrows == x->ncols; }

// Copies the triangle of s (diagonal included) that upper names into d; the other triangle
// of d becomes zero when zero_other. d may be s.
void copy_triangle(double *d, const double *s, int n, bool upper, bool zero_other) {
  // Each element is read and written at the same index k, which is why d and s may be the same
  // array. When zero_other is false, the unnamed triangle of d keeps its old content.
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const size_t k = i + (size_t)j * n;
      const bool named = upper ? i <= j : i >= j;
      if (named)
        d[k] = s[k];
      else if (zero_other)
        d[k] = 0.0;
    }
}

// D(i, j) = S(j, i) over the triangle upper names: the other triangle of S transposed.
void transpose_triangle(double *d, const double *s, int n, bool upper) {
  // For a symmetric S this yields the triangle that is not stored: with n = 2 and upper, D(0, 1)
  // is read from S(1, 0). The opposite triangle of D is not written.
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      if (upper ? i <= j : i >= j) d[i + (size_t)j * n] = s[j + (size_t)i * n];
}

// Factors in place, reading and writing only the triangle uplo names. A positive result k means
// that the leading minor of order k is not positive definite. The trailing 1 is the length of the
// character argument that Fortran calling conventions expect.
int potrf(char uplo, int n, double *a) {
  int info = 0;
  dpotrf_(&uplo, &n, a, &n, &info, 1);
  return info;
}

bool valid_triangle_letter(char ul) { return ul == 'U' || ul == 'u' || ul == 'L' || ul == 'l'; }

}  // namespace

// On return lu_dm holds both factors: U on and above the diagonal, and below it the multipliers of
// L, whose unit diagonal is not stored. pivot_dv may be null if the row exchanges are of no
// interest.
int lurgen(TSdmatrix *lu_dm, TSivector *pivot_dv, const TSdmatrix *x_dm) {
  const char *name = ".../mathlib/lurgen";
  require(lu_dm && x_dm, name, "(): The input arguments lu_dm and x_dm must be cretaed (memory-allocated)");
  require(is_general(x_dm), name, "(): The input arguments x_dm must be a general real matrix with the flag M_GE");
  require(same_size(lu_dm, x_dm), name,
          "(): Make sure the dimensions of the input matricies lu_dm and x_dm are the same");
  const int m = x_dm->nrows, n = x_dm->ncols, k = m < n ? m : n;
  require(!pivot_dv || pivot_dv->n == k,
          "Make sure the dimension of the input vector pivot_dv is the minimum number of row number "
          "and column number of the input matrix x_dm");
  copy_matrix(lu_dm, x_dm);
  // The flag describes the U part only and is set whatever INFO turns out to be, so callers must
  // look at the return value.
  lu_dm->flag = M_UT;
  // dgetrf needs room for k pivots even when the caller does not want them; a supplied vector
  // leaves this scratch empty.
  Scratch<int> own_pivots(pivot_dv ? 0 : (size_t)k);
  int info = 0;
  dgetrf_(&m, &n, lu_dm->M, &m, pivot_dv ? pivot_dv->v : own_pivots.get(), &info);
  return info;
}

// The triangle is chosen by A_dm's flag, not by an argument. If un selects a unit diagonal, LAPACK
// takes the diagonal as ones without reading it.
int invrtri(TSdmatrix *X_dm, TSdmatrix *A_dm, const char un) {
  const char *name = ".../mathlib/invrtri";
  require(X_dm && A_dm, name, "(): Both input matrices must be created (memory-allocated)");
  require(is_triangular(A_dm), name,
          "(): (1) R input matrix A must be given legal values; (2) A must be a real triangular "
          "matrix, i.e., M_UT or M_LT");
  require(is_square(A_dm) && same_size(X_dm, A_dm), name,
          "(): both input and output matrices (1) must be square and (2) must have the same dimension");
  const char uplo = (A_dm->flag & M_UT) ? 'U' : 'L', diag = is_upper_letter(un) ? 'U' : 'N';
  const int n = A_dm->nrows;
  const bool in_place = X_dm->M == A_dm->M;
  copy_matrix(X_dm, A_dm);
  int info = 0;
  dtrtri_(&uplo, &diag, &n, X_dm->M, &n, &info, 1, 1);
  // A positive INFO reports an exact zero on the diagonal, for which no inverse exists. X_dm then
  // keeps its former flag, although its elements have been overwritten.
  if (!in_place && info == 0) X_dm->flag = A_dm->flag;
  return info;
}

// Works in two steps, a Cholesky factorisation followed by dpotri, which builds the inverse from
// the factor in the same storage.
int invspd(TSdmatrix *X_dm, TSdmatrix *A_dm, const char ul) {
  const char *name = ".../mathlib/invspd";
  require(X_dm && A_dm, name, "(): Both input matrices must be created (memory-allocated)");
  require(is_symmetric(A_dm), name,
          "(): (1) R input matrix A must be given legal values; (2) A must be symmetric, "
          "positive-definite, i.e., M_SU or M_SL");
  const bool in_place = X_dm->M == A_dm->M;
  if (in_place)
    require(is_square(A_dm), name, "(): input matrix (1) must be square and (2) must have the same dimension");
  else
    require(is_square(A_dm) && same_size(X_dm, A_dm), name,
            "(): both input and output matrices (1) must be square and (2) must have the same dimension");
  const char uplo = is_upper_letter(ul) ? 'U' : 'L';
  const int n = A_dm->nrows;
  TSdmatrix *out = in_place ? A_dm : X_dm;
  copy_matrix(out, A_dm);
  int info = potrf(uplo, n, out->M);
  // After a failed factorisation the storage holds a partial result and the flag is unchanged. In
  // place, this means that A_dm's elements are already lost.
  if (info) return info;
  dpotri_(&uplo, &n, out->M, &n, &info, 1);
  // dpotri fills only the named triangle of the inverse, so the result is marked as symmetric with
  // that one triangle stored.
  out->flag = (uplo == 'U') ? M_SU : M_SL;
  return info;
}

// An invalid letter returns -1 before D is touched. Otherwise D ends up with one triangle of the
// inverse and zeros in the other, not with the full symmetric matrix.
int inv_spd(double *D, const double *s_m, const int _n, const char ul) {
  if (!valid_triangle_letter(ul)) return -1;
  const char uplo = is_upper_letter(ul) ? 'U' : 'L';
  copy_triangle(D, s_m, _n, uplo == 'U', true);
  int info = potrf(uplo, _n, D);
  if (info == 0) dpotri_(&uplo, &_n, D, &_n, &info, 1);
  return info;
}

int invrgen(TSdmatrix *X_dm, TSdmatrix *A_dm) {
  const char *name = ".../mathlib/invrgen";
  require(X_dm && A_dm, name, "(): Both input matrices must be created (memory-allocated)");
  require(is_general(A_dm), name,
          "(): (1) R input matrix A must be given legal values; (2) A must be a general matrix, i.e., M_GE");
  require(is_square(A_dm) && same_size(X_dm, A_dm), name,
          "(): both input and output matrices (1) must be square and (2) have the same dimension");
  const int n = A_dm->nrows;
  const bool in_place = X_dm->M == A_dm->M;
  Scratch<int> ipiv((size_t)n);
  // Provides 128 doubles per row, 12800 for n = 100. An order too large for this is refused here,
  // before X_dm is overwritten.
  LapackWork work(n);
  copy_matrix(X_dm, A_dm);
  int info = 0;
  dgetrf_(&n, &n, X_dm->M, &n, ipiv.get(), &info);
  // A positive INFO means an exactly zero pivot, so the matrix is singular; X_dm is left holding
  // the LU factors instead of an inverse.
  if (info) return info;
  dgetri_(&n, X_dm->M, &n, ipiv.get(), work.get(), work.lwork(), &info);
  work.warn("Warning for /mathlib/invrgen(); when calling MKL dgetri(), we need at least %d workspace "
            "for good performance but lwork is allocated with only %d space!\n");
  if (!in_place && info == 0) X_dm->flag = A_dm->flag;
  return info;
}

// S_dm needs only one stored triangle, and it may be the opposite of the one ul asks for. The
// other triangle of D_dm is not cleared, so readers must go by the flag.
int chol(TSdmatrix *D_dm, TSdmatrix *S_dm, const char ul) {
  const char *name = ".../mathlib/chol";
  require(D_dm && S_dm, name, "():  L and R input square matricies must be created (memory allocated)");
  const int n = S_dm->nrows;
  require(D_dm->nrows == n && D_dm->ncols == n && S_dm->ncols == n, name,
          "():  Make sure both R and L input matricies are square and have the same dimension");
  const bool upper = is_upper_letter(ul);
  if (D_dm->M != S_dm->M) {
    if (!valid_triangle_letter(ul)) return -1;
    const int stored = upper ? M_SU : M_SL;
    // If the wanted triangle is stored it is copied directly; otherwise it is mirrored from the
    // other one. With ul = 'U' and only M_SL set, the lower triangle of S_dm is transposed into
    // the upper triangle of D_dm.
    if (S_dm->flag & stored)
      copy_triangle(D_dm->M, S_dm->M, n, upper, false);
    else if (S_dm->flag & (M_SU | M_SL))
      transpose_triangle(D_dm->M, S_dm->M, n, upper);
    else
      refuse(name, "():  R input square matrix must be symmetric (and positive definite)");
  } else {
    // In place there is no second array to mirror from, so ul must name the triangle that is
    // actually stored. A letter other than U or L also ends in refusal here, whereas separate
    // storage returns -1.
    const bool consistent = (upper && (D_dm->flag & M_SU)) ||
                            ((ul == 'L' || ul == 'l') && (D_dm->flag & M_SL));
    if (!consistent) {
      std::printf("\nFatal Error: The input ul is %c and the flag D_dm->flag is %d", ul, D_dm->flag);
      refuse(name,
             "():  When D==S, upper or lower triangular output must be consistent with upper or "
             "lower symmetric input; otherwise, use the option with D != S");
    }
  }
  D_dm->flag = upper ? M_UT : M_LT;
  return potrf(upper ? 'U' : 'L', n, D_dm->M);
}

// Unlike chol, this clears the other triangle, so D can be used as a full triangular array. s_m
// must hold valid values in the triangle ul names.
int chol_decomp(double *D, const double *s_m, const int _n, const char ul) {
  if (!valid_triangle_letter(ul)) return -1;
  const bool upper = is_upper_letter(ul);
  copy_triangle(D, s_m, _n, upper, true);
  return potrf(upper ? 'U' : 'L', _n, D);
}

// Since S = U'U, the determinant is the squared product of U's diagonal. For S with rows (4, 2)
// and (2, 5) the diagonal of U is 2, 2, so the product is 4 and the determinant 16.
double detspd(TSdmatrix *S_dm) {
  const char *name = ".../mathlib/detspd";
  require(S_dm != nullptr, name, "():  Input matrix must be (1) created, (2) symmetric, (3) positive definite");
  const int n = S_dm->nrows;
  TSdmatrix *U = CreateMatrix_lf(n, n);
  const int info = chol(U, S_dm, 'U');
  if (info) {
    std::printf("\nFatal Error in .../mathlib/detspd() when calling chol() with error flag %d\n", info);
    std::fflush(stdout);
    std::exit(1);
  }
  double product = 1.0;
  for (int i = n - 1; i >= 0; --i) product *= U->M[i + (size_t)i * n];
  DestroyMatrix_lf(U);
  const double det = product * product;
  // Squaring can overflow even when the product is finite: 1e200 becomes infinity and is refused.
  require(std::isfinite(det), name, "():  the determinant is overflow.  Use logdetspd() instead");
  return det;
}

// Returns the logarithm of the determinant's absolute value. L has a unit diagonal and row
// exchanges change only the sign, so the diagonal of U is enough.
double logdeterminant(TSdmatrix *A_dm) {
  require(A_dm != nullptr, ".../logdeterminant",
          "(): Input matrix must be memory allocated (and make sure it has legal values with the flag M_GE)");
  TSdmatrix *lu = CreateMatrix_lf(A_dm->nrows, A_dm->ncols);
  // A singular matrix gives a nonzero INFO and is refused, so no zero pivot reaches the logarithm.
  require(lurgen(lu, nullptr, A_dm) == 0, ".../logdeterminant", "(): Error occurs when calling lurgen()");
  const double result = tracelogfabs(lu);
  DestroyMatrix_lf(lu);
  return result;
}

namespace {

// Without absolute, a negative diagonal element turns the sum into NaN; in both modes a zero
// element contributes minus infinity. Summing logarithms avoids the overflow a plain product could
// meet.
double sum_log_diagonal(const TSdmatrix *x_dm, bool absolute) {
  const char *name = ".../mathlib/tracelogfabs";
  require(has_values(x_dm), name,
          "(): The input matrix must be (1) created (memory-allocated) and (2) gvein legal values");
  require(is_square(x_dm), name, "(): The input matrix must be square");
  double sum = 0.0;
  for (int i = x_dm->nrows - 1; i >= 0; --i) {
    const double d = x_dm->M[i + (size_t)i * x_dm->nrows];
    sum += std::log(absolute ? std::fabs(d) : d);
  }
  return sum;
}

}  // namespace

double tracelog(const TSdmatrix *x_dm) { return sum_log_diagonal(x_dm, false); }
double tracelogfabs(const TSdmatrix *x_dm) { return sum_log_diagonal(x_dm, true); }

double tracefabs(const TSdmatrix *x_dm) {
  require(x_dm != nullptr, ".../mathlib/tracefabs", "(): The input matrix must be created (memory-allocated)");
  // The matrix need not be square: a 3 by 5 matrix contributes its 3 diagonal elements.
  const int n = x_dm->nrows < x_dm->ncols ? x_dm->nrows : x_dm->ncols;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += std::fabs(x_dm->M[i + (size_t)i * x_dm->nrows]);
  return sum;
}
