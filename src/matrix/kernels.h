// Raw-array kernels under the matrix records. Sizes are passed explicitly; a layout flag is
// nonzero for column-major (element (i, j) of an m-by-n array at i + j*m) and 0 for row-major
// (at i*n + j). A kernel checks nothing, records no error and never allocates its result: it
// returns 0 or an error code of error/error.h, and the caller decides what to record.
// Pivot and permutation arrays hold 0-based rows: entry k interchanges rows k and p[k] >= k.
#ifndef MSV_MATRIX_KERNELS_H
#define MSV_MATRIX_KERNELS_H

// Element-wise; the output may be one of the inputs. All return 0.
int bNegative(double *x, const double *y, int n);                              // x = -y
int bAbs(double *x, const double *y, int n);                                   // x = |y|
int bAdd(double *x, const double *y, const double *z, int n);                  // x = y + z
int bSubtract(double *x, const double *y, const double *z, int n);             // x = y - z
int bMultiply(double *x, const double *y, double s, int n);                    // x = s*y
int bLinearCombination(double *x, double a, const double *y, double b, const double *z,
                       int m);                                                  // x = a*y + b*z
int bLinearUpdateScalar(double *x, const double *y, double a, int m);          // x += a*y
int bMatrixAdd(double *x, const double *y, const double *z, int m, int n, int xt, int yt,
               int zt);                                                         // x = y + z
int bMatrixSubtract(double *x, const double *y, const double *z, int m, int n, int xt, int yt,
                    int zt);                                                    // x = y - z

// x (m by n) = y (m by p) * z (p by n); x must not overlap y or z. Returns 0.
int bMatrixMultiply(double *x, const double *y, const double *z, int m, int n, int p, int xt,
                    int yt, int zt);
// y is m by n in layout t; x receives the same matrix in the other layout. No overlap.
int bTranspose(double *x, const double *y, int m, int n, int t);
int bTransposeInPlace(double *x, int m);
// x (m*r by n*s) = y (m by n) kron z (r by s), each in its own layout.
int bMatrixTensor(double *x, const double *y, const double *z, int m, int n, int r, int s,
                  int xt, int yt, int zt);
// x[i*n + j] = y[i]*z[j].
int bVectorTensor(double *x, const double *y, const double *z, int m, int n);

// LU with partial pivoting in place; p receives min(m, n) pivots. A zero on U's diagonal is
// success. ERR_SINGULAR on an illegal argument, 1 when a work copy cannot be allocated.
int bLU(int *p, double *x, int m, int n, int xt);
// b (m by n) = inv(T)*b, T the m-by-m triangle of x (upper when u). ERR_SINGULAR, b untouched,
// when a diagonal element is 0 or not a number.
int bSolveTriangular(const double *x, double *b, int m, int n, int u, int xt, int bt);
int bSolveUnitTriangular(const double *x, double *b, int m, int n, int u, int xt, int bt);
// X = T'*T in place, T upper when u, lower otherwise; other triangle zeroed.
// ERR_NOT_POSITIVE_DEFINITE at the first pivot that is not positive (X partly overwritten).
int bCholesky(double *X, int m, int u, int t);
// X (m by n) = Q (m by q) * R (q by n), min(m, n) <= q <= m; Q may be null; X is destroyed;
// R may be X. Returns 0, 1 (allocation) or ERR_ARGUMENT (LAPACK failure, or q outside
// [min(m, n), m], refused before anything is written).
int bQR(double *Q, double *R, double *X, int m, int n, int q, int qt, int rt, int xt);
// A = U*diag(d)*V', d decreasing; U m by m and V n by n, or m by min(m, n) and n by min(m, n)
// with compact. U or V may be null. A is unchanged. Returns 0, 1 or ERR_BLAS_LAPACK.
int bSVD_new(double *U, double *d, double *V, const double *A, int m, int n, int ut, int vt,
             int at, int compact);
// Full decomposition with U and V both required.
int bSVD(double *U, double *d, double *V, const double *A, int m, int n, int ut, int vt,
         int at);

// Applies the q interchanges of p to the m-by-n y in place: y = P'*y when pt, P*y when pt is 0,
// with P = S_0*S_1*...*S_(q-1). Returns 0.
int bPermutationMultiply(const int *p, double *y, int m, int n, int q, int pt, int yt);
// Writes the m-by-m matrix of P into x in layout xt. Returns 0.
int bPermutation(double *x, const int *p, int m, int q, int xt);

#endif
