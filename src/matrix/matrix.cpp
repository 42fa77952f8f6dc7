// Matrix, vector and permutation records: creation, copies, parts, element-wise
// arithmetic, products and scalar reductions. Argument checks are the small helpers of
// record_checks.h; the arithmetic is done by the raw-array kernels.
#include "matrix/matrix.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "error/error.h"
#include "matrix/kernels.h"
#include "matrix/record_checks.h"

using namespace msv_records;

// ---------------------------------------------------------------------------------------
// Creation, freeing and copying

TMatrix CreateMatrix(int m, int n) {
  // Sizes are tested before any allocation, so value_bytes is only asked about dimensions of at
  // least 1.
  if (m < 1 || n < 1) return fail(ERR_NOT_CONFORMABLE);
  size_t bytes;
  if (!value_bytes(m, n, sizeof(double), &bytes)) return fail(ERR_OUT_OF_MEMORY);
  TMatrix X = static_cast<TMatrix>(std::malloc(sizeof(TSdmatrix)));
  if (!X) return fail(ERR_OUT_OF_MEMORY);
  // The record and its values are two separate blocks. If this second allocation fails the record
  // is released again, so the caller gets either a complete matrix or null.
  X->M = static_cast<double *>(std::malloc(bytes));
  if (!X->M) {
    std::free(X);
    return fail(ERR_OUT_OF_MEMORY);
  }
  X->nrows = m;
  X->ncols = n;
  X->flag = 1;
  return X;
}

// Built like CreateMatrix, from a record and a separate value block, with the byte count worked
// out as for an m by 1 matrix.
TVector CreateVector(int m) {
  if (m < 1) return fail(ERR_NOT_CONFORMABLE);
  size_t bytes;
  if (!value_bytes(m, 1, sizeof(double), &bytes)) return fail(ERR_OUT_OF_MEMORY);
  TVector x = static_cast<TVector>(std::malloc(sizeof(TSdvector)));
  if (!x) return fail(ERR_OUT_OF_MEMORY);
  x->v = static_cast<double *>(std::malloc(bytes));
  if (!x->v) {
    std::free(x);
    return fail(ERR_OUT_OF_MEMORY);
  }
  x->n = m;
  x->flag = 1;
  return x;
}

TPermutation CreatePermutation(int m) {
  if (m < 1) return fail(ERR_NOT_CONFORMABLE);
  size_t bytes;
  // The second test keeps the sum of record size and target bytes from wrapping around in size_t,
  // which would make malloc return a block too small for the targets.
  if (!value_bytes(m, 1, sizeof(int), &bytes) || bytes > SIZE_MAX - sizeof(TPermutationStructure))
    return fail(ERR_OUT_OF_MEMORY);
  // The targets follow the record in the same block; int needs no stricter alignment.
  void *block = std::malloc(sizeof(TPermutationStructure) + bytes);
  if (!block) return fail(ERR_OUT_OF_MEMORY);
  TPermutation X = static_cast<TPermutation>(block);
  X->dim = m;
  X->use = 0;
  // x points into the record's own block and must not be freed or reallocated by itself. The
  // targets are still uninitialised here; with use at 0 none of them counts yet.
  X->x = reinterpret_cast<int *>(static_cast<char *>(block) + sizeof(TPermutationStructure));
  return X;
}

void FreeMatrix(TMatrix X) {
  if (!X) return;
  // The values go first because their address is read from the record, which the next call
  // releases.
  std::free(X->M);
  std::free(X);
}

void FreeVector(TVector x) {
  if (!x) return;
  std::free(x->v);
  std::free(x);
}

// One call releases record and targets together, since CreatePermutation puts both in one block;
// free ignores null.
void FreePermutation(TPermutation X) { std::free(X); }

TMatrix EquateMatrix(TMatrix X, TMatrix Y) {
  if (!present(Y)) return nullptr;
  // Self-assignment leaves before the memcpy below, whose source and target must not overlap.
  if (X == Y) return X;
  if (!(X = destination(X, Y->nrows, Y->ncols))) return nullptr;
  std::memcpy(X->M, Y->M, elements(Y) * sizeof(double));
  return X;
}

TVector EquateVector(TVector x, TVector y) {
  if (!present(y)) return nullptr;
  if (x == y) return x;
  if (!(x = destination(x, y->n))) return nullptr;
  std::memcpy(x->v, y->v, elements(y) * sizeof(double));
  return x;
}

