/*
 * Tables are built from generic arrays: the outer array first, then each row, whose entries are
 * filled as soon as it exists. A failed allocation hands the outer array to kb_FreeArray and gives
 * null, so a caller has one result to test. The vector builder goes one level deeper and takes its
 * rows from CreateVectorArray.
 */
#include "switch/var_tables.h"

#include "matrix/matrix.h"

namespace var_tables {

// The null test comes first because kb_DimA reads the size of an existing array.
int Length(const void *a) { return a ? kb_DimA(a) : 0; }

int **CreateIntTable(int rows, const int *lengths, int init) {
  int **table = static_cast<int **>(kb_CreateArray(&kb_ArraySpecs, rows));
  if (!table) return nullptr;
  for (int r = rows - 1; r >= 0; r--) {
    if (!(table[r] = static_cast<int *>(kb_CreateArray(&kb_IntSpecs, lengths[r])))) {
      kb_FreeArray(table);
      return nullptr;
    }
    for (int k = lengths[r] - 1; k >= 0; k--) table[r][k] = init;
  }
  return table;
}

double **CreateDoubleTable(int rows, const int *lengths, double init) {
  double **table = static_cast<double **>(kb_CreateArray(&kb_ArraySpecs, rows));
  if (!table) return nullptr;
  for (int r = rows - 1; r >= 0; r--) {
    if (!(table[r] = static_cast<double *>(kb_CreateArray(&kb_DoubleSpecs, lengths[r])))) {
      kb_FreeArray(table);
      return nullptr;
    }
    for (int k = lengths[r] - 1; k >= 0; k--) table[r][k] = init;
  }
  return table;
}

TVector **CreateVectorTable(int rows, const int *lengths, int n) {
  TVector **table = static_cast<TVector **>(kb_CreateArray(&kb_ArraySpecs, rows));
  if (!table) return nullptr;
  for (int r = rows - 1; r >= 0; r--) {
    if (!(table[r] = CreateVectorArray(lengths[r]))) {
      kb_FreeArray(table);
      return nullptr;
    }
    // Each element is a separately allocated vector, so this loop can fail halfway through a row
    // as well as between rows.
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

}  // namespace var_tables
