// Toolkit linear algebra over the typed containers: sums, copies, transposes and
// reductions; products and element-wise arithmetic; factorisations, inverses, solves and
// determinants; column, row and cell operations.
//
// Conventions: destination first, then sources, then the scale factors (_alpha, _beta,
// _gamma in the order of the terms), then letters ('T'/'t' transposes, 'U'/'u' names the
// upper triangle or a unit diagonal). A name ending in Update accumulates into its first
// argument. A matrix input that must be full and is not flagged M_GE is completed in place
// from its stored triangle (SUtoGE/SLtoGE), which changes the caller's matrix; a triangular
// or unflagged one is refused. Every refusal ends the program through fn_DisplayError.
#ifndef MSV_NUMERICAL_MATHLIB_H
#define MSV_NUMERICAL_MATHLIB_H

#include "numerical/containers.h"

// ---------------------------------------------------------------------------------------
// Sums, element-wise product, completion of symmetric matrices
// ---------------------------------------------------------------------------------------
void MatrixPlusMatrixUpdate(TSdmatrix *X_dm, TSdmatrix *A_dm);
void MatrixPlusMatrix(TSdmatrix *X_dm, TSdmatrix *A_dm, TSdmatrix *B_dm);
void MatrixMinusMatrix(TSdmatrix *X_dm, TSdmatrix *A_dm, TSdmatrix *B_dm);
void Matrix2PlusMinusMatrix(TSdmatrix *X_dm, TSdmatrix *A_dm, TSdmatrix *B_dm, TSdmatrix *C_dm,
                            const double _alpha, const double _beta, const double _gamma);
void MatrixDotTimesMatrix(TSdmatrix *X_dm, TSdmatrix *A_dm, TSdmatrix *B_dm, const double _alpha,
                          const double _beta);
// Adds _alpha to X(i, i), i < nrows; X needs at least nrows columns.
void MatrixPlusConstantDiagUpdate(TSdmatrix *X_dm, const double _alpha);
void SLtoGE(TSdmatrix *x_dm);
void SUtoGE(TSdmatrix *x_dm);

// ---------------------------------------------------------------------------------------
// Whole copies and block copies (x1 destination, x2 source)
// ---------------------------------------------------------------------------------------
void CopyVector0(TSdvector *x1_dv, const TSdvector *x2_dv);
void CopyMatrix0(TSdmatrix *x1_dm, TSdmatrix *x2_dm);
void CopyCellvec0(TSdcellvec *x1_dcv, TSdcellvec *x2_dcv);
void CopyCell0(TSdcell *x1_dc, TSdcell *x2_dc);

void CopySubmatrix0(TSdmatrix *x1_dm, TSdmatrix *x2_dm, const int br, const int bc, const int nrs,
                    const int ncs);
void CopySubmatrix(TSdmatrix *x1_dm, const int br1, const int bc1, TSdmatrix *x2_dm, const int br2,
                   const int bc2, const int nrs, const int ncs);
void CopySubrowmatrix(TSdmatrix *x1_dm, const int br1, const int bc1, TSdmatrix *x2_dm,
                      const int br2, const int bc2, const int nrs, const int ncs);
void CopySubmatrix2rowmatrix(TSdmatrix *x1_dm, const int br1, const int bc1, TSdmatrix *x2_dm,
                             const int br2, const int bc2, const int nrs, const int ncs);
void CopySubrowmatrix2matrix(TSdmatrix *x1_dm, const int br1, const int bc1, TSdmatrix *x2_dm,
                             const int br2, const int bc2, const int nrs, const int ncs);
void CopySubvector(TSdvector *x1_dv, const int ptrloc1, const TSdvector *x2_dv, const int ptrloc2,
                   const int nels);
void CopySubvector_int(TSivector *x1_iv, const int ptrloc1, const TSivector *x2_iv,
                       const int ptrloc2, const int nels);
void CopySubmatrix2vector(TSdvector *x1_dv, const int ptrloc1, TSdmatrix *x2_dm, const int br,
                          const int bc, const int nels);
