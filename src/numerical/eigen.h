// Eigen-decompositions of symmetric and general real matrices and the ergodic distribution
// of a transition matrix whose columns sum to one. Results of the decompositions are
// LAPACK's INFO; refused arguments (including order 0) end the program through
// fn_DisplayError. The workspace is 128 times the order, with a warning when LAPACK wants more.
#ifndef MSV_NUMERICAL_EIGEN_H
#define MSV_NUMERICAL_EIGEN_H

#include "numerical/containers.h"

// Eigenvalues of symmetric S in ascending order; orthonormal eigenvectors in the columns of
// eVec_dm when it is given. S must be square, eval_dv of its order, eVec_dm of its size.
int eigrsym(TSdvector *eval_dv, TSdmatrix *eVec_dm, const TSdmatrix *S_dm);
// Eigenvalues of square x as complex numbers; right and left eigenvectors (column j for
// eigenvalue j) with conjugate pairs unpacked into real and imaginary parts.
int eigrgen(TSdzvector *vals_dzv, TSdzmatrix *rights_dzm, TSdzmatrix *lefts_dzm,
            const TSdmatrix *x_dm);
// p with P p = p, p >= 0, sum 1, from the eigenvector of the largest eigenvalue.
void ergodicp(TSdvector *p_dv, TSdmatrix *P_dm);

// Raw column-major forms; only the order is tested. ul 'U'/'u' names the upper triangle.
int eigrsym_decomp(double *eval_v, double *evec_m, const double *s_m, const int _n, const char ul);
// Pass reveci_m (leveci_m) zeroed whenever revecr_m (levecr_m) is given; a null revecr_m
// (levecr_m) skips the right (left) eigenvectors.
int eigrgen_decomp(double *evalr_v, double *evali_v, double *revecr_m, double *reveci_m,
                   double *levecr_m, double *leveci_m, const double *x_m, const int _n);
// New array of _n doubles (release with free): the ergodic distribution of cp_m.
double *alloc_ergodp2(const double *cp_m, const int _n);

#endif
