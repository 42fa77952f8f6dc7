// Column, row and cell operations: swaps, permutations by an index vector, column scaling,
// and element-wise products and quotients of a column or row with a vector or a column.
// Every index is checked against both bounds; an index vector must address existing
// columns, rows or members, and a cell's must be a permutation (the cell owns its members).
#include <utility>

#include "numerical/mathlib.h"
#include "numerical/mathlib_internal.h"

using namespace mathlib_detail;

namespace {

// Works on column-major storage, where element (i, j) lies at M[i + j*nrows], so a column is one
// contiguous run and a row is a walk with stride nrows. The public routines finish their require
// tests before they write, and a failed test ends the program, so a refused call leaves no
// half-changed matrix. The permutations gather from a Scratch copy of the old contents, while the
// cell operations move members without touching their elements. The element-wise products and
// quotients go through dot_times and divide_scaled, which compute each value from its own position
// only and so may write over their input.
bool index_in(int i, int limit) { return i >= 0 && i < limit; }
// The cast widens j before the multiplication, so the offset of a late column in a large matrix is
// computed in size_t and not in int. There is no range test here; callers check j with index_in
// first.
double *column(TSdmatrix *X, int j) { return X->M + (size_t)j * X->nrows; }

// Every entry of indx lies in [0, limit).
bool entries_in(const TSivector *indx, int limit) {
  // Repeated entries pass: only the range is tested. That is enough for the matrix permutations,
  // which copy values, but not for a cell.
  for (int k = 0; k < indx->n; ++k)
    if (!index_in(indx->v[k], limit)) return false;
  return true;
}

// With n entries, all in [0, n) and none repeated, each index must occur exactly once, so no
// separate search for a missing index is needed. For example {2, 0, 1} passes, while {0, 2, 2}
// fails at k = 2 because seen[2] is already set.
bool is_permutation(const TSivector *indx) {
  // The range test has to come first, since the entries are used below as subscripts into seen.
  if (!entries_in(indx, indx->n)) return false;
  Scratch<char> seen((size_t)indx->n);
  // The marks must start at zero, because any nonzero byte would read as an index already met.
  std::memset(seen.get(), 0, (size_t)indx->n);
  for (int k = 0; k < indx->n; ++k) {
    if (seen[(size_t)indx->v[k]]) return false;
    seen[(size_t)indx->v[k]] = true;
  }
  return true;
}

// out_i = alpha*(u_i*v_i) + beta*u_i; beta 0 leaves the second term out.
void dot_times(double *out, const double *u, const double *v, int n, double alpha, double beta) {
  // Each pass reads u[i] and v[i] before it stores out[i], so out may be the same array as u, v or
  // both. With alpha 2, beta 1, u 3 and v 4, t is 24 and the result is 27.
  for (int i = n - 1; i >= 0; --i) {
    const double t = alpha == 1.0 ? u[i] * v[i] : alpha * (u[i] * v[i]);
    // The beta term takes u, the first factor, and not the previous content of out. The first two
    // cases avoid a multiplication by 0 or 1; with beta 0 an infinite u[i] therefore does not add
    // a NaN through 0*u[i].
    out[i] = beta == 0.0 ? t : beta == 1.0 ? t + u[i] : t + beta * u[i];
  }
}

// e * (alpha/x + beta); with beta 0 and alpha 1 a plain division.
double divide_scaled(double e, double x, double alpha, double beta) {
  // Both scale factors apply to e: with e 6, x 3, alpha 2 and beta 1 the last line gives 6 * (2/3
  // + 1) = 10. A zero x is not refused and follows floating-point division, giving an infinity or
  // a NaN.
  if (beta == 0.0) return alpha == 1.0 ? e / x : e * (alpha / x);
  return e * (alpha / x + beta);
}

// Exchanges the two entries of the member array C, for whichever cell type is passed. Valid
// indices run from 0 to ncells - 1, and equal indices are accepted and change nothing, unlike in
// the column swaps.
template <class Cell> void swap_members(Cell *cell, int c1, int c2, const char *name,
                                        const char *null_text, const char *range_text) {
  require(cell != nullptr, name, null_text);
  // This reads cell->ncells, so it must stay after the null test.
  require(index_in(c1, cell->ncells) && index_in(c2, cell->ncells), name, range_text);
  std::swap(cell->C[c1], cell->C[c2]);
}

const char kInputMatrixText[] = "(1) Input matrix must be created (memory-allocated); (2) Legal values must be given";
const char kPermuteMatrixText[] = "input matrix A_dm must (1) be created (memory allocated) and (2) have legal values";

}  // namespace