void CopySubmatrix2vector_int(TSivector *x1_iv, const int ptrloc1, const TSimatrix *x2_im,
                              const int br, const int bc, const int nels);
void CopySubmatrix2vector_row(TSdvector *x1_dv, const int ptrloc1, TSdmatrix *x2_dm, const int br,
                              const int bc, const int nels);
void CopySubmatrix2vector_sub(TSdvector *x1_dv, const int ptrloc1, TSdmatrix *x2_dm, const int br,
                              const int bc, const int nrs, const int ncs);
void CopySubvector2matrix(TSdmatrix *x1_dm, const int br, const int bc, const TSdvector *x2_dv,
                          const int ptrloc2, const int nels);
void CopySubvector2rowmatrix(TSdmatrix *x1_dm, const int br, const int bc, const TSdvector *x2_dv,
                             const int ptrloc2, const int nels);
void CopySubvector2matrix_sub(TSdmatrix *x1_dm, const int br, const int bc, const int nrs,
                              const int ncs, const TSdvector *x2_dv, const int ptrloc2);
void CopySubvector2matrix_unr(TSdmatrix *x1_dm, const int br, const int bc,
                              const TSdvector *x2_dv, const int ptrloc2, const int nels);

// ---------------------------------------------------------------------------------------
// Transposes, reductions, diagonals
// ---------------------------------------------------------------------------------------
// B = A' for square A and B of one order, carrying the shape bits; B may be A (in place).
void TransposeSquare(TSdmatrix *B_dm, TSdmatrix *A_dm);
// B = A' for a general A; B is ncols x nrows. B may share A's storage.
void TransposeRegular(TSdmatrix *B_dm, const TSdmatrix *A_dm);
// As TransposeRegular; a null B is created and returned (the caller owns it).
TSdmatrix *hx_TransposeRegular(TSdmatrix *B_dm, const TSdmatrix *A_dm);

double SumVector(const TSdvector *x_dv);
double MinVector(const TSdvector *x_dv);
double MaxVector(const TSdvector *x_dv);
int MaxVector_int(const TSivector *x_iv);
// rc 'R'/'r': x_j = sum_i X(i, j) (length ncols); otherwise x_i = sum_j X(i, j).
void SumMatrix(TSdvector *x_dv, const TSdmatrix *X_dm, const char rc);
double sumoflogvector(const TSdvector *x_dv);

void diagdv(TSdvector *x_dv, const TSdmatrix *x_dm);
TSdmatrix *hx_DiagMatrix(TSdmatrix *X_dm, const TSdvector *x_dv);

// ---------------------------------------------------------------------------------------
// Vector arithmetic and element-wise functions
// ---------------------------------------------------------------------------------------
double VectorDotVector(const TSdvector *x1_dv, const TSdvector *x2_dv);
void ScalarTimesVectorUpdate(TSdvector *x2_dv, const double _alpha, const TSdvector *x1_dv);
void ScalarTimesVector(TSdvector *x_dv, const double _alpha, const TSdvector *a_dv,
                       const double _beta);
void VectorPlusMinusVectorUpdate(TSdvector *x_dv, const TSdvector *b_dv, const double _alpha);
void VectorPlusMinusVector(TSdvector *x_dv, const TSdvector *a_dv, const TSdvector *b_dv,
                           const double _alpha);
void VectorPlusVector(TSdvector *x_dv, const TSdvector *a_dv, const TSdvector *b_dv);
void VectorMinusVector(TSdvector *x_dv, const TSdvector *a_dv, const TSdvector *b_dv);
void VectorPlusVectorUpdate(TSdvector *x_dv, const TSdvector *b_dv);
void VectorDotTimesVector(TSdvector *x_dv, const TSdvector *a_dv, const TSdvector *b_dv,
                          const double _alpha, const double _beta);
