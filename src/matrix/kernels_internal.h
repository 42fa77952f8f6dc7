// Helpers shared by the kernel implementations: layout indexing, leading dimensions and
// work arrays whose allocation failure becomes a return code.
#ifndef MSV_MATRIX_KERNELS_INTERNAL_H
#define MSV_MATRIX_KERNELS_INTERNAL_H

#include <cstddef>
#include <new>
#include <stdexcept>
#include <vector>

#include "error/error.h"

namespace kernels_detail {

// Number of elements of an m-by-n array; a nonpositive size gives none.
inline size_t Elements(int m, int n) {
  return (m > 0 && n > 0) ? static_cast<size_t>(m) * static_cast<size_t>(n) : 0;
}

// Position of element (i, j) of an m-by-n array in layout t (nonzero: column-major).
inline size_t At(int i, int j, int m, int n, int t) {
  return t ? static_cast<size_t>(i) + static_cast<size_t>(j) * static_cast<size_t>(m)
           : static_cast<size_t>(i) * static_cast<size_t>(n) + static_cast<size_t>(j);
}

// LAPACK and BLAS refuse a leading dimension below 1, even for empty arrays.
inline int Ld(int n) { return n > 0 ? n : 1; }

// Resizes a work array; false when it cannot be allocated.
inline bool Allocate(std::vector<double> &work, size_t n) {
  try {
    work.assign(n > 0 ? n : 1, 0.0);
  } catch (const std::bad_alloc &) {
    return false;
  } catch (const std::length_error &) {
    return false;
  }
  return true;
}

// Runs a LAPACK routine twice: first with LWORK = -1 to learn the optimal work size, then
// with a work array of that size (truncated to an int). call(work, lwork, info) makes the
// call. Returns 0, ERR_OUT_OF_MEMORY when the work array cannot be allocated, or failure
// when either call reports a nonzero INFO.
template <class Call>
int CallWithWorkQuery(Call call, int failure) {
  const int query = -1;
  double optimum = 0.0;
  int info = 0;
  call(&optimum, &query, &info);
  if (info != 0) return failure;
  const int lwork = optimum >= 1.0 ? static_cast<int>(optimum) : 1;
  std::vector<double> work;
  if (!Allocate(work, static_cast<size_t>(lwork))) return ERR_OUT_OF_MEMORY;
  call(work.data(), &lwork, &info);
  return info != 0 ? failure : 0;
}

}  // namespace kernels_detail

#endif
