// LU factorisation, triangular solves and Cholesky factors of raw arrays. The solves and the
// Cholesky factor are our own loops; the LU factorisation is LAPACK's DGETRF.
#include <cmath>
#include <vector>

#include "error/error.h"
#include "matrix/kernels.h"
#include "matrix/kernels_internal.h"
#include "matrix/lapack_blas.h"

using kernels_detail::At;
using kernels_detail::Ld;

int bLU(int *p, double *x, int m, int n, int xt) {
  // The reference LAPACK's error handler stops the process on an illegal argument, so the
  // one argument DGETRF could refuse here is answered as its negative INFO would be.
  if (m < 0 || n < 0) return ERR_SINGULAR;
  int info = 0;
  const int lda = Ld(m);
  if (xt) {
    dgetrf_(&m, &n, x, &lda, p, &info);
  } else {
    std::vector<double> work;
    if (!kernels_detail::Allocate(work, kernels_detail::Elements(m, n))) return ERR_OUT_OF_MEMORY;
    bTranspose(work.data(), x, m, n, 0);
    dgetrf_(&m, &n, work.data(), &lda, p, &info);
    bTranspose(x, work.data(), m, n, 1);
  }
  const int pivots = m < n ? m : n;
  for (int k = 0; k < pivots; ++k) p[k] -= 1;
  // A positive INFO only marks an exact zero on U's diagonal: the factors are still complete.
  return info < 0 ? ERR_SINGULAR : 0;
}

namespace {

// Substitution for each column of b; T(i, k) is read from x in layout xt. As the formula
// is written, the sum over the solved elements is formed first and then taken from b_i:
// b_i = (b_i - sum_k T(i, k) b_k) / T(i, i).
void Substitute(const double *x, double *b, int m, int n, int u, int xt, int bt, bool unit) {
  for (int c = n - 1; c >= 0; --c) {
    if (u) {
      for (int i = m - 1; i >= 0; --i) {
        double s = 0.0;
        for (int k = i + 1; k < m; ++k) s += x[At(i, k, m, m, xt)] * b[At(k, c, m, n, bt)];
        const double r = b[At(i, c, m, n, bt)] - s;
        b[At(i, c, m, n, bt)] = unit ? r : r / x[At(i, i, m, m, xt)];
      }
    } else {
      for (int i = 0; i < m; ++i) {
        double s = 0.0;
        for (int k = 0; k < i; ++k) s += x[At(i, k, m, m, xt)] * b[At(k, c, m, n, bt)];
        const double r = b[At(i, c, m, n, bt)] - s;
        b[At(i, c, m, n, bt)] = unit ? r : r / x[At(i, i, m, m, xt)];
      }
    }
  }
}

}  // namespace

int bSolveTriangular(const double *x, double *b, int m, int n, int u, int xt, int bt) {
  // The whole diagonal is examined before anything is written, so a failure leaves b as it was.
  for (int i = 0; i < m; ++i) {
    const double diagonal = x[At(i, i, m, m, xt)];
    if (diagonal == 0.0 || std::isnan(diagonal)) return ERR_SINGULAR;
  }
  Substitute(x, b, m, n, u, xt, bt, false);
  return 0;
}

int bSolveUnitTriangular(const double *x, double *b, int m, int n, int u, int xt, int bt) {
  Substitute(x, b, m, n, u, xt, bt, true);
  return 0;
}

// X = T'*T. The element (i, j) is addressed through the layout, so a row-major X runs the
// same computation on its transposed view and yields the factor named by u in its own layout.
// Each pivot and each off-diagonal element is the value minus the whole sum, as written:
// e = X(i, i) - sum_l T(l, i)^2, T(i, k) = (X(i, k) - sum_l T(l, i) T(l, k)) / T(i, i).
int bCholesky(double *X, int m, int u, int t) {
  auto T = [&](int i, int j) -> double & { return X[At(i, j, m, m, t)]; };
  if (u) {
    for (int i = 0; i < m; ++i) {
      for (int k = 0; k < i; ++k) T(i, k) = 0.0;
      double s = 0.0;
      for (int l = 0; l < i; ++l) s += T(l, i) * T(l, i);
      const double e = T(i, i) - s;
      if (!(e > 0.0)) return ERR_NOT_POSITIVE_DEFINITE;
      T(i, i) = std::sqrt(e);
      const double scale = 1.0 / T(i, i);
      for (int k = i + 1; k < m; ++k) {
        s = 0.0;
        for (int l = 0; l < i; ++l) s += T(l, i) * T(l, k);
        T(i, k) = (T(i, k) - s) * scale;
      }
    }
  } else {
    for (int i = m - 1; i >= 0; --i) {
      for (int k = i + 1; k < m; ++k) T(i, k) = 0.0;
      double s = 0.0;
      for (int l = i + 1; l < m; ++l) s += T(l, i) * T(l, i);
      const double e = T(i, i) - s;
      if (!(e > 0.0)) return ERR_NOT_POSITIVE_DEFINITE;
      T(i, i) = std::sqrt(e);
      const double scale = 1.0 / T(i, i);
      for (int k = 0; k < i; ++k) {
        s = 0.0;
        for (int l = i + 1; l < m; ++l) s += T(l, i) * T(l, k);
        T(i, k) = (T(i, k) - s) * scale;
      }
    }
  }
  return 0;
}
