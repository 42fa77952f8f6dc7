/*
 * Builds owned records from plain values, reads them back, and keeps errors quiet for a scope. The
 * block copies need Dense and the records to share one storage order; only the row-major builder
 * reorders.
 */
#include "records_bridge.h"

#include <cstring>

#include "error/error.h"

OwnedMatrix ToMatrix(const Dense &x) {
  OwnedMatrix X(CreateMatrix(x.rows, x.cols));
  std::memcpy(X->M, x.a.data(), x.a.size() * sizeof(double));
  return X;
}

OwnedMatrix MatrixFromRows(int rows, int cols, const std::vector<double> &row_major) {
  OwnedMatrix X(CreateMatrix(rows, cols));
  // Storage is column-major: in a 2 x 3 matrix, element (0, 1) is read from index 1 and written to
  // index 0 + 1 * 2 = 2.
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < cols; j++) X->M[i + j * rows] = row_major[static_cast<size_t>(i) * cols + j];
  return X;
}

OwnedVector ToVector(const std::vector<double> &x) {
  OwnedVector v(CreateVector(static_cast<int>(x.size())));
  std::memcpy(v->v, x.data(), x.size() * sizeof(double));
  return v;
}

Dense ToDense(const TSdmatrix *X) {
  Dense d(X->nrows, X->ncols);
  std::memcpy(d.a.data(), X->M, d.a.size() * sizeof(double));
  return d;
}

std::vector<double> ToStd(const TSdvector *x) { return std::vector<double>(x->v, x->v + x->n); }

Dense ColumnDense(const std::vector<double> &x) {
  Dense d(static_cast<int>(x.size()), 1);
  d.a = x;
  return d;
}

NonFatalErrors::NonFatalErrors()
    : terminal_(kb_SetTerminalErrors(0)), verbose_(kb_SetVerboseErrors(0)) {
  kb_ClearError();
}

NonFatalErrors::~NonFatalErrors() {
  kb_SetTerminalErrors(terminal_);
  kb_SetVerboseErrors(verbose_);
  // Drops errors recorded inside the scope, so code after it starts from a cleared state.
  kb_ClearError();
}
