// Linear solves: square systems by LU with partial pivoting, least squares by QR with
// column pivoting, symmetric positive-definite systems by Cholesky. Inputs are copied into
// private arrays before any output is written, so an output may share an input's storage.
#include <cfloat>
#include <cmath>

#include "numerical/mathlib.h"
#include "numerical/mathlib_internal.h"

using namespace mathlib_detail;

namespace {

bool is_division_letter(char lr) { return lr == '/' || lr == '\\'; }

// The target must hold nrows*ncols doubles and must not overlap the source, as memcpy requires.
// All elements are copied, even a triangle that is not in use.
void copy_into(double *to, const TSdmatrix *from) {
  std::memcpy(to, from->M, elements(from) * sizeof(double));
}

// The first checks of both matrix divisions: A and B general, X given, a division letter.
void check_division(const char *name, const TSdmatrix *X_dm, const TSdmatrix *B_dm, char lr,
                    const TSdmatrix *A_dm) {
  // is_general is false for a null pointer, so this one test also covers matrices that were not
  // created, and the callers can read the dimensions of A and B afterwards.
  require(is_general(A_dm) && is_general(B_dm), name,
          "(): both input matricies A_dm and B_dm must be (a) created (allocated memory) and (b) given "
          "legal values for all elements (in other words, the flag M_GE must exist)");
  require(X_dm != nullptr, name, "(): output matrix X_dm must be created (allocated memory)");
  require(is_division_letter(lr), name, "(): input character lr must be / (right division) or \\\\ (left division)");
}

}  // namespace

// Solves A*X = B for '\\' or X*A = B for '/'. The return value is dgesv's info: 0 on success, and
// i > 0 when pivot i is exactly zero and no solution was computed. X is flagged general in either
// case, so the return value has to be tested before X is used.
int BdivA_rgens(TSdmatrix *X_dm, const TSdmatrix *B_dm, const char lr, const TSdmatrix *A_dm) {
  const char *name = ".../mathlib/BdivA_rgens";
  check_division(name, X_dm, B_dm, lr, A_dm);
  const char *square = "(): input matrix A_dm must be square.  For a nonsqaure matrix, use BdivA_rrect()";
  const int m = A_dm->nrows;
  int r;
  if (lr == '\\') {
    require(B_dm->nrows == m, name, "(): 1st dim of A_dm and 1st dim of B_dm must exactly match for \\ (left division)");
    require(A_dm->ncols == m, name, square);
    require(X_dm->nrows == m, name, "(): 2nd dim of A_dm and 1st dim of X_dm must exactly match for \\ (left division)");
    r = B_dm->ncols;
    require(X_dm->ncols == r, name, "(): 2nd dim of B_dm and 2nd dim of X_dm must exactly match for \\ (left division)");
  } else {
    require(X_dm->ncols == m, name, "(): 1st dim of A_dm and 2nd dim of X_dm must exactly match for / (right division)");
    require(A_dm->ncols == m, name, square);
    require(B_dm->ncols == m, name, "(): 2nd dim of A_dm and 2nd dim of B_dm must exactly match for / (right division)");
    r = B_dm->nrows;
    require(X_dm->nrows == r, name, "(): 1st dim of B_dm and 1st dim of X_dm must exactly match for / (right division)");
  }
  // dgesv overwrites its matrix with the LU factors, so it works on a copy and A_dm keeps its
  // values unless X shares its storage.
  Scratch<double> a((size_t)m * m);
  Scratch<int> ipiv((size_t)m);
  int info = 0;
  if (lr == '\\') {
    copy_into(a.get(), A_dm);  // before X is written: X may share A's storage
    std::memmove(X_dm->M, B_dm->M, elements(B_dm) * sizeof(double));
    dgesv_(&m, &r, a.get(), &m, ipiv.get(), X_dm->M, &m, &info);
  } else {
    // X*A = B as A'*X' = B'.
    Scratch<double> bt((size_t)m * r);
    // B is r x m and becomes the m x r right-hand side. With A = diag(2, 4) and B = (6 8), the
    // solve turns the column (6, 8) into (3, 2), which goes back as the row X = (3 2). X is
    // written last, after A and B have been read.
    transpose_into(a.get(), A_dm->M, m, m, m);
    transpose_into(bt.get(), B_dm->M, r, m, r);
    dgesv_(&m, &r, a.get(), &m, ipiv.get(), bt.get(), &m, &info);
    transpose_into(X_dm->M, bt.get(), m, r, m);
  }
  X_dm->flag = M_GE;
  return info;
}

