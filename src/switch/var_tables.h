// Builders of the ragged generic-array tables that the VAR record keeps per equation
// (one row per equation, row j with n_coef_states[j] or n_var_states[j] entries), shared
// by the record's constructor, the readers and the writers.
#ifndef MSV_SWITCH_VAR_TABLES_H
#define MSV_SWITCH_VAR_TABLES_H

#include "arrays/array.h"
#include "matrix/records.h"

namespace var_tables {

// Row r has lengths[r] entries; every entry set to init.
int **CreateIntTable(int rows, const int *lengths, int init);
double **CreateDoubleTable(int rows, const int *lengths, double init);
// Row r has lengths[r] vectors of n elements each, all zero.
TVector **CreateVectorTable(int rows, const int *lengths, int n);
// An array of n matrix (vector) pointers, every element null.
TMatrix *CreateMatrixArray(int n);
TVector *CreateVectorArray(int n);
// Number of elements of a generic array, 0 for null.
int Length(const void *a);

}  // namespace var_tables

#endif
