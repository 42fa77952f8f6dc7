// Operations on permutation records. A permutation stands for P = S_0 S_1 ... S_(use-1),
// S_k interchanging k and x[k] with x[k] >= k; use 0 is the identity. The conventions of
// matrix.h hold: destination first, null inputs ERR_NULL_POINTER, mismatched sizes
// ERR_NOT_CONFORMABLE, a null destination is created.
#ifndef MSV_MATRIX_PERMUTATION_H
#define MSV_MATRIX_PERMUTATION_H

#include <cstdio>

#include "matrix/records.h"

TPermutation EquatePermutation(TPermutation X, TPermutation Y);
// The permutation of dimension m interchanging i and j (i == j: the identity).
TPermutation TranspositionPermutation(TPermutation X, int i, int j, int m);
// From m interchange targets; a target below its own index counts as no interchange,
// a target at m or beyond is refused (ERR_NOT_CONFORMABLE).
TPermutation InitializePermutationFromIntArray(TPermutation X, int *p, int m);
TMatrix PermutationMatrix(TMatrix X, TPermutation Y);  // dim by dim matrix of P

// Products: the destination becomes a copy of the other operand and the interchanges
// are applied to it in place.
TVector ProductPV(TVector x, TPermutation Y, TVector z);           // x = P z
TVector ProductVP(TVector x, TVector y, TPermutation Z);           // x' = y' P
TMatrix ProductPM(TMatrix X, TPermutation Y, TMatrix Z);           // X = P Z
TMatrix TransposeProductPM(TMatrix X, TPermutation Y, TMatrix Z);  // X = P' Z
TMatrix ProductMP(TMatrix X, TMatrix Y, TPermutation Z);           // X = Y P
TMatrix ProductTransposeMP(TMatrix X, TMatrix Y, TPermutation Z);  // X = Y P'

// Two lines: 0 .. dim-1, then the row holding the 1 of each column of P, "%3d " each.
void PrintPermutation(FILE *f, TPermutation X);

#endif