TMatrix IdentityMatrix(TMatrix X, int m) {
  if (!(X = destination(X, m, m))) return nullptr;
  std::memset(X->M, 0, elements(X) * sizeof(double));
  // Values are stored column after column, so diagonal entry i lies at i + i*m: offsets 0, 4 and 8
  // for m = 3.
  for (int i = 0; i < m; i++) X->M[i + static_cast<size_t>(i) * m] = 1.0;
  return X;
}

TMatrix DiagonalMatrix(TMatrix X, TVector y) {
  if (!present(y)) return nullptr;
  if (X) {
    // A given X may be rectangular as long as its shorter side equals y's length. The test comes
    // before the memset, so a refused X keeps its values.
    if (!conformable((X->nrows < X->ncols ? X->nrows : X->ncols) == y->n)) return nullptr;
  } else if (!(X = CreateMatrix(y->n, y->n))) {
    return nullptr;
  }
  std::memset(X->M, 0, elements(X) * sizeof(double));
  // The step between diagonal entries depends on the row count alone. A 2 by 3 X with y = (5, 7)
  // gets 5 at offset 0 and 7 at offset 3.
  for (int i = 0; i < y->n; i++) X->M[i + static_cast<size_t>(i) * X->nrows] = y->v[i];
  return X;
}

TMatrix ColumnMatrix(TMatrix X, TVector y) {
  if (!present(y)) return nullptr;
  if (!(X = destination(X, y->n, 1))) return nullptr;
  // X and y are different record types, so no pointer test rules out a shared value block as in
  // EquateMatrix; memmove stays correct if the blocks overlap.
  std::memmove(X->M, y->v, elements(y) * sizeof(double));
  return X;
}

TMatrix RowMatrix(TMatrix X, TVector y) {
  if (!present(y)) return nullptr;
  if (!(X = destination(X, 1, y->n))) return nullptr;
  std::memmove(X->M, y->v, elements(y) * sizeof(double));
  return X;
}

TMatrix InitializeMatrix(TMatrix X, double c) {
  // The value c says nothing about a size, so there is nothing to create a matrix from and X must
  // exist already.
  if (!present(X)) return nullptr;
  fill(X->M, elements(X), c);
  return X;
}

TVector InitializeVector(TVector x, double c) {
  if (!present(x)) return nullptr;
  fill(x->v, elements(x), c);
  return x;
}

// ---------------------------------------------------------------------------------------
// Parts of matrices and vectors

TMatrix SubMatrix(TMatrix X, TMatrix Y, int brow, int bcol, int rows, int cols) {
  if (!present(Y)) return nullptr;
  // The range is tested before the destination is obtained, so a bad block returns without having
  // created a matrix that nobody would free.
  if (!conformable(inside(brow, rows, Y->nrows) && inside(bcol, cols, Y->ncols))) return nullptr;
  if (!(X = destination(X, rows, cols))) return nullptr;
  // An X that is Y has passed the size check, so the block asked for is the whole matrix and is
  // already in place.
  if (X == Y) return X;
  // Address of entry (brow, bcol): in a Y with 4 rows, brow 1 and bcol 2 give offset 1 + 2*4 = 9.
  const double *src = Y->M + brow + static_cast<size_t>(bcol) * Y->nrows;
  // Full-height columns lie next to each other in Y, so one copy takes them all. Otherwise source
  // columns are Y->nrows apart and destination columns rows apart, and each is copied separately.
  if (rows == Y->nrows) {
    std::memcpy(X->M, src, elements(X) * sizeof(double));
  } else {
    for (int j = 0; j < cols; j++)
      std::memcpy(X->M + static_cast<size_t>(j) * rows, src + static_cast<size_t>(j) * Y->nrows,
                  rows * sizeof(double));
  }
  return X;
}

TVector SubVector(TVector x, TVector y, int b, int d) {
  if (!present(y)) return nullptr;
  if (!conformable(inside(b, d, y->n))) return nullptr;
  if (!(x = destination(x, d))) return nullptr;
  // As in SubMatrix, x can be y here only when the part is the whole vector.
  if (x == y) return x;
  std::memcpy(x->v, y->v + b, d * sizeof(double));
  return x;
}

TMatrix CopyColumnVector(TMatrix X, TVector y, int col) {
  if (!present(X, y)) return nullptr;
  if (!conformable(y->n == X->nrows && inside(col, 1, X->ncols))) return nullptr;
  // Only column col is overwritten; the other columns of X keep their values, which is why X must
  // be given and is never created.
  std::memmove(X->M + static_cast<size_t>(col) * X->nrows, y->v, elements(y) * sizeof(double));
  return X;
}

