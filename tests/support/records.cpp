/*
 * Copies values between dense references and owned library records, and holds both error masks at
 * 0 for a scope. Each conversion is one block copy, so both sides must agree on storage order and
 * element count.
 */
#include "records.h"

#include <cstring>

#include "error/error.h"

MatrixPtr MatrixFrom(const Dense &d) {
  MatrixPtr X(CreateMatrix(d.rows, d.cols));
  // A null record skips the copy and reaches the caller as an empty handle.
  if (X) std::memcpy(X->M, d.a.data(), d.a.size() * sizeof(double));
  return X;
}

VectorPtr VectorFrom(const std::vector<double> &v) {
  VectorPtr x(CreateVector(static_cast<int>(v.size())));
  if (x) std::memcpy(x->v, v.data(), v.size() * sizeof(double));
  return x;
}

Dense DenseOf(const TSdmatrix *X) {
  Dense d(X->nrows, X->ncols);
  std::memcpy(d.a.data(), X->M, d.a.size() * sizeof(double));
  return d;
}

std::vector<double> ValuesOf(const TSdvector *x) { return std::vector<double>(x->v, x->v + x->n); }

std::vector<double> ValuesOf(const TSdmatrix *X) {
  return std::vector<double>(X->M, X->M + static_cast<size_t>(X->nrows) * X->ncols);
}

QuietErrors::QuietErrors() : verbose_(kb_SetVerboseErrors(0)), terminal_(kb_SetTerminalErrors(0)) {
  kb_ClearError();
}

QuietErrors::~QuietErrors() {
  kb_SetVerboseErrors(verbose_);
  kb_SetTerminalErrors(terminal_);
  kb_ClearError();
}