// Vector form with one right-hand side: '/' solves x'*A = b' as A'*x = b, and any other letter
// solves A*x = b. As in the matrix form, a nonzero return means x holds no solution even though
// its flag is set.
int bdivA_rgens(TSdvector *x_dv, const TSdvector *b_dv, const char lr, const TSdmatrix *A_dm) {
  const char *name = "mathlib/bdivA_rgens";
  require(is_general(A_dm) && has_values(b_dv), name,
          "(): Both A_dm and b_dv must be (a) created (allocated memory) and (b) given legal values for "
          "all elements (in other words, the flag M_GE must exist)");
  require(x_dv != nullptr, name, "(): output vector x_dv must be created (allocated memory)");
  require(b_dv->n == x_dv->n, name, "(): The dim of b_dv and the dim of x_dv must exactly match");
  require(A_dm->nrows == x_dv->n, name, "(): Number of rows of A_dm and the dim of x_dv must exactly match");
  require(A_dm->ncols == A_dm->nrows, name, "(): Input matrix A_dm must be square");
  const int n = x_dv->n, one = 1;
  Scratch<double> a((size_t)n * n);
  Scratch<int> ipiv((size_t)n);
  if (lr == '/')
    transpose_into(a.get(), A_dm->M, n, n, n);
  else
    copy_into(a.get(), A_dm);
  // dgesv replaces the right-hand side by the solution, so b is moved into x first. A has been
  // copied by now, which lets x share its storage.
  if (x_dv->v != b_dv->v) std::memmove(x_dv->v, b_dv->v, (size_t)n * sizeof(double));
  int info = 0;
  dgesv_(&n, &one, a.get(), &n, ipiv.get(), x_dv->v, &n, &info);
  x_dv->flag = V_SET;
  return info;
}

// Solves the least-squares problem through A*P = Q*R. It returns 0 on success, a negative info
// from LAPACK, or the 1-based position of the first negligible diagonal element of R. X is written
// after the last of these exits, so a nonzero return leaves it unchanged.
int BdivA_rrect(TSdmatrix *X_dm, const TSdmatrix *B_dm, const char lr, const TSdmatrix *A_dm) {
  const char *name = ".../mathlib/BdivA_rrect";
  check_division(name, X_dm, B_dm, lr, A_dm);
  const bool left = lr == '\\';
  // m is the long dimension of A, n the short one and r the number of right-hand sides. Left
  // division with A 5 x 3 and B 5 x 2 gives m = 5, n = 3, r = 2 and a 3 x 2 X; right division uses
  // the transposed shapes.
  int m, n, r;
  if (left) {
    m = A_dm->nrows;
    require(B_dm->nrows == m, name, "(): 1st dim of A_dm and 1st dim of B_dm must exactly match for \\ (left division)");
    n = A_dm->ncols;
    require(X_dm->nrows == n, name, "(): 2nd dim of A_dm and 1st dim of X_dm must exactly match for \\ (left division)");
    r = B_dm->ncols;
    require(X_dm->ncols == r, name, "(): 2nd dim of B_dm and 2nd dim of X_dm must exactly match for \\ (left division)");
    require(m >= n, name,
            "(): A_dm->nrows must be >= A_dm->ncols for \\ (left division). Otherwise, take the "
            "nonsigular square part of A_dm and use BdivA_rrect()");
  } else {
    n = A_dm->nrows;
    require(X_dm->ncols == n, name, "(): 1st dim of A_dm and 2nd dim of X_dm must exactly match for / (right division)");
    m = A_dm->ncols;
    require(B_dm->ncols == m, name, "(): 2nd dim of A_dm and 2nd dim of B_dm must exactly match for / (right division)");
    r = B_dm->nrows;
    require(X_dm->nrows == r, name, "(): 1st dim of B_dm and 1st dim of X_dm must exactly match for / (right division)");
    require(m >= n, name,
            "(): A_dm->nrows must be <= A_dm->ncols for / (right division).  Otherwise, take the "
            "nonsigular square part of A_dm and use BdivA_rrect()");
  }
  // M*Y = E with M = A, E = B (left) or M = A', E = B' (right).
  Scratch<double> qa((size_t)m * n), qe((size_t)m * r), tau((size_t)n);
  Scratch<int> jpvt((size_t)n);
  if (left) {
    copy_into(qa.get(), A_dm);
    copy_into(qe.get(), B_dm);
  } else {
    transpose_into(qa.get(), A_dm->M, n, m, n);
    transpose_into(qe.get(), B_dm->M, r, m, r);
  }
  // A zero entry lets dgeqp3 move the column freely; a nonzero one would fix it at the front and
  // upset the ordering that the rank test relies on.
  for (int j = 0; j < n; ++j) jpvt[j] = 0;
  int info = 0;
  {
    LapackWork work(n);
    dgeqp3_(&m, &n, qa.get(), &m, jpvt.get(), tau.get(), work.get(), work.lwork(), &info);
    work.warn("Warning for /mathlib/BdivA_rrect(); when calling MKL dgeqp3(), we need at least %d "
              "workspace for good performance but lwork is allocated with only %d space!\n");
  }
  if (info) return info;
  // R's diagonal does not increase in magnitude under column pivoting: the first negligible
  // element marks the rank. A rank-deficient R has no unique solution, so X is left alone.
  const double r00 = std::fabs(qa[0]);
  // The bound scales with the size and the largest diagonal element: m = 5, n = 3 and r00 = 2 give
  // about 2.2e-15. For a matrix of zeros it is 0, and the strict comparison below still rejects
  // the first element.
  const double tol = (m > n ? m : n) * DBL_EPSILON * r00;
  for (int i = 0; i < n; ++i) {
    const double d = std::fabs(qa[i + (size_t)i * m]);
    // The negated comparison also catches NaN. Adding 1 keeps the result distinct from success:
    // three columns of rank 2 return 3.
    if (!(d > tol) || !std::isfinite(d)) return i + 1;
  }
  {
    LapackWork work(r);
    const char side = 'L', trans = 'T';
    // Overwrites qe with Q'*E, applying the reflectors that dgeqp3 left below the diagonal of qa
    // and in tau. Its first n rows are the right-hand side for R; the remaining m - n rows belong
    // to the residual and are not used.
    dormqr_(&side, &trans, &m, &r, &n, qa.get(), &m, tau.get(), qe.get(), &m, work.get(), work.lwork(),
            &info, 1, 1);
    work.warn("Warning for /mathlib/BdivA_rrect(); when calling MKL dormqr(), we need at least %d "
              "workspace for good performance but lwork is allocated with only %d space!\n");
  }
  if (info) return info;
  cblas_dtrsm(CblasColMajor, CblasLeft, CblasUpper, CblasNoTrans, CblasNonUnit, n, r, 1.0, qa.get(), m,
              qe.get(), m);
  // Undo the column permutation: row i of Y is row p of the solution.
  const int ldx = X_dm->nrows;
  for (int i = 0; i < n; ++i) {
    // jpvt is 1-based. With jpvt = (3, 1, 2), row 0 of Y goes to row 2 of the solution, row 1 to
    // row 0 and row 2 to row 1. Right division solved for X', so there the same index selects a
    // column of X.
    const int p = jpvt[i] - 1;
    for (int j = 0; j < r; ++j) {
      const double y = qe[i + (size_t)j * m];
      if (left)
        X_dm->M[p + (size_t)j * ldx] = y;
      else
        X_dm->M[j + (size_t)p * ldx] = y;
    }
  }
  X_dm->flag = M_GE;
  return 0;
}

