// Argument checks shared by the record operations (internal to the matrix library).
// Each helper records its failure with kb_Error and answers false or null, so that an
// operation reads as its checks in the fixed order: null inputs, sizes, destination.
#ifndef MSV_MATRIX_RECORD_CHECKS_H
#define MSV_MATRIX_RECORD_CHECKS_H

#include <climits>
#include <cstddef>
#include <cstdint>

#include "error/error.h"
#include "matrix/matrix.h"

namespace msv_records {

// Records err and yields a null result of any record type (vector, matrix or permutation).
inline std::nullptr_t fail(int err) {
  kb_Error(err);
  return nullptr;
}

// Every pointer non-null, else ERR_NULL_POINTER.
template <class... P>
bool present(P... p) {
  if (((p != nullptr) && ...)) return true;
  kb_Error(ERR_NULL_POINTER);
  return false;
}

inline bool conformable(bool ok) {
  if (!ok) kb_Error(ERR_NOT_CONFORMABLE);
  return ok;
}

inline size_t elements(const TSdmatrix *X) { return static_cast<size_t>(X->nrows) * static_cast<size_t>(X->ncols); }
inline size_t elements(const TSdvector *x) { return static_cast<size_t>(x->n); }
// Element count as the kernels take it; records made here never exceed INT_MAX elements.
inline int count(const TSdmatrix *X) { return static_cast<int>(elements(X)); }

inline bool same_size(const TSdmatrix *X, const TSdmatrix *Y) { return X->nrows == Y->nrows && X->ncols == Y->ncols; }
inline bool same_size(const TSdvector *x, const TSdvector *y) { return x->n == y->n; }

// Bytes of an m-by-n block of elements of the given size, refused (false) when the
// element count exceeds INT_MAX (the kernels count in int) or the bytes exceed size_t.
inline bool value_bytes(int m, int n, size_t size, size_t *bytes) {
  size_t count = static_cast<size_t>(m) * static_cast<size_t>(n);
  if (count > static_cast<size_t>(INT_MAX) || count > SIZE_MAX / size) return false;
  *bytes = count * size;
  return true;
}

// The d-long range from b lies in 0 .. n-1 and is not empty.
inline bool inside(long long b, long long d, long long n) { return b >= 0 && d >= 1 && b + d <= n; }

// A given destination must be rows by cols (ERR_NOT_CONFORMABLE); a null one is created.
// A size beyond int cannot be represented and counts as running out of memory.
inline TMatrix destination(TMatrix X, long long rows, long long cols) {
  if (X) return conformable(X->nrows == rows && X->ncols == cols) ? X : nullptr;
  if (rows > INT_MAX || cols > INT_MAX) return fail(ERR_OUT_OF_MEMORY);
  return CreateMatrix(static_cast<int>(rows), static_cast<int>(cols));
}

inline TVector destination(TVector x, long long n) {
  if (x) return conformable(x->n == n) ? x : nullptr;
  if (n > INT_MAX) return fail(ERR_OUT_OF_MEMORY);
  return CreateVector(static_cast<int>(n));
}

inline TPermutation destination(TPermutation X, int dim) {
  if (X) return conformable(X->dim == dim) ? X : nullptr;
  return CreatePermutation(dim);
}

// One input and a destination of its size: the unary element-wise operations.
inline TMatrix same_size_destination(TMatrix X, TMatrix Y) {
  return present(Y) ? destination(X, Y->nrows, Y->ncols) : nullptr;
}

inline TVector same_size_destination(TVector x, TVector y) { return present(y) ? destination(x, y->n) : nullptr; }

// Two inputs of one size and a destination of that size: the element-wise operations.
inline TMatrix same_size_destination(TMatrix X, TMatrix Y, TMatrix Z) {
  if (!present(Y, Z) || !conformable(same_size(Y, Z))) return nullptr;
  return destination(X, Y->nrows, Y->ncols);
}

inline TVector same_size_destination(TVector x, TVector y, TVector z) {
  if (!present(y, z) || !conformable(same_size(y, z))) return nullptr;
  return destination(x, y->n);
}

inline void fill(double *v, size_t n, double c) {
  for (size_t i = 0; i < n; i++) v[i] = c;
}

}  // namespace msv_records

#endif