void SwapColsofMatrix(TSdmatrix *X_dm, int j1, int j2) {
  const char *name = ".../mathlib/SwapColsofMatrix(): ";
  require(has_values(X_dm), name, "(1) Input matrix X must be created (memory-allocated); (2) Legal values must be given");
  require(index_in(j1, X_dm->ncols), name, "The j1_th column specified for the input matrix X exceeds its column dimension");
  require(index_in(j2, X_dm->ncols), name, "The j2_th column specified for the input matrix X exceeds its column dimension");
  require(j1 != j2, name, "The two columns for swapping must be different");
  // Both columns are contiguous, hence the stride of 1, and cblas_dswap exchanges them without a
  // buffer.
  cblas_dswap(X_dm->nrows, column(X_dm, j1), 1, column(X_dm, j2), 1);
}

void SwapColsofMatrices(TSdmatrix *X1_dm, int j1, TSdmatrix *X2_dm, int j2) {
  const char *name = ".../mathlib/SwapColsofMatrices(): ";
  require(has_values(X1_dm), name, "(1) Input matrix X1 must be created (memory-allocated); (2) Legal values must be given");
  require(has_values(X2_dm), name, "(1) Input matrix X2 must be created (memory-allocated); (2) Legal values must be given");
  // Compares the two records, so two columns of one matrix have to go through SwapColsofMatrix
  // instead.
  require(X1_dm != X2_dm, name, "The two input matrices must be different");
  require(index_in(j1, X1_dm->ncols) && index_in(j2, X2_dm->ncols), name,
          "The jth column specified for the input matrix X1 exceeds its column dimension");
  // One element count serves both columns in the swap, so a shorter second matrix would be overrun
  // without this test.
  require(X1_dm->nrows == X2_dm->nrows, name, "The number of rows for both input matrices must be the same");
  cblas_dswap(X1_dm->nrows, column(X1_dm, j1), 1, column(X2_dm, j2), 1);
}

// Exchanges columns j1 and j2 and then rows j1 and j2, which moves diagonal element (j1, j1) to
// (j2, j2) and keeps a full symmetric matrix symmetric. The matrix need not be square, but both
// indices must be valid as a row and as a column.
void SwapPositionsofMatrix(TSdmatrix *X_dm, int j1, int j2) {
  const char *name = ".../mathlib/SwapColsofMatrix(): ";
  require(has_values(X_dm), name, "(1) Input matrix X must be created (memory-allocated); (2) Legal values must be given");
  require(index_in(j1, X_dm->ncols) && index_in(j1, X_dm->nrows), name,
          "The j1_th column or row specified for the input matrix X exceeds its column or row dimension");
  require(index_in(j2, X_dm->ncols) && index_in(j2, X_dm->nrows), name,
          "The j2_th column or row specified for the input matrix X exceeds its column or row dimension");
  require(j1 != j2, name, "The two columns for swapping must be different");
  const int m = X_dm->nrows;
  cblas_dswap(m, column(X_dm, j1), 1, column(X_dm, j2), 1);
  // Row j1 starts at M + j1 and its next element is m places on, so the stride is nrows and the
  // count is ncols. With j1 = 0 and j2 = 2, the old (0, 0) went to (0, 2) in the column swap and
  // now reaches (2, 2).
  cblas_dswap(X_dm->ncols, X_dm->M + j1, m, X_dm->M + j2, m);
}

void SwapMatricesofCell(TSdcell *A_dc, int c1, int c2) {
  swap_members(A_dc, c1, c2, ".../mathlib/SwapMatricesofCell(): ", "Input cell A_dc must be created (memory-allocated)",
               "c1 and c2 must be between 0 and A_dc->ncells inclusive");
}

