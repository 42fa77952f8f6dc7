// Operations on the dense vector, matrix and permutation records.
//
// Every operation takes its destination first and returns it. A null destination makes
// the operation create the result, which the caller then owns; a given destination must
// already have exactly the size of the result and may be one of the inputs unless stated
// otherwise. Checks run in a fixed order: null inputs (ERR_NULL_POINTER), sizes of the
// inputs against each other, then the destination (a wrong size is ERR_NOT_CONFORMABLE).
// A failure is recorded with kb_Error and the operation returns null (0.0 for a scalar
// result); a failed operation changes neither its inputs nor a given destination.
#ifndef MSV_MATRIX_MATRIX_H
#define MSV_MATRIX_MATRIX_H

#include <cstddef>

#include "matrix/records.h"

// Creation, freeing and copying. New values are not initialised; flag is set to 1.
// A dimension below 1 is ERR_NOT_CONFORMABLE; a failed or unrepresentable allocation
// (more than INT_MAX elements) is ERR_OUT_OF_MEMORY.
TMatrix CreateMatrix(int m, int n);
TVector CreateVector(int m);
TPermutation CreatePermutation(int m);  // dim m, use 0
void FreeMatrix(TMatrix X);             // null is ignored
void FreeVector(TVector x);
void FreePermutation(TPermutation X);

TMatrix EquateMatrix(TMatrix X, TMatrix Y);  // X = Y; X == Y copies nothing
TVector EquateVector(TVector x, TVector y);
TMatrix IdentityMatrix(TMatrix X, int m);
TMatrix DiagonalMatrix(TMatrix X, TVector y);  // min(rows, cols) of a given X = y's length
TMatrix ColumnMatrix(TMatrix X, TVector y);    // n by 1
TMatrix RowMatrix(TMatrix X, TVector y);       // 1 by n
// Never create their destination: a null one is ERR_NULL_POINTER.
TMatrix InitializeMatrix(TMatrix X, double c);
TVector InitializeVector(TVector x, double c);

// Parts of matrices and vectors (direct copies, whole columns as block moves).
TMatrix SubMatrix(TMatrix X, TMatrix Y, int brow, int bcol, int rows, int cols);
TVector SubVector(TVector x, TVector y, int b, int d);
TMatrix CopyColumnVector(TMatrix X, TVector y, int col);  // X required
TVector ColumnVector(TVector x, TMatrix Y, int col);
TVector RowVector(TVector x, TMatrix Y, int row);
TVector Vec(TVector x, TMatrix Y);  // columns of Y stacked, first column first

// Element-wise arithmetic; the destination may be any of the inputs.
TVector AbsV(TVector x, TVector y);
TMatrix AbsM(TMatrix X, TMatrix Y);
TVector MinusV(TVector x, TVector y);
TMatrix MinusM(TMatrix X, TMatrix Y);
TVector AddVV(TVector x, TVector y, TVector z);
TMatrix AddMM(TMatrix X, TMatrix Y, TMatrix Z);
TVector SubtractVV(TVector x, TVector y, TVector z);
TMatrix SubtractMM(TMatrix X, TMatrix Y, TMatrix Z);
TVector LinearCombinationVV(TVector x, double a, TVector y, double b, TVector z);
TMatrix LinearCombinationMM(TMatrix X, double a, TMatrix Y, double b, TMatrix Z);
TVector ProductSV(TVector x, double s, TVector y);
TMatrix ProductSM(TMatrix X, double s, TMatrix Y);
// x + a*y into x; the destination is required and never created.
TVector UpdateVS(TVector x, TVector y, double a);
TMatrix UpdateMS(TMatrix X, TMatrix Y, double a);

// Products. A destination that is also a factor is computed through a work buffer.
TVector ProductMV(TVector x, TMatrix Y, TVector z);           // x = Y z
TVector ProductVM(TVector x, TVector y, TMatrix Z);           // x' = y' Z
TMatrix ProductMM(TMatrix X, TMatrix Y, TMatrix Z);           // X = Y Z
TMatrix TransposeProductMM(TMatrix X, TMatrix Y, TMatrix Z);  // X = Y' Z
TMatrix ProductTransposeMM(TMatrix X, TMatrix Y, TMatrix Z);  // X = Y Z'
TMatrix OuterProduct(TMatrix X, TVector y, TVector z);        // X = y z'
TMatrix KroneckerProduct(TMatrix X, TMatrix Y, TMatrix Z);    // X = Y (x) Z
TMatrix Transpose(TMatrix X, TMatrix Y);  // X == Y only for a square Y

// Scalar results; 0.0 on failure. Norm, DotProduct and InnerProduct clear the error
// state once their checks pass; Trace does not. Each sum starts from the term of
// element 0 and adds the rest from the last element down, so results are reproducible.
double Norm(TVector x);
double DotProduct(TVector x, TVector y);
double InnerProduct(TVector x, TVector y, TMatrix S);  // x' S y
double Trace(TMatrix X);

// 1 when each of the n values at x is finite (neither NaN nor infinite); n = 0 gives 1.
int AllFinite(const double *x, size_t n);

#endif