TVector ColumnVector(TVector x, TMatrix Y, int col) {
  if (!present(Y)) return nullptr;
  if (!conformable(inside(col, 1, Y->ncols))) return nullptr;
  if (!(x = destination(x, Y->nrows))) return nullptr;
  std::memmove(x->v, Y->M + static_cast<size_t>(col) * Y->nrows, elements(x) * sizeof(double));
  return x;
}

TVector RowVector(TVector x, TMatrix Y, int row) {
  if (!present(Y)) return nullptr;
  if (!conformable(inside(row, 1, Y->nrows))) return nullptr;
  if (!(x = destination(x, Y->ncols))) return nullptr;
  // Neighbouring entries of a row are Y->nrows apart, so no block copy is possible. Row 1 of a 2
  // by 3 matrix is read from offsets 1, 3 and 5.
  for (int j = 0; j < Y->ncols; j++) x->v[j] = Y->M[row + static_cast<size_t>(j) * Y->nrows];
  return x;
}

TVector Vec(TVector x, TMatrix Y) {
  if (!present(Y)) return nullptr;
  if (!(x = destination(x, elements(Y)))) return nullptr;
  // Column-major storage already holds the columns stacked in order, so the whole block moves at
  // once.
  std::memmove(x->v, Y->M, elements(Y) * sizeof(double));
  return x;
}

// ---------------------------------------------------------------------------------------
// Element-wise arithmetic: each form checks its operands, obtains the destination and
// hands the whole value blocks to one kernel.

TVector AbsV(TVector x, TVector y) {
  if (!(x = same_size_destination(x, y))) return nullptr;
  bAbs(x->v, y->v, y->n);
  return x;
}

TMatrix AbsM(TMatrix X, TMatrix Y) {
  if (!(X = same_size_destination(X, Y))) return nullptr;
  bAbs(X->M, Y->M, count(Y));
  return X;
}

TVector MinusV(TVector x, TVector y) {
  if (!(x = same_size_destination(x, y))) return nullptr;
  bNegative(x->v, y->v, y->n);
  return x;
}

TMatrix MinusM(TMatrix X, TMatrix Y) {
  if (!(X = same_size_destination(X, Y))) return nullptr;
  bNegative(X->M, Y->M, count(Y));
  return X;
}

TVector AddVV(TVector x, TVector y, TVector z) {
  if (!(x = same_size_destination(x, y, z))) return nullptr;
  bAdd(x->v, y->v, z->v, y->n);
  return x;
}

TMatrix AddMM(TMatrix X, TMatrix Y, TMatrix Z) {
  if (!(X = same_size_destination(X, Y, Z))) return nullptr;
  bMatrixAdd(X->M, Y->M, Z->M, Y->nrows, Y->ncols, 1, 1, 1);
  return X;
}

TVector SubtractVV(TVector x, TVector y, TVector z) {
  if (!(x = same_size_destination(x, y, z))) return nullptr;
  bSubtract(x->v, y->v, z->v, y->n);
  return x;
}

TMatrix SubtractMM(TMatrix X, TMatrix Y, TMatrix Z) {
  if (!(X = same_size_destination(X, Y, Z))) return nullptr;
  bMatrixSubtract(X->M, Y->M, Z->M, Y->nrows, Y->ncols, 1, 1, 1);
  return X;
}

TVector LinearCombinationVV(TVector x, double a, TVector y, double b, TVector z) {
  if (!(x = same_size_destination(x, y, z))) return nullptr;
  bLinearCombination(x->v, a, y->v, b, z->v, y->n);
  return x;
}

TMatrix LinearCombinationMM(TMatrix X, double a, TMatrix Y, double b, TMatrix Z) {
  if (!(X = same_size_destination(X, Y, Z))) return nullptr;
  bLinearCombination(X->M, a, Y->M, b, Z->M, count(Y));
  return X;
}

TVector ProductSV(TVector x, double s, TVector y) {
  if (!(x = same_size_destination(x, y))) return nullptr;
  bMultiply(x->v, y->v, s, y->n);
  return x;
}

TMatrix ProductSM(TMatrix X, double s, TMatrix Y) {
  if (!(X = same_size_destination(X, Y))) return nullptr;
  bMultiply(X->M, Y->M, s, count(Y));
  return X;
}