void SwapVectorsofCellvec(TSdcellvec *x_dcv, int c1, int c2) {
  swap_members(x_dcv, c1, c2, ".../mathlib/SwapVectorsofCellvec(): ",
               "Input cell vector x_dcv must be created (memory-allocated)",
               "c1 and c2 must be between 0 and x_dcv->ncells inclusive");
}

void SwapVectorsofCellvec_int(TSicellvec *x_icv, int c1, int c2) {
  swap_members(x_icv, c1, c2, ".../mathlib/SwapVectorsofCellvec_int(): ",
               "Input cell vector x_icv must be created (memory-allocated)",
               "c1 and c2 must be between 0 and x_icv->ncells inclusive");
}

void PermuteColsofMatrix(TSdmatrix *A_dm, const TSivector *indx_iv) {
  const char *name = ".../mathlib/PermuteColsofMatrix(): ";
  require(has_values(A_dm), name, kPermuteMatrixText);
  // The tests are joined by short-circuit, so the length is compared only after has_values accepts
  // the vector, and the entries are read only when the length fits. An index may repeat; its
  // column then appears more than once and another one is dropped.
  require(has_values(indx_iv) && indx_iv->n == A_dm->ncols && entries_in(indx_iv, A_dm->ncols), name,
          "(1) sorted index vector, indx_iv, must have legal values; (2) its length must match the "
          "number of columns of the input matrix A_dm");
  const size_t m = (size_t)A_dm->nrows;
  // The copy is needed because a column can be overwritten before it is read as the source of
  // another. With indices {2, 0, 1}, column 2 is replaced by old column 1 first, yet column 0
  // still needs old column 2.
  Scratch<double> old(elements(A_dm));
  std::memcpy(old.get(), A_dm->M, elements(A_dm) * sizeof(double));
  for (int j = A_dm->ncols - 1; j >= 0; --j)
    std::memcpy(column(A_dm, j), old.get() + (size_t)indx_iv->v[j] * m, m * sizeof(double));
}

void PermuteRowsofMatrix(TSdmatrix *A_dm, const TSivector *indx_iv) {
  const char *name = ".../mathlib/PermuteRowsMatrix(): ";
  require(has_values(A_dm), name, kPermuteMatrixText);
  require(has_values(indx_iv) && indx_iv->n == A_dm->nrows && entries_in(indx_iv, A_dm->nrows), name,
          "(1) indx_iv must have legal values; (2) number of rows in A_dm must match the length of indx_iv");
  const int m = A_dm->nrows;
  Scratch<double> old(elements(A_dm));
  std::memcpy(old.get(), A_dm->M, elements(A_dm) * sizeof(double));
  // Row i of the result is row indx_iv->v[i] of the old matrix. Both copies have m rows, so source
  // and destination share the stride m.
  for (int i = m - 1; i >= 0; --i) cblas_dcopy(A_dm->ncols, old.get() + indx_iv->v[i], m, A_dm->M + i, m);
}

// Applies one index vector to rows and columns together, so that result(k, i) = old(p[k], p[i]).
// Old diagonal elements stay on the diagonal and a full symmetric matrix stays symmetric.
void PermuteMatrix(TSdmatrix *A_dm, const TSivector *indx_iv) {
  const char *name = ".../mathlib/PermuteMatrix(): ";
  require(has_values(A_dm), name, kPermuteMatrixText);
  const int n = A_dm->nrows;
  require(has_values(indx_iv) && A_dm->ncols == n && indx_iv->n == n && entries_in(indx_iv, n), name,
          "(1) indx_iv must have legal values; (2) input matrix A_dm must be square; (3) it dimension "
          "must coincide with the length of indx_iv");
  Scratch<double> old(elements(A_dm));
  std::memcpy(old.get(), A_dm->M, elements(A_dm) * sizeof(double));
  const int *p = indx_iv->v;
  // With n = 3 and p = {2, 0, 1}, the target (k, i) = (0, 1) is M[3] and takes old(2, 0), which is
  // old[2].
  for (int i = n - 1; i >= 0; --i)
    for (int k = n - 1; k >= 0; --k) A_dm->M[k + (size_t)i * n] = old[p[k] + (size_t)p[i] * n];
}

