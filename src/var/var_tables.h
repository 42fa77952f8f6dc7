// Internal helpers of the VAR sources: builders of the ragged generic-array tables that the
// record keeps per equation (one row per equation, row j with n_coef_states[j] or
// n_var_states[j] entries), the destination rule of the matrix builders, the assembly of one
// A0 state, and the constant and test that the likelihood, the priors and the readers share.
#ifndef MSV_VAR_VAR_TABLES_H
#define MSV_VAR_VAR_TABLES_H

#include "arrays/array.h"
#include "matrix/records.h"
#include "var/var_parameters.h"

namespace var_tables {

// ln(2 pi).
constexpr double kLog2Pi = 1.837877066409345;

// x > 0, false for NaN: the support of the gamma priors and of a prior variance.
inline bool Positive(double x) { return x > 0.0; }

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

// Every element of X is finite (X not null): the data readers refuse NaN and infinite
// observations, which would make every likelihood NaN or infinite.
bool AllFinite(const TSdmatrix *X);

// A null X is created rows x cols; a given X must have that size (else ERR_NOT_CONFORMABLE
// and null).
TMatrix Destination(TMatrix X, int rows, int cols);

// Column j of the nvars x nvars matrix A0 = A0[j][A0_column_states[j][a]]; with previous an
// A0 state, only the columns whose coefficient state differs from previous's are copied.
void LoadA0Columns(TMatrix A0, int a, int previous, const T_VAR_Parameters *p);

}  // namespace var_tables

#endif
