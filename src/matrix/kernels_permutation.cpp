// Row interchanges P = S_0*S_1*...*S_(q-1), S_k interchanging rows k and p[k] >= k.
#include <utility>

#include "matrix/kernels.h"
#include "matrix/kernels_internal.h"

using kernels_detail::At;

namespace {

void InterchangeRows(double *y, int a, int b, int m, int n, int yt) {
  if (a == b) return;
  for (int c = 0; c < n; ++c) std::swap(y[At(a, c, m, n, yt)], y[At(b, c, m, n, yt)]);
}

}  // namespace

int bPermutationMultiply(const int *p, double *y, int m, int n, int q, int pt, int yt) {
  if (pt) {
    for (int k = 0; k < q; ++k) InterchangeRows(y, k, p[k], m, n, yt);
  } else {
    for (int k = q - 1; k >= 0; --k) InterchangeRows(y, k, p[k], m, n, yt);
  }
  return 0;
}

// Column a of P is S_0*...*S_(q-1)*e_a: the interchanges after a leave e_a alone, S_a moves it
// to row p[a], and the earlier ones are followed back down to row 0.
int bPermutation(double *x, const int *p, int m, int q, int xt) {
  const size_t count = kernels_detail::Elements(m, m);
  for (size_t k = 0; k < count; ++k) x[k] = 0.0;
  for (int a = 0; a < m; ++a) {
    int d = a < q ? p[a] : a;
    for (int i = (a < q ? a : q) - 1; i >= 0; --i)
      if (d == p[i]) d = i;
    x[At(d, a, m, m, xt)] = 1.0;
  }
  return 0;
}
