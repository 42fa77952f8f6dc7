// Refusal, completion and workspace helpers shared by the toolkit's linear algebra.
#include <climits>
#include <cstdio>

#include "numerical/mathlib.h"
#include "numerical/mathlib_internal.h"

namespace mathlib_detail {

void refuse(const char *prefix, const char *text) {
  std::string message(prefix);
  message += text;
  fn_DisplayError(message.c_str());
  std::exit(1);  // fn_DisplayError does not return
}

bool complete(TSdmatrix *x) {
  if (x->flag & M_GE) return true;
  if (x->flag & M_SU) {
    SUtoGE(x);
    return true;
  }
  if (x->flag & M_SL) {
    SLtoGE(x);
    return true;
  }
  return false;
}

static int checked_lwork(int order) {
  if (order < 1) order = 1;
  if (order > INT_MAX / 128) fn_DisplayError("Out of Memory!");
  return 128 * order;
}

LapackWork::LapackWork(int order) : lwork_(checked_lwork(order)), buf_((size_t)lwork_) {}

void LapackWork::warn(const char *format) const {
  const int wanted = (int)buf_[0];
  if (buf_[0] > (double)lwork_) std::printf(format, wanted, lwork_);
}

void transpose_into(double *t, const double *a, int m, int n, int lda) {
  // Column j of a becomes row j of t (t has n rows).
  for (int j = 0; j < n; ++j) cblas_dcopy(m, a + (size_t)j * lda, 1, t + j, n);
}

}  // namespace mathlib_detail