void PermuteMatricesofCell(TSdcell *A_dc, const TSivector *indx_iv) {
  const char *name = ".../mathlib/PermuteMatricesofCell(): ";
  const char *null_text =
      "(1) input cell A_dc must be created (memory-allocated); (2) index vector indx_iv must be "
      "created and have legal values";
  require(A_dc && has_values(indx_iv), name, null_text);
  // is_permutation measures the entries against the vector's own length, so this equality is what
  // ties them to the cell's members.
  require(A_dc->ncells == indx_iv->n, name, "number of cells must match the length of indx_iv");
  // A repeated member would be owned twice and another lost.
  require(is_permutation(indx_iv), name, null_text);
  const int n = A_dc->ncells;
  Scratch<TSdmatrix *> moved((size_t)n);
  // Only the pointers are gathered and written back. The matrices stay where they are in memory,
  // so a pointer the caller holds to a member still leads to the same matrix, now possibly at
  // another position.
  for (int i = n - 1; i >= 0; --i) moved[i] = A_dc->C[indx_iv->v[i]];
  std::memcpy(A_dc->C, moved.get(), (size_t)n * sizeof(TSdmatrix *));
}

// Computes _alpha times column _j, into the first nrows elements of y_dv, or over the column
// itself when y_dv is null. A longer y_dv is accepted and its remaining elements are left as they
// were.
void ScalarTimesColofMatrix(TSdvector *y_dv, double _alpha, TSdmatrix *X_dm, int _j) {
  const char *name = ".../mathlib/ScalarTimesColofMatrix(): ";
  require(has_values(X_dm), name, kInputMatrixText);
  require(index_in(_j, X_dm->ncols), name, "The jth column specified for the input matrix exceeds the column dimension");
  const int m = X_dm->nrows;
  if (!y_dv) {
    cblas_dscal(m, _alpha, column(X_dm, _j), 1);
    return;
  }
  require(y_dv->n >= m, name, "The length of the output vector must be at least the number of rows of the input matrix");
  // memmove allows y_dv->v to overlap the source column; the scaling then works on the output
  // alone.
  std::memmove(y_dv->v, column(X_dm, _j), (size_t)m * sizeof(double));
  cblas_dscal(m, _alpha, y_dv->v, 1);
  y_dv->flag = V_SET;
}

void ScalarTimesColofMatrix2ColofMatrix(TSdmatrix *Y_dm, int jy, double _alpha, TSdmatrix *X_dm,
                                        int jx) {
  const char *name = ".../mathlib/ScalarTimesColofMatrix2ColofMatrix(): ";
  require(has_values(X_dm), name, kInputMatrixText);
  require(index_in(jx, X_dm->ncols), name, "The jth column specified for the input matrix exceeds the column dimension");
  const int m = X_dm->nrows;
  // Without an output matrix the source column is scaled in place and jy is not looked at.
  if (!Y_dm) {
    cblas_dscal(m, _alpha, column(X_dm, jx), 1);
    return;
  }
  require(index_in(jy, Y_dm->ncols), name, "The jth column specified for the output matrix exceeds the column dimension");
  require(Y_dm->nrows == m, name, "The number of rows for both input and output matrices must be the same");
  // Y_dm may be X_dm, even with jy equal to jx, since memmove accepts identical ranges. Only this
  // column is written, and Y_dm's flag is left as the caller had it.
  std::memmove(column(Y_dm, jy), column(X_dm, jx), (size_t)m * sizeof(double));
  cblas_dscal(m, _alpha, column(Y_dm, jy), 1);
}

