// Fortran BLAS and LAPACK entry points in the reference calling convention: every argument
// by address, column-major arrays, hidden character lengths as trailing size_t arguments.
#ifndef MSV_MATRIX_LAPACK_BLAS_H
#define MSV_MATRIX_LAPACK_BLAS_H

#include <cstddef>

extern "C" {

void daxpy_(const int *n, const double *alpha, const double *x, const int *incx, double *y,
            const int *incy);
// m and n are the sizes of the product and k the inner one, all counted after transa and transb
// are applied.
void dgemm_(const char *transa, const char *transb, const int *m, const int *n, const int *k,
            const double *alpha, const double *a, const int *lda, const double *b, const int *ldb,
            const double *beta, double *c, const int *ldc, size_t transa_len, size_t transb_len);

// ipiv comes back 1-based, which is why bLU lowers each entry by one.
void dgetrf_(const int *m, const int *n, double *a, const int *lda, int *ipiv, int *info);
// Expects the factors and the 1-based pivots of dgetrf_, so pivots lowered by bLU must be raised
// again first.
void dgetri_(const int *n, double *a, const int *lda, const int *ipiv, double *work,
             const int *lwork, int *info);
void dgesv_(const int *n, const int *nrhs, double *a, const int *lda, int *ipiv, double *b,
            const int *ldb, int *info);
// Destroys a, hence the copies in the SVD kernels. vt receives V', so its column-major storage
// reads as V in row-major.
void dgesvd_(const char *jobu, const char *jobvt, const int *m, const int *n, double *a,
             const int *lda, double *s, double *u, const int *ldu, double *vt, const int *ldvt,
             double *work, const int *lwork, int *info, size_t jobu_len, size_t jobvt_len);
void dgeqrf_(const int *m, const int *n, double *a, const int *lda, double *tau, double *work,
             const int *lwork, int *info);
// jpvt is also an input: a nonzero entry moves that column to the front, so zero it for free
// pivoting.
void dgeqp3_(const int *m, const int *n, double *a, const int *lda, int *jpvt, double *tau,
             double *work, const int *lwork, int *info);
// Overwrites the reflectors in a with Q and needs m >= n >= k, the bounds bQR enforces on q.
void dorgqr_(const int *m, const int *n, const int *k, double *a, const int *lda,
             const double *tau, double *work, const int *lwork, int *info);
void dormqr_(const char *side, const char *trans, const int *m, const int *n, const int *k,
             const double *a, const int *lda, const double *tau, double *c, const int *ldc,
             double *work, const int *lwork, int *info, size_t side_len, size_t trans_len);
void dgelqf_(const int *m, const int *n, double *a, const int *lda, double *tau, double *work,
             const int *lwork, int *info);
// The row-wise counterpart, needing n >= m >= k; bQR therefore passes q before m.
void dorglq_(const int *m, const int *n, const int *k, double *a, const int *lda,
             const double *tau, double *work, const int *lwork, int *info);
// Touches just the triangle named by uplo; the other keeps its old contents. A positive info means
// a is not positive definite.
void dpotrf_(const char *uplo, const int *n, double *a, const int *lda, int *info,
             size_t uplo_len);
// Takes the factor left by dpotrf_ with the same uplo, and fills in that one triangle of the
// inverse.
void dpotri_(const char *uplo, const int *n, double *a, const int *lda, int *info,
             size_t uplo_len);
void dtrtri_(const char *uplo, const char *diag, const int *n, double *a, const int *lda,
             int *info, size_t uplo_len, size_t diag_len);
// Eigenvalues in w ascend, whereas the singular values of dgesvd_ descend. With jobz 'V' the
// eigenvectors replace a.
void dsyev_(const char *jobz, const char *uplo, const int *n, double *a, const int *lda,
            double *w, double *work, const int *lwork, int *info, size_t jobz_len,
            size_t uplo_len);
// A complex pair takes two neighbouring entries of wr and wi, positive imaginary part first, and
// its eigenvector's real and imaginary parts take two columns.
void dgeev_(const char *jobvl, const char *jobvr, const int *n, double *a, const int *lda,
            double *wr, double *wi, double *vl, const int *ldvl, double *vr, const int *ldvr,
            double *work, const int *lwork, int *info, size_t jobvl_len, size_t jobvr_len);

}  // extern "C"

#endif
