// Element-wise kernels. Each output element depends only on the input elements at the same
// position, so an output may be one of the inputs.
#include <cmath>

#include "matrix/kernels.h"
#include "matrix/kernels_internal.h"
#include "matrix/lapack_blas.h"

using kernels_detail::At;

int bNegative(double *x, const double *y, int n) {
  for (int i = 0; i < n; ++i) x[i] = -y[i];
  return 0;
}

int bAbs(double *x, const double *y, int n) {
  for (int i = 0; i < n; ++i) x[i] = std::fabs(y[i]);
  return 0;
}

int bAdd(double *x, const double *y, const double *z, int n) {
  for (int i = 0; i < n; ++i) x[i] = y[i] + z[i];
  return 0;
}

int bSubtract(double *x, const double *y, const double *z, int n) {
  for (int i = 0; i < n; ++i) x[i] = y[i] - z[i];
  return 0;
}

int bMultiply(double *x, const double *y, double s, int n) {
  for (int i = 0; i < n; ++i) x[i] = s * y[i];
  return 0;
}

int bLinearCombination(double *x, double a, const double *y, double b, const double *z, int m) {
  for (int i = 0; i < m; ++i) x[i] = a * y[i] + b * z[i];
  return 0;
}

int bLinearUpdateScalar(double *x, const double *y, double a, int m) {
  const int one = 1;
  if (m > 0) daxpy_(&m, &a, y, &one, x, &one);
  return 0;
}

namespace {

// x(i, j) = y(i, j) op z(i, j) for m-by-n arrays in their own layouts. The elements are
// visited in the storage order of the layout that at least two operands share.
template <class Op>
void CombineMatrices(double *x, const double *y, const double *z, int m, int n, int xt, int yt,
                     int zt, Op op) {
  xt = xt != 0;
  yt = yt != 0;
  zt = zt != 0;
  if (xt == yt && yt == zt) {
    const size_t count = kernels_detail::Elements(m, n);
    for (size_t k = 0; k < count; ++k) x[k] = op(y[k], z[k]);
    return;
  }
  const int walk = (xt + yt + zt >= 2) ? 1 : 0;
  if (walk) {
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < m; ++i)
        x[At(i, j, m, n, xt)] = op(y[At(i, j, m, n, yt)], z[At(i, j, m, n, zt)]);
  } else {
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < n; ++j)
        x[At(i, j, m, n, xt)] = op(y[At(i, j, m, n, yt)], z[At(i, j, m, n, zt)]);
  }
}

}  // namespace

int bMatrixAdd(double *x, const double *y, const double *z, int m, int n, int xt, int yt,
               int zt) {
  CombineMatrices(x, y, z, m, n, xt, yt, zt, [](double a, double b) { return a + b; });
  return 0;
}

int bMatrixSubtract(double *x, const double *y, const double *z, int m, int n, int xt, int yt,
                    int zt) {
  CombineMatrices(x, y, z, m, n, xt, yt, zt, [](double a, double b) { return a - b; });
  return 0;
}