void ScalarTimesColofMatrixPlusVector2ColofMatrix(TSdmatrix *Y_dm, int jy, double _alpha,
                                                  TSdmatrix *X_dm, int jx, double _beta,
                                                  TSdvector *x_dv) {
  const char *name = ".../mathlib/ScalarTimesColofMatrixPlusVector2ColofMatrix(): ";
  require(has_values(X_dm), name, kInputMatrixText);
  require(index_in(jx, X_dm->ncols), name, "The jth column specified for the input matrix exceeds the column dimension");
  require(has_values(x_dv), name, "(1) input vectr must be created (memory-allocated); (2) legal values must be given");
  // A zero _beta drops the vector term and hands over to the plain scaling, which makes its own
  // tests of Y_dm. The vector must still hold values, but its length is not compared in this case.
  if (_beta == 0.0) {
    ScalarTimesColofMatrix2ColofMatrix(Y_dm, jy, _alpha, X_dm, jx);
    return;
  }
  const int m = X_dm->nrows;
  require(x_dv->n == m, name, "The length of the input vector must match the number of rows in the input matrix");
  if (Y_dm) {
    require(index_in(jy, Y_dm->ncols), name, "The jth column specified for the output matrix exceeds the column dimension");
    require(Y_dm->nrows == m, name, "The number of rows for both input and output matrices must be the same");
  }
  const double *x = column(X_dm, jx), *v = x_dv->v;
  double *y = Y_dm ? column(Y_dm, jy) : column(X_dm, jx);
  // When y is the source column itself, x[i] is read before it is replaced. With _alpha 2, _beta
  // 3, x[i] 1 and v[i] 5 the result is 17.
  for (int i = m - 1; i >= 0; --i) y[i] = _alpha * x[i] + _beta * v[i];
}

namespace {

void check_matrix_and_vector(const char *name, const TSdmatrix *X_dm, const TSdvector *x_dv) {
  require(has_values(X_dm), name, kInputMatrixText);
  require(has_values(x_dv), name, "(1) Input vector must be created (memory-allocated); (2) Legal values must be given");
}

}  // namespace

// Divides column j by element j of the vector, so each row is divided element by element: row {6,
// 8} with vector {2, 4}, _alpha 1 and _beta 0 becomes {3, 2}. In general element (i, j) is
// multiplied by _alpha/x_j + _beta.
void MatrixDotDivideVector_row(TSdmatrix *Y_dm, TSdmatrix *X_dm, TSdvector *x_dv, double _alpha,
                               double _beta) {
  const char *name = ".../mathlib/MatrixDotDivideVector(): ";
  check_matrix_and_vector(name, X_dm, x_dv);
  require(X_dm->ncols == x_dv->n, name, "Number of columns in the input matrix must match the length of the input vector");
  // In place only when Y is X itself; any other record is an output with its own size and flag.
  const bool in_place = Y_dm == X_dm;
  // A null Y_dm is refused here, since it differs from the accepted X_dm; a caller who wants the
  // in-place form passes X_dm as the output.
  require(in_place || (Y_dm && same_size(Y_dm, X_dm)), name,
          "Dimension of output matrix Y_dm must be the same as that of input matrix X_dm");
  const int m = X_dm->nrows;
  for (int j = X_dm->ncols - 1; j >= 0; --j) {
    const double *x = column(X_dm, j);
    double *y = column(Y_dm, j);
    for (int i = m - 1; i >= 0; --i) y[i] = divide_scaled(x[i], x_dv->v[j], _alpha, _beta);
  }
  // A separate output has been filled completely and is marked as a full matrix, whereas in place
  // X_dm keeps the flag it came with.
  if (!in_place) Y_dm->flag = M_GE;
}

void RowofMatrixDotDivideVector(TSdvector *y_dv, TSdmatrix *X_dm, int ix, TSdvector *x_dv,
                                double _alpha, double _beta) {
  const char *name = ".../mathlib/RowofMatrixDotDivideVector(): ";
  check_matrix_and_vector(name, X_dm, x_dv);
  const int n = X_dm->ncols, m = X_dm->nrows;
  require(n == x_dv->n, name, "Number of columns in the input matrix must match the length of the input vector");
  require(index_in(ix, m), name, "The specified ix_th row of the input matrix exceeds its row dimension");
  if (y_dv)
    require(y_dv->n == n, name, "Number of columns in the input matrix must match the length of the output vector");
  for (int j = n - 1; j >= 0; --j) {
    // The reference names element (ix, j) in the matrix, so the one loop can either read it for
    // y_dv or replace it when y_dv is null.
    double &e = X_dm->M[ix + (size_t)j * m];
    const double q = divide_scaled(e, x_dv->v[j], _alpha, _beta);
    if (y_dv)
      y_dv->v[j] = q;
    else
      e = q;
  }
  if (y_dv) y_dv->flag = V_SET;
}

