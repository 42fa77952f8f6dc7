// QR factorisation of a raw array through LAPACK.
//
// A column-major X is factored by DGEQRF and Q formed by DORGQR. A row-major X is X' in
// column-major form, so DGELQF gives X' = L*Qt, hence R = L' and Q = Qt'. Read through X's own
// layout both cases look alike: R is the upper triangle of the factored X, the reflectors are
// its first k columns, and the buffer that DORGQR or DORGLQ fills is Q in X's layout.
#include <vector>

#include "error/error.h"
#include "matrix/kernels.h"
#include "matrix/kernels_internal.h"
#include "matrix/lapack_blas.h"

using kernels_detail::Allocate;
using kernels_detail::At;
using kernels_detail::Elements;
using kernels_detail::Ld;
using kernels_detail::CallWithWorkQuery;

int bQR(double *Q, double *R, double *X, int m, int n, int q, int qt, int rt, int xt) {
  xt = xt != 0;
  qt = qt != 0;
  rt = rt != 0;
  const int k = m < n ? m : n;
  // Q has q columns to hold the k reflectors; refused before X is touched, since filling Q
  // with fewer columns would write past its end.
  if (q < k || q > m) return ERR_ARGUMENT;
  std::vector<double> tau;
  if (!Allocate(tau, static_cast<size_t>(k > 0 ? k : 0))) return ERR_OUT_OF_MEMORY;

  int status;
  if (xt) {
    const int lda = Ld(m);
    status = CallWithWorkQuery([&](double *work, const int *lwork, int *info) {
      dgeqrf_(&m, &n, X, &lda, tau.data(), work, lwork, info);
    }, ERR_ARGUMENT);
  } else {
    const int lda = Ld(n);
    status = CallWithWorkQuery([&](double *work, const int *lwork, int *info) {
      dgelqf_(&n, &m, X, &lda, tau.data(), work, lwork, info);
    }, ERR_ARGUMENT);
  }
  if (status != 0) return status;

  if (Q != nullptr) {
    std::vector<double> transposed;
    double *buffer = Q;
    if (qt != xt) {
      if (!Allocate(transposed, Elements(m, q))) return ERR_OUT_OF_MEMORY;
      buffer = transposed.data();
    }
    for (int j = 0; j < k; ++j)
      for (int i = 0; i < m; ++i) buffer[At(i, j, m, q, xt)] = X[At(i, j, m, n, xt)];
    // DORGQR forms the m-by-q Q column-major, DORGLQ its q-by-m transpose column-major.
    const int ldq = Ld(xt ? m : q);
    status = CallWithWorkQuery([&](double *work, const int *lwork, int *info) {
      if (xt) dorgqr_(&m, &q, &k, buffer, &ldq, tau.data(), work, lwork, info);
      else dorglq_(&q, &m, &k, buffer, &ldq, tau.data(), work, lwork, info);
    }, ERR_ARGUMENT);
    if (status != 0) return status;
    if (buffer != Q) bTranspose(Q, buffer, m, q, xt);
  }

  if (R == X && q == m && rt == xt) {
    for (int j = 0; j < n; ++j)
      for (int i = j + 1; i < m; ++i) X[At(i, j, m, n, xt)] = 0.0;
    return 0;
  }
  // R held in X's own block with another shape or layout: read from a copy of the factors.
  std::vector<double> copy;
  const double *factored = X;
  if (R == X) {
    if (!Allocate(copy, Elements(m, n))) return ERR_OUT_OF_MEMORY;
    for (size_t e = 0; e < Elements(m, n); ++e) copy[e] = X[e];
    factored = copy.data();
  }
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < q; ++i)
      R[At(i, j, q, n, rt)] = (i <= j && i < m) ? factored[At(i, j, m, n, xt)] : 0.0;
  return 0;
}
