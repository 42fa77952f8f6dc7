// Test helpers for the toolkit's containers: owning wrappers, conversion from and to the
// dense reference, and a runner for routines that end the process through fn_DisplayError.
#ifndef MSV_TESTS_SUPPORT_TOOLKIT_CONTAINERS_H
#define MSV_TESTS_SUPPORT_TOOLKIT_CONTAINERS_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "numerical/containers.h"
#include "support/child_process.h"
#include "support/dense_reference.h"

struct MatrixDeleter {
  void operator()(TSdmatrix *x) const { DestroyMatrix_lf(x); }
};
struct VectorDeleter {
  void operator()(TSdvector *x) const { DestroyVector_lf(x); }
};
struct IntVectorDeleter {
  void operator()(TSivector *x) const { DestroyVector_int(x); }
};
using Mat = std::unique_ptr<TSdmatrix, MatrixDeleter>;
using Vec = std::unique_ptr<TSdvector, VectorDeleter>;
using IVec = std::unique_ptr<TSivector, IntVectorDeleter>;

inline Mat MakeMatrix(const Dense &d, int flag = M_GE) {
  Mat m(CreateMatrix_lf(d.rows, d.cols));
  for (size_t k = 0; k < d.a.size(); ++k) m->M[k] = d.a[k];
  m->flag = flag;
  return m;
}
// rows x cols from a row-major list, which reads like the matrix on the page.
inline Dense Rows(int rows, int cols, const std::vector<double> &row_major) {
  Dense d(rows, cols);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) d(i, j) = row_major[(size_t)i * cols + j];
  return d;
}
inline Dense ToDense(const TSdmatrix *m) {
  Dense d(m->nrows, m->ncols);
  for (size_t k = 0; k < d.a.size(); ++k) d.a[k] = m->M[k];
  return d;
}
inline Vec MakeVector(const std::vector<double> &v, int flag = V_SET) {
  Vec x(CreateVector_lf((int)v.size()));
  for (size_t k = 0; k < v.size(); ++k) x->v[k] = v[k];
  x->flag = flag;
  return x;
}
inline std::vector<double> ToStd(const TSdvector *x) { return std::vector<double>(x->v, x->v + x->n); }
inline IVec MakeIntVector(const std::vector<int> &v, int flag = V_SET) {
  IVec x(CreateVector_int((int)v.size()));
  for (size_t k = 0; k < v.size(); ++k) x->v[k] = v[k];
  x->flag = flag;
  return x;
}
// Column vector of a list, for products against the dense reference.
inline Dense Column(const std::vector<double> &v) {
  Dense d((int)v.size(), 1);
  d.a = v;
  return d;
}
// Symmetric positive-definite n x n: B*B' + n*I from a fixed random B.
inline Dense SpdDense(int n, unsigned seed) {
  Dense b = RandomDense(n, n, seed);
  Dense s = NaiveProduct(b, NaiveTranspose(b));
  for (int i = 0; i < n; ++i) s(i, i) += n;
  return s;
}

extern "C" void __lsan_disable() __attribute__((weak));

// Runs body in a child; the fatal stops leave their records allocated by design.
inline ChildResult RunToolkitChild(const std::function<void()> &body) {
  return RunInChild(
      [&] {
        if (__lsan_disable) __lsan_disable();
        body();
      },
      60);
}
// The report of fn_DisplayError for a message.
inline std::string FatalReport(const std::string &message) { return "\nFatal Error:\n\t " + message + "!\n"; }

#endif