void ColofMatrixDotTimesVector(TSdvector *y_dv, TSdmatrix *X_dm, int jx, TSdvector *x_dv,
                               double _alpha, double _beta) {
  const char *name = ".../mathlib/ColofMatrixDotTimesVector(): ";
  check_matrix_and_vector(name, X_dm, x_dv);
  const int m = X_dm->nrows;
  require(m == x_dv->n, name, "Number of rows in the input matrix must match the length of the input vector");
  require(index_in(jx, X_dm->ncols), name, "The specified jx_th column of the input matrix exceeds its column dimension");
  if (y_dv) require(y_dv->n == m, name, "Number of rows in the input matrix must match the length of the output vector");
  // Column jx is the first factor, so the _beta term adds a multiple of that column, not of the
  // vector or of y_dv's old values.
  dot_times(y_dv ? y_dv->v : column(X_dm, jx), column(X_dm, jx), x_dv->v, m, _alpha, _beta);
  if (y_dv) y_dv->flag = V_SET;
}

namespace {

// The first five checks of the column-times-column products.
void check_two_columns(const TSdmatrix *X1_dm, int jx1, const TSdmatrix *X2_dm, int jx2) {
  const char *own = ".../mathlib/ColofMatrixDotTimesColofMatrix(): ";
  const char *vec = ".../mathlib/ColofMatrixDotTimesVector(): ";
  require(has_values(X1_dm), own, "(1) Input matrix X1 must be created (memory-allocated); (2) Legal values must be given");
  require(has_values(X2_dm), own, "(1) Input matrix X2 must be created (memory-allocated); (2) Legal values must be given");
  // Equal row counts let both callers pass a single length m to dot_times.
  require(X1_dm->nrows == X2_dm->nrows, own, "Numbers of rows in both input matrices must be the same");
  require(index_in(jx1, X1_dm->ncols), vec, "The specified jx1_th column of input matrix X1 exceeds its column dimension");
  require(index_in(jx2, X2_dm->ncols), vec, "The specified jx2_th column of input matrix X2 exceeds its column dimension");
}

}  // namespace

void ColofMatrixDotTimesColofMatrix(TSdvector *y_dv, TSdmatrix *X1_dm, int jx1, TSdmatrix *X2_dm,
                                    int jx2, double _alpha, double _beta) {
  check_two_columns(X1_dm, jx1, X2_dm, jx2);
  const int m = X1_dm->nrows;
  if (y_dv)
    require(y_dv->n == m, ".../mathlib/ColofMatrixDotTimesVector(): ",
            "Number of rows in the input matrix must match the length of the output vector");
  // The _beta term uses the column of X1_dm, so exchanging the two operands changes the result
  // unless _beta is 0. Both may name the same column, which with _alpha 1 and _beta 0 gives its
  // squares.
  dot_times(y_dv ? y_dv->v : column(X1_dm, jx1), column(X1_dm, jx1), column(X2_dm, jx2), m, _alpha, _beta);
  if (y_dv) y_dv->flag = V_SET;
}

void ColofMatrixDotTimesColofMatrix2ColofMatrix(TSdmatrix *Y_dm, int jy, TSdmatrix *X1_dm,
                                                int jx1, TSdmatrix *X2_dm, int jx2,
                                                double _alpha, double _beta) {
  check_two_columns(X1_dm, jx1, X2_dm, jx2);
  const int m = X1_dm->nrows;
  const char *vec = ".../mathlib/ColofMatrixDotTimesVector(): ";
  if (Y_dm) {
    require(Y_dm->nrows == m, vec, "Number of rows in input matrices must match that of the output matrix");
    require(index_in(jy, Y_dm->ncols), vec, "The specified jy_th column of output matrix Y exceeds its column dimension");
  }
  // A null Y_dm sends the result over column jx1 of X1_dm and jy is ignored. Y_dm may also be
  // either input, even at the column being read, because dot_times finishes reading a position
  // before it writes there.
  dot_times(Y_dm ? column(Y_dm, jy) : column(X1_dm, jx1), column(X1_dm, jx1), column(X2_dm, jx2), m,
            _alpha, _beta);
}