void VectorDotDivByVector(TSdvector *x_dv, const TSdvector *a_dv, const TSdvector *b_dv);
void ElementwiseVectorDivideVector(TSdvector *x_dv, const TSdvector *a_dv, const TSdvector *b_dv);
void ElementwiseInverseofVector(TSdvector *y_dv, TSdvector *x_dv);
void ElementwiseSqrtofVector(TSdvector *y_dv, TSdvector *x_dv);
void ElementwiseLogofVector(TSdvector *y_dv, TSdvector *x_dv);

// ---------------------------------------------------------------------------------------
// Matrix products, triangular products and solves
// ---------------------------------------------------------------------------------------
// C = alpha*a*a' + beta*C in the triangle ul names.
void VectorTimesSelf(TSdmatrix *C_dm, const TSdvector *a_dv, const double _alpha,
                     const double _beta, const char ul);
// C = alpha*a*b' + beta*C.
void VectorTimesVector(TSdmatrix *C_dm, const TSdvector *a_dv, const TSdvector *b_dv,
                       const double _alpha, const double _beta);
void MatrixPlusMinusMatrixUpdate(TSdmatrix *X_dm, TSdmatrix *A_dm, const double _alpha);
void ScalarTimesMatrix(TSdmatrix *x_dm, const double _alpha, TSdmatrix *a_dm, const double _beta);
void ElementwiseInverseofMatrix(TSdmatrix *Y_dm, TSdmatrix *X_dm);
// x = alpha*op(A)*b + beta*x.
void MatrixTimesVector(TSdvector *x_dv, TSdmatrix *A_dm, const TSdvector *b_dv,
                       const double _alpha, const double _beta, const char tn);
// x' = alpha*b'*op(A) + beta*x'.
void VectorTimesMatrix(TSdvector *x_dv, const TSdvector *b_dv, TSdmatrix *A_dm,
                       const double _alpha, const double _beta, const char tn);
// x = op(A)*b for triangular A.
void TrimatrixTimesVector(TSdvector *x_dv, TSdmatrix *A_dm, TSdvector *b_dv, const char tn,
                          const char un);
// x = alpha*A*b + beta*x for symmetric A (stored triangle only).
void SymmatrixTimesVector(TSdvector *x_dv, TSdmatrix *A_dm, TSdvector *b_dv, const double _alpha,
                          const double _beta);
// C = alpha*A*A' + beta*C ('T': alpha*A'*A + beta*C) in the triangle ul names.
void MatrixTimesSelf(TSdmatrix *C_dm, const char ul, TSdmatrix *A_dm, const char tn,
                     const double _alpha, const double _beta);
// C = alpha*op1(A)*op2(B) + beta*C.
void MatrixTimesMatrix(TSdmatrix *C_dm, TSdmatrix *A_dm, TSdmatrix *B_dm, const double _alpha,
                       const double _beta, const char tn1, const char tn2);
// Solves op(T)*x = b for triangular T.
void SolveTriSysVector(TSdvector *x_dv, const TSdmatrix *T_dm, TSdvector *b_dv, const char tn,
                       const char un);

// Raw column-major n x n arrays, no argument tests.
void SymmetricMatrixTimesVector(double *x_v, const double a, const double *A_m, const double *a_v,
                                const double b, const int _n, const char ul);
void SolveTriangularSystemVector(double *x_v, const double *A_m, const double *b_v, const int _n,
                                 const char ul, const char tn, const char un);

