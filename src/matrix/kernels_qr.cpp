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
using kernels_detail::QueriedWorkSize;

namespace {

typedef void (*Factor)(const int *, const int *, double *, const int *, double *, double *,
                       const int *, int *);
typedef void (*Generate)(const int *, const int *, const int *, double *, const int *,
                         const double *, double *, const int *, int *);

// Query for the work size, then the call itself. Returns 0, 1 or ERR_ARGUMENT.
int FactorWithQuery(Factor routine, int rows, int cols, double *a, double *tau) {
  const int lda = Ld(rows), query = -1;
  double optimum = 0.0;
  int info = 0;
  routine(&rows, &cols, a, &lda, tau, &optimum, &query, &info);
  if (info != 0) return ERR_ARGUMENT;
  std::vector<double> work;
  const int lwork = QueriedWorkSize(optimum);
  if (!Allocate(work, static_cast<size_t>(lwork))) return ERR_OUT_OF_MEMORY;
  routine(&rows, &cols, a, &lda, tau, work.data(), &lwork, &info);
  return info != 0 ? ERR_ARGUMENT : 0;
}

int GenerateWithQuery(Generate routine, int rows, int cols, int k, double *a, int lda,
                      const double *tau) {
  const int query = -1;
  lda = Ld(lda);
  double optimum = 0.0;
  int info = 0;
  routine(&rows, &cols, &k, a, &lda, tau, &optimum, &query, &info);
  if (info != 0) return ERR_ARGUMENT;
  std::vector<double> work;
  const int lwork = QueriedWorkSize(optimum);
  if (!Allocate(work, static_cast<size_t>(lwork))) return ERR_OUT_OF_MEMORY;
  routine(&rows, &cols, &k, a, &lda, tau, work.data(), &lwork, &info);
  return info != 0 ? ERR_ARGUMENT : 0;
}

}  // namespace

int bQR(double *Q, double *R, double *X, int m, int n, int q, int qt, int rt, int xt) {
  xt = xt != 0;
  qt = qt != 0;
  rt = rt != 0;
  const int k = m < n ? m : n;
  std::vector<double> tau;
  if (!Allocate(tau, static_cast<size_t>(k > 0 ? k : 0))) return ERR_OUT_OF_MEMORY;

  int status = xt ? FactorWithQuery(dgeqrf_, m, n, X, tau.data())
                  : FactorWithQuery(dgelqf_, n, m, X, tau.data());
  if (status != 0) return status;

  if (Q != nullptr) {
    std::vector<double> work;
    double *buffer = Q;
    if (qt != xt) {
      if (!Allocate(work, Elements(m, q))) return ERR_OUT_OF_MEMORY;
      buffer = work.data();
    }
    for (int j = 0; j < k; ++j)
      for (int i = 0; i < m; ++i) buffer[At(i, j, m, q, xt)] = X[At(i, j, m, n, xt)];
    status = xt ? GenerateWithQuery(dorgqr_, m, q, k, buffer, m, tau.data())
                : GenerateWithQuery(dorglq_, q, m, k, buffer, q, tau.data());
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
