// Singular-value decompositions of raw arrays through LAPACK's DGESVD.
#include <cstring>
#include <vector>

#include "error/error.h"
#include "matrix/kernels.h"
#include "matrix/kernels_internal.h"
#include "matrix/lapack_blas.h"

using kernels_detail::Allocate;
using kernels_detail::Elements;
using kernels_detail::Ld;
using kernels_detail::CallWithWorkQuery;

namespace {

// Column-major work copy of A (transposed = false) or of A' (transposed = true).
bool ColumnMajorCopy(std::vector<double> &copy, const double *A, int m, int n, int at,
                     bool transposed) {
  if (!Allocate(copy, Elements(m, n))) return false;
  // A column-major A is A' in row-major form and the other way round.
  if ((at != 0) != transposed) {
    if (Elements(m, n) > 0) std::memcpy(copy.data(), A, Elements(m, n) * sizeof(double));
  } else {
    bTranspose(copy.data(), A, m, n, at);
  }
  return true;
}

// DGESVD of the rows-by-cols column-major a with the work-space query. Returns 0, 1 or
// ERR_BLAS_LAPACK. A factor that is not wanted (job 'N') may be given a dummy pointer.
int Gesvd(char jobu, char jobvt, int rows, int cols, double *a, double *s, double *u, int ldu,
          double *vt, int ldvt) {
  const int lda = Ld(rows);
  ldu = Ld(ldu);
  ldvt = Ld(ldvt);
  return CallWithWorkQuery([&](double *work, const int *lwork, int *info) {
    dgesvd_(&jobu, &jobvt, &rows, &cols, a, &lda, s, u, &ldu, vt, &ldvt, work, lwork, info, 1, 1);
  }, ERR_BLAS_LAPACK);
}

}  // namespace

// The factors come out of DGESVD in fixed forms: decomposing A gives U column-major and V
// row-major, decomposing A' gives V column-major and U row-major. The side is chosen so that
// the factors asked for come out in their requested layouts; at most one factor (both given,
// with equal layouts) goes through a work array and is transposed into place.
int bSVD_new(double *U, double *d, double *V, const double *A, int m, int n, int ut, int vt,
             int at, int compact) {
  ut = ut != 0;
  vt = vt != 0;
  const int k = m < n ? m : n;
  const char jobU = U ? (compact ? 'S' : 'A') : 'N';
  const char jobV = V ? (compact ? 'S' : 'A') : 'N';
  const int qU = compact ? k : m;
  const int qV = compact ? k : n;

  bool transposed;
  if (U && V) transposed = (ut == vt) ? !at : vt;
  else if (U) transposed = !ut;
  else if (V) transposed = vt;
  else transposed = !at;

  std::vector<double> copy, uwork, vwork;
  if (!ColumnMajorCopy(copy, A, m, n, at, transposed)) return ERR_OUT_OF_MEMORY;
  double dummy = 0.0;
  // Where each factor goes: the caller's array when DGESVD writes its layout, else a work array.
  const bool u_direct = (ut != 0) != transposed;
  const bool v_direct = (vt != 0) == transposed;
  double *ubuf = U ? U : &dummy;
  double *vbuf = V ? V : &dummy;
  if (U && !u_direct) {
    if (!Allocate(uwork, Elements(m, qU))) return ERR_OUT_OF_MEMORY;
    ubuf = uwork.data();
  }
  if (V && !v_direct) {
    if (!Allocate(vwork, Elements(n, qV))) return ERR_OUT_OF_MEMORY;
    vbuf = vwork.data();
  }

  int status = transposed ? Gesvd(jobV, jobU, n, m, copy.data(), d, vbuf, n, ubuf, qU)
                          : Gesvd(jobU, jobV, m, n, copy.data(), d, ubuf, m, vbuf, qV);
  if (status != 0) return status;

  // ubuf holds U column-major (m by qU) unless transposed; vbuf holds V row-major unless
  // transposed. The work array is therefore in the opposite layout of the caller's.
  if (U && !u_direct) bTranspose(U, ubuf, m, qU, transposed ? 0 : 1);
  if (V && !v_direct) bTranspose(V, vbuf, n, qV, transposed ? 1 : 0);
  return 0;
}

int bSVD(double *U, double *d, double *V, const double *A, int m, int n, int ut, int vt,
         int at) {
  const bool transposed = !at;
  std::vector<double> copy;
  if (!ColumnMajorCopy(copy, A, m, n, at, transposed)) return ERR_OUT_OF_MEMORY;
  int status = transposed ? Gesvd('A', 'A', n, m, copy.data(), d, V, n, U, m)
                          : Gesvd('A', 'A', m, n, copy.data(), d, U, m, V, n);
  if (status != 0) return status;
  // Decomposing A leaves U column-major and V row-major; decomposing A' the other way round.
  const bool u_column_major = !transposed, v_column_major = transposed;
  if ((ut != 0) != u_column_major) bTransposeInPlace(U, m);
  if ((vt != 0) != v_column_major) bTransposeInPlace(V, n);
  return 0;
}
