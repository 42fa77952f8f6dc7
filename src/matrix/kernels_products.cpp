// Products, transposes and Kronecker products of raw arrays.
#include <utility>

#include "matrix/kernels.h"
#include "matrix/kernels_internal.h"
#include "matrix/lapack_blas.h"

using kernels_detail::At;
using kernels_detail::Ld;

// A row-major x is formed as its column-major transpose x' = z'*y', so that no operand is
// ever copied: a row-major operand is already its own transpose in column-major form.
int bMatrixMultiply(double *x, const double *y, const double *z, int m, int n, int p, int xt,
                    int yt, int zt) {
  const double one = 1.0, zero = 0.0;
  // A zero p still goes through to DGEMM, where the zero beta fills x with zeros, the value of an
  // empty sum.
  if (m <= 0 || n <= 0) return 0;
  if (xt) {
    const char transa = yt ? 'N' : 'T';
    const char transb = zt ? 'N' : 'T';
    // A row-major operand's stride is its row length: a 2-by-3 y reads as a 3-by-2 column-major
    // array, so lda is 3 and 'T' turns it back.
    const int lda = Ld(yt ? m : p);
    const int ldb = Ld(zt ? p : n);
    const int ldc = Ld(m);
    dgemm_(&transa, &transb, &m, &n, &p, &one, y, &lda, z, &ldb, &zero, x, &ldc, 1, 1);
  } else {
    const char transz = zt ? 'T' : 'N';
    const char transy = yt ? 'T' : 'N';
    const int ldz = Ld(zt ? p : n);
    const int ldy = Ld(yt ? m : p);
    const int ldc = Ld(n);
    dgemm_(&transz, &transy, &n, &m, &p, &one, z, &ldz, y, &ldy, &zero, x, &ldc, 1, 1);
  }
  return 0;
}

int bTranspose(double *x, const double *y, int m, int n, int t) {
  if (t) {
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < m; ++i) x[At(i, j, m, n, 0)] = y[At(i, j, m, n, 1)];
  } else {
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < n; ++j) x[At(i, j, m, n, 1)] = y[At(i, j, m, n, 0)];
  }
  return 0;
}

int bTransposeInPlace(double *x, int m) {
  // Each pair across the diagonal is swapped once; as the array is square, the result holds for
  // either layout.
  for (int j = 1; j < m; ++j)
    for (int i = 0; i < j; ++i) std::swap(x[At(i, j, m, m, 1)], x[At(j, i, m, m, 1)]);
  return 0;
}

int bMatrixTensor(double *x, const double *y, const double *z, int m, int n, int r, int s,
                  int xt, int yt, int zt) {
  // Block (i, j) of x is y(i, j)*z. With r = 3 and s = 2, y(1, 0)*z(2, 1) lands in row 1*3 + 2 =
  // 5, column 0*2 + 1 = 1. Both products must fit an int.
  const int rows = m * r, cols = n * s;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < m; ++i) {
      const double scale = y[At(i, j, m, n, yt)];
      for (int l = 0; l < s; ++l)
        for (int k = 0; k < r; ++k)
          x[At(i * r + k, j * s + l, rows, cols, xt)] = scale * z[At(k, l, r, s, zt)];
    }
  return 0;
}

int bVectorTensor(double *x, const double *y, const double *z, int m, int n) {
  // The result is row-major, and the cast widens the index before the multiplication.
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) x[static_cast<size_t>(i) * n + j] = y[i] * z[j];
  return 0;
}