// Solves A*x = b by a Cholesky factorization and two triangular solves. With an = 'N' the factor
// goes into a private copy; with 'A' it replaces the stored triangle of A_dm. A matrix that is not
// positive definite ends the program instead of giving a return code.
void Aldivb_spd(TSdvector *x_dv, TSdmatrix *A_dm, TSdvector *b_dv, const char an) {
  const char *name = ".../mathlib/Aldivb_spd";
  require(x_dv && A_dm && b_dv, name, "():  All input matrices or vectors must be created (memory allocated)");
  require(A_dm->nrows == A_dm->ncols, name, "():  L input matrix must be square");
  require(has_values(A_dm) && has_values(b_dv), name, "():  L input matrix and vector must be given legal values");
  const bool own = an == 'A' || an == 'a';
  require(own || an == 'N' || an == 'n', name, "(): passing charecter an must be A, a, N, or n");
  const int n = A_dm->nrows;
  require(b_dv->n == n && x_dv->n == n, name, "():  Lengths of b_dv and x_dv must match the order of A_dm");
  require(is_symmetric(A_dm), name, "():  L input matrix A_dm must be symmetric");
  const bool upper = (A_dm->flag & M_SU) != 0;
  // Declared outside the branch because W may point into it until the last solve. When A is
  // factored in place, the zero size yields a one-element block that is not used.
  Scratch<double> copy(own ? 0 : elements(A_dm));
  double *W = A_dm->M;
  if (!own) {
    copy_into(copy.get(), A_dm);
    W = copy.get();
  }
  int info = 0;
  const char uplo = upper ? 'U' : 'L';
  dpotrf_(&uplo, &n, W, &n, &info, 1);
  require(info == 0, name,
          "():  Error when calling Choleski dpotrf().  Check if the L input matrix A_dm is positive "
          "definite or has legal values");
  if (x_dv->v != b_dv->v) std::memmove(x_dv->v, b_dv->v, (size_t)n * sizeof(double));
  // A = U'U: U'y = b, then Ux = y.  A = LL': Ly = b, then L'x = y.
  const CBLAS_UPLO tri = upper ? CblasUpper : CblasLower;
  // For A with rows (4, 2) and (2, 5) and b = (8, 12), U has rows (2, 1) and (0, 2). The first
  // solve gives y = (4, 4) and the second x = (1, 2).
  cblas_dtrsv(CblasColMajor, tri, upper ? CblasTrans : CblasNoTrans, CblasNonUnit, n, W, n, x_dv->v, 1);
  cblas_dtrsv(CblasColMajor, tri, upper ? CblasNoTrans : CblasTrans, CblasNonUnit, n, W, n, x_dv->v, 1);
  x_dv->flag = V_SET;
  // A_dm now holds the factor, so its flag must change from symmetric to triangular. dpotrf did
  // not touch the opposite triangle, which still has its earlier contents.
  if (own) A_dm->flag = upper ? M_UT : M_LT;
}