// ---------------------------------------------------------------------------------------
// Factorisations, inverses, solves, determinants (results are LAPACK's INFO)
// ---------------------------------------------------------------------------------------
int lurgen(TSdmatrix *lu_dm, TSivector *pivot_dv, const TSdmatrix *x_dm);
int invrtri(TSdmatrix *X_dm, TSdmatrix *A_dm, const char un);
int invspd(TSdmatrix *X_dm, TSdmatrix *A_dm, const char ul);
int invrgen(TSdmatrix *X_dm, TSdmatrix *A_dm);
// lr '\\': X = A^{-1} B; '/': X = B A^{-1}.
int BdivA_rgens(TSdmatrix *X_dm, const TSdmatrix *B_dm, const char lr, const TSdmatrix *A_dm);
// lr '/': A' x = b; any other letter: A x = b.
int bdivA_rgens(TSdvector *x_dv, const TSdvector *b_dv, const char lr, const TSdmatrix *A_dm);
// Least squares by QR with column pivoting. A rank-deficient R returns its (1-based)
// position of the first negligible diagonal element and leaves X untouched.
int BdivA_rrect(TSdmatrix *X_dm, const TSdmatrix *B_dm, const char lr, const TSdmatrix *A_dm);
// x = A^{-1} b by Cholesky; an 'A'/'a' factorises A in place, 'N'/'n' a private copy.
void Aldivb_spd(TSdvector *x_dv, TSdmatrix *A_dm, TSdvector *b_dv, const char an);
int chol(TSdmatrix *D_dm, TSdmatrix *S_dm, const char ul);
double detspd(TSdmatrix *S_dm);
double logdeterminant(TSdmatrix *A_dm);
double tracelog(const TSdmatrix *x_dm);
double tracelogfabs(const TSdmatrix *x_dm);
double tracefabs(const TSdmatrix *x_dm);

// Raw column-major n x n arrays, no argument tests; D may be s_m.
int chol_decomp(double *D, const double *s_m, const int _n, const char ul);
int inv_spd(double *D, const double *s_m, const int _n, const char ul);

// ---------------------------------------------------------------------------------------
// Column, row and cell operations
// ---------------------------------------------------------------------------------------
void SwapColsofMatrix(TSdmatrix *X_dm, int j1, int j2);
void SwapColsofMatrices(TSdmatrix *X1_dm, int j1, TSdmatrix *X2_dm, int j2);
void SwapPositionsofMatrix(TSdmatrix *X_dm, int j1, int j2);
void SwapMatricesofCell(TSdcell *A_dc, int c1, int c2);
void SwapVectorsofCellvec(TSdcellvec *x_dcv, int c1, int c2);
void SwapVectorsofCellvec_int(TSicellvec *x_icv, int c1, int c2);
// Column j of the result is column indx_iv[j] of A before the call.
void PermuteColsofMatrix(TSdmatrix *A_dm, const TSivector *indx_iv);
void PermuteRowsofMatrix(TSdmatrix *A_dm, const TSivector *indx_iv);
void PermuteMatrix(TSdmatrix *A_dm, const TSivector *indx_iv);
// indx_iv must be a permutation of 0..ncells-1.
void PermuteMatricesofCell(TSdcell *A_dc, const TSivector *indx_iv);

// A null output means in place, into the column or row the formula names first.
void ScalarTimesColofMatrix(TSdvector *y_dv, double _alpha, TSdmatrix *X_dm, int _j);
void ScalarTimesColofMatrix2ColofMatrix(TSdmatrix *Y_dm, int jy, double _alpha, TSdmatrix *X_dm,
                                        int jx);
void ScalarTimesColofMatrixPlusVector2ColofMatrix(TSdmatrix *Y_dm, int jy, double _alpha,
                                                  TSdmatrix *X_dm, int jx, double _beta,
                                                  TSdvector *x_dv);
void MatrixDotDivideVector_row(TSdmatrix *Y_dm, TSdmatrix *X_dm, TSdvector *x_dv, double _alpha,
                               double _beta);
void RowofMatrixDotDivideVector(TSdvector *y_dv, TSdmatrix *X_dm, int ix, TSdvector *x_dv,
                                double _alpha, double _beta);
void ColofMatrixDotTimesVector(TSdvector *y_dv, TSdmatrix *X_dm, int jx, TSdvector *x_dv,
                               double _alpha, double _beta);
void ColofMatrixDotTimesColofMatrix(TSdvector *y_dv, TSdmatrix *X1_dm, int jx1, TSdmatrix *X2_dm,
                                    int jx2, double _alpha, double _beta);
void ColofMatrixDotTimesColofMatrix2ColofMatrix(TSdmatrix *Y_dm, int jy, TSdmatrix *X1_dm,
                                                int jx1, TSdmatrix *X2_dm, int jx2,
                                                double _alpha, double _beta);

#endif