TVector UpdateVS(TVector x, TVector y, double a) {
  // x is an operand as well as the destination, so a null x is an error here and the sizes are
  // compared directly instead of going through same_size_destination.
  if (!present(x, y) || !conformable(same_size(x, y))) return nullptr;
  bLinearUpdateScalar(x->v, y->v, a, x->n);
  return x;
}

TMatrix UpdateMS(TMatrix X, TMatrix Y, double a) {
  if (!present(X, Y) || !conformable(same_size(X, Y))) return nullptr;
  bLinearUpdateScalar(X->M, Y->M, a, count(X));
  return X;
}

// ---------------------------------------------------------------------------------------
// Products

namespace {

// x (m by n) = y (m by p) * z (p by n) through bMatrixMultiply, which must not write
// over its inputs: when the destination is one of them the product goes to a work
// buffer first. Returns false (ERR_OUT_OF_MEMORY recorded) when no buffer is available.
bool multiply_into(double *x, const double *y, const double *z, int m, int n, int p, int xt,
                   int yt, int zt) {
  // This compares start addresses only and would not notice blocks that partly overlap. The
  // callers below pass the start of each record's value block.
  if (x != y && x != z) {
    bMatrixMultiply(x, y, z, m, n, p, xt, yt, zt);
    return true;
  }
  size_t len = static_cast<size_t>(m) * n;
  double *work = static_cast<double *>(std::malloc(len * sizeof(double)));
  if (!work) {
    kb_Error(ERR_OUT_OF_MEMORY);
    return false;
  }
  // The inputs must stay intact until the last entry is computed, so x is overwritten only by the
  // copy after the complete product. A failed allocation above therefore leaves x as it was.
  bMatrixMultiply(work, y, z, m, n, p, xt, yt, zt);
  std::memcpy(x, work, len * sizeof(double));
  std::free(work);
  return true;
}

// Common tail of the matrix products. Only a destination that is also an input needs
// the work buffer, so a destination created here is never left behind on failure.
TMatrix matrix_product(TMatrix X, TMatrix Y, TMatrix Z, int m, int n, int p, int yt, int zt) {
  if (!(X = destination(X, m, n))) return nullptr;
  return multiply_into(X->M, Y->M, Z->M, m, n, p, 1, yt, zt) ? X : nullptr;
}

}  // namespace

TVector ProductMV(TVector x, TMatrix Y, TVector z) {
  if (!present(Y, z) || !conformable(z->n == Y->ncols)) return nullptr;
  if (!(x = destination(x, Y->nrows))) return nullptr;
  // z and x are treated as one-column matrices: a 3 by 2 Y with a z of length 2 gives m = 3, n =
  // 1, p = 2.
  return multiply_into(x->v, Y->M, z->v, Y->nrows, 1, Y->ncols, 1, 1, 1) ? x : nullptr;
}

TVector ProductVM(TVector x, TVector y, TMatrix Z) {
  if (!present(y, Z) || !conformable(y->n == Z->nrows)) return nullptr;
  if (!(x = destination(x, Z->ncols))) return nullptr;
  // Here y and x are single rows, stored row-major (flag 0): a y of length 2 with a 2 by 3 Z gives
  // m = 1, n = 3, p = 2.
  return multiply_into(x->v, y->v, Z->M, 1, Z->ncols, Z->nrows, 0, 0, 1) ? x : nullptr;
}

TMatrix ProductMM(TMatrix X, TMatrix Y, TMatrix Z) {
  if (!present(Y, Z) || !conformable(Y->ncols == Z->nrows)) return nullptr;
  return matrix_product(X, Y, Z, Y->nrows, Z->ncols, Y->ncols, 1, 1);
}

TMatrix TransposeProductMM(TMatrix X, TMatrix Y, TMatrix Z) {
  if (!present(Y, Z) || !conformable(Y->nrows == Z->nrows)) return nullptr;
  // Y's column-major block is Y' in row-major layout.
  return matrix_product(X, Y, Z, Y->ncols, Z->ncols, Y->nrows, 0, 1);
}

TMatrix ProductTransposeMM(TMatrix X, TMatrix Y, TMatrix Z) {
  if (!present(Y, Z) || !conformable(Y->ncols == Z->ncols)) return nullptr;
  // The final 0 makes the kernel read Z's column-major block as Z' in row-major layout, so nothing
  // is transposed beforehand. Y 2 by 3 and Z 4 by 3 give a 2 by 4 result with p = 3.
  return matrix_product(X, Y, Z, Y->nrows, Z->nrows, Y->ncols, 1, 0);
}

