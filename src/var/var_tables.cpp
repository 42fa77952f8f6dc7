/*
 * Builds the ragged tables and null-filled arrays that hold per-equation parameters, and assembles
 * an A0 matrix from them. The table builders create the outer array first and then fill its rows;
 * when a step fails they free the outer array, which releases the rows made so far, and return
 * null. Callers own what the builders return. LoadA0Columns instead writes into a matrix that the
 * caller supplies.
 */
#include "var/var_tables.h"

#include <cstddef>

#include "error/error.h"
#include "matrix/matrix.h"

namespace var_tables {

int Length(const void *a) { return a ? kb_DimA(a) : 0; }

namespace {

// Rows of plain elements (int or double) of the given lengths, every entry init.
template <class T>
T **CreatePlainTable(TElementSpecification *specs, int rows, const int *lengths, T init) {
  T **table = static_cast<T **>(kb_CreateArray(&kb_ArraySpecs, rows));
  if (!table) return nullptr;
  for (int r = rows - 1; r >= 0; r--) {
    // A length below 1 is an argument error in kb_CreateArray, so each row needs at least one
    // entry.
    if (!(table[r] = static_cast<T *>(kb_CreateArray(specs, lengths[r])))) {
      kb_FreeArray(table);
      return nullptr;
    }
    for (int k = lengths[r] - 1; k >= 0; k--) table[r][k] = init;
  }
  return table;
}

}  // namespace

int **CreateIntTable(int rows, const int *lengths, int init) {
  return CreatePlainTable(&kb_IntSpecs, rows, lengths, init);
}

double **CreateDoubleTable(int rows, const int *lengths, double init) {
  return CreatePlainTable(&kb_DoubleSpecs, rows, lengths, init);
}

TVector **CreateVectorTable(int rows, const int *lengths, int n) {
  TVector **table = static_cast<TVector **>(kb_CreateArray(&kb_ArraySpecs, rows));
  if (!table) return nullptr;
  for (int r = rows - 1; r >= 0; r--) {
    if (!(table[r] = CreateVectorArray(lengths[r]))) {
      kb_FreeArray(table);
      return nullptr;
    }
    for (int k = lengths[r] - 1; k >= 0; k--)
      if (!(table[r][k] = InitializeVector(CreateVector(n), 0.0))) {
        kb_FreeArray(table);
        return nullptr;
      }
  }
  return table;
}

TMatrix *CreateMatrixArray(int n) { return static_cast<TMatrix *>(kb_CreateArray(&kb_MatrixSpecs, n)); }

TVector *CreateVectorArray(int n) { return static_cast<TVector *>(kb_CreateArray(&kb_VectorSpecs, n)); }

bool AllFinite(const TSdmatrix *X) {
  // The global qualifier is needed because this function hides the global one of the same name.
  // Widening before the product avoids int overflow on large matrices.
  return ::AllFinite(X->M, static_cast<size_t>(X->nrows) * static_cast<size_t>(X->ncols)) != 0;
}

TMatrix Destination(TMatrix X, int rows, int cols) {
  if (!X) return CreateMatrix(rows, cols);
  if (X->nrows != rows || X->ncols != cols) {
    kb_Error(ERR_NOT_CONFORMABLE);
    return nullptr;
  }
  return X;
}

void LoadA0Columns(TMatrix A0, int a, int previous, const T_VAR_Parameters *p) {
  int n = p->nvars;
  for (int j = n - 1; j >= 0; j--) {
    int k = p->A0_column_states[j][a];
    // Skipping is right only if A0 still holds the columns of previous; pass a negative previous
    // to fill the whole matrix.
    if (previous >= 0 && p->A0_column_states[j][previous] == k) continue;
    const double *column = p->A0[j][k]->v;
    for (int i = n - 1; i >= 0; i--) A0->M[i + j * n] = column[i];
  }
}

}  // namespace var_tables
