// Factorisations of the matrix records (LU, QR, singular values, Cholesky) and what is
// built on them: inverses, products with an inverse, solves with stored LU factors,
// determinants, the numerical rank and the cross product of n-1 vectors in n dimensions.
//
// Conventions of matrix.h hold: destination first and returned, a null destination is
// created, failures are recorded in the error state and give null (0.0 or -1 for scalars).
// Cholesky factors satisfy X = T'*T for the triangular factor T (upper U or lower L).
#ifndef MSV_MATRIX_DECOMPOSITIONS_H
#define MSV_MATRIX_DECOMPOSITIONS_H

#include "matrix/records.h"

// Decompositions: 1 on success, 0 on failure (recorded).
int LU(TPermutation P, TMatrix X, TMatrix A);      // A = P*L*U, factors in X (X may be A)
int QR(TMatrix Q, TMatrix R, TMatrix X);           // X = Q*R, Q optional, R may be X
int SVD(TMatrix U, TVector d, TMatrix V, TMatrix A);  // A = U*diag(d)*V', U and V optional

// Cholesky factors; only the triangle that names the factor is read.
TMatrix CholeskyUT(TMatrix U, TMatrix X);  // X = U'*U
TMatrix CholeskyLT(TMatrix L, TMatrix X);  // X = L'*L

// Inverses, X = inv(Y); X may be Y.
TMatrix Inverse_LU(TMatrix X, TMatrix Y);
TMatrix Inverse_SVD(TMatrix X, TMatrix Y);
TMatrix Inverse_Cholesky(TMatrix X, TMatrix Y);
TMatrix Inverse_UT(TMatrix X, TMatrix T);
TMatrix Inverse_LT(TMatrix X, TMatrix T);

// Products with an inverse, solved with the factors (no inverse is formed).
TVector InverseProductMV(TVector x, TMatrix Y, TVector z);  // x = inv(Y)*z
TMatrix InverseProductMM(TMatrix X, TMatrix Y, TMatrix Z);  // X = inv(Y)*Z
TVector ProductInverseVM(TVector x, TVector y, TMatrix Z);  // x' = y'*inv(Z)
TMatrix ProductInverseMM(TMatrix X, TMatrix Y, TMatrix Z);  // X = Y*inv(Z)
TVector InverseProductUV(TVector x, TMatrix Y, TVector z);  // Y upper triangular
TMatrix InverseProductUM(TMatrix X, TMatrix Y, TMatrix Z);
TVector InverseProductLV(TVector x, TMatrix Y, TVector z);  // Y lower triangular
TMatrix InverseProductLM(TMatrix X, TMatrix Y, TMatrix Z);
TVector ProductInverseVU(TVector x, TVector y, TMatrix Z);  // Z upper triangular
TMatrix ProductInverseMU(TMatrix X, TMatrix Y, TMatrix Z);
TVector ProductInverseVL(TVector x, TVector y, TMatrix Z);  // Z lower triangular
TMatrix ProductInverseML(TMatrix X, TMatrix Y, TMatrix Z);

// Solves with the factors that LU leaves (n by n).
TVector LU_SolveColM(TVector x, TVector y, TMatrix LU, TPermutation P);  // (P*L*U)*x = y
TVector LU_SolveRowM(TVector x, TVector y, TMatrix LU, TPermutation P);  // x'*(P*L*U) = y'

// Scalar results.
double Determinant_LU(TMatrix X);
double LogAbsDeterminant_LU(TMatrix X);  // -DBL_MAX for a singular X
int Rank_SVD(TMatrix X);                 // -1 on failure

// x_i = (-1)^(n-1+i) det(Y without row i) for Y n by n-1; det[Y x] = |x|^2.
TVector CrossProduct_LU(TVector x, TMatrix Y);
TVector CrossProduct_QR(TVector x, TMatrix Y);

#endif