TMatrix OuterProduct(TMatrix X, TVector y, TVector z) {
  if (!present(y, z) || !(X = destination(X, y->n, z->n))) return nullptr;
  // Column j is y scaled by z[j], written in storage order: y = (1, 2) and z = (3, 4) store 3, 6,
  // 4, 8.
  for (int j = 0; j < z->n; j++) {
    double *col = X->M + static_cast<size_t>(j) * y->n;
    for (int i = 0; i < y->n; i++) col[i] = y->v[i] * z->v[j];
  }
  return X;
}

TMatrix KroneckerProduct(TMatrix X, TMatrix Y, TMatrix Z) {
  if (!present(Y, Z)) return nullptr;
  // The dimensions are multiplied as long long because the product of two int sizes can exceed
  // int; a wrapped value could pass for a valid size.
  if (!(X = destination(X, static_cast<long long>(Y->nrows) * Z->nrows,
                        static_cast<long long>(Y->ncols) * Z->ncols)))
    return nullptr;
  // A destination that is also a factor forces the other factor to be 1 by 1.
  if (X == Y || X == Z) {
    bMultiply(X->M, X->M, (X == Y ? Z : Y)->M[0], count(X));
    return X;
  }
  bMatrixTensor(X->M, Y->M, Z->M, Y->nrows, Y->ncols, Z->nrows, Z->ncols, 1, 1, 1);
  return X;
}

TMatrix Transpose(TMatrix X, TMatrix Y) {
  if (!present(Y) || !(X = destination(X, Y->ncols, Y->nrows))) return nullptr;
  // X can be Y here only when Y is square, since the destination check wanted Y->ncols by
  // Y->nrows. That is why the in-place kernel needs just one dimension.
  if (X == Y)
    bTransposeInPlace(X->M, X->nrows);
  else
    bTranspose(X->M, Y->M, Y->nrows, Y->ncols, 1);
  return X;
}

// ---------------------------------------------------------------------------------------
// Scalar results. The fixed order of every sum (element 0 first, then from the last
// element down to element 1) makes the results reproducible across builds.

namespace {

// term(0) + term(n-1) + ... + term(1)
template <class Term>
double fixed_order_sum(int n, Term term) {
  // Term 0 is evaluated unconditionally, so n must be at least 1. For n = 4 the order is 0, 3, 2,
  // 1; floating-point addition is not associative, so another order can change the last digits.
  double s = term(0);
  for (int i = n - 1; i > 0; i--) s += term(i);
  return s;
}

}  // namespace

double Norm(TVector x) {
  if (!present(x)) return 0.0;
  // A norm of 0.0 is also the failure value. Clearing an older error once the check has passed
  // lets the caller tell a true zero from a failure by the error state.
  kb_ClearError();
  const double *v = x->v;
  return std::sqrt(fixed_order_sum(x->n, [v](int i) { return v[i] * v[i]; }));
}

double DotProduct(TVector x, TVector y) {
  if (!present(x, y) || !conformable(same_size(x, y))) return 0.0;
  kb_ClearError();
  const double *a = x->v, *b = y->v;
  return fixed_order_sum(x->n, [a, b](int i) { return a[i] * b[i]; });
}

double InnerProduct(TVector x, TVector y, TMatrix S) {
  if (!present(x, y, S) || !conformable(x->n == S->nrows && y->n == S->ncols)) return 0.0;
  kb_ClearError();
  const int m = S->nrows;
  const double *M = S->M, *v = y->v;
  double result = 0.0;
  // Rows are added from the last down to row 0, starting from 0.0, while each row's own sum uses
  // the fixed order. With S the 2 by 2 identity, x = (1, 2) and y = (3, 4), the result goes from 8
  // to 11.
  for (int i = m - 1; i >= 0; i--) {
    double row = fixed_order_sum(S->ncols, [=](int j) { return M[i + static_cast<size_t>(j) * m] * v[j]; });
    result += x->v[i] * row;
  }
  return result;
}

double Trace(TMatrix X) {
  if (!present(X) || !conformable(X->nrows == X->ncols)) return 0.0;
  const int m = X->nrows;
  const double *M = X->M;
  // Diagonal entries are m + 1 apart; for m = 3 the fixed order reads offsets 0, 8 and 4.
  return fixed_order_sum(m, [=](int i) { return M[i + static_cast<size_t>(i) * m]; });
}

int AllFinite(const double *x, size_t n) {
  // The scan stops at the first NaN or infinity. With n = 0 it never reads x.
  for (size_t k = 0; k < n; k++)
    if (!std::isfinite(x[k])) return 0;
  return 1;
}
