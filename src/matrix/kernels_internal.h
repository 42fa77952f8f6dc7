// Helpers shared by the kernel implementations: layout indexing, leading dimensions and
// work arrays whose allocation failure becomes a return code.
#ifndef MSV_MATRIX_KERNELS_INTERNAL_H
#define MSV_MATRIX_KERNELS_INTERNAL_H

#include <cstddef>
#include <new>
#include <stdexcept>
#include <vector>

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

// Size of the work array that a LAPACK query (LWORK = -1) reported, truncated to an int.
inline int QueriedWorkSize(double optimum) {
  return optimum >= 1.0 ? static_cast<int>(optimum) : 1;
}

}  // namespace kernels_detail

#endif
