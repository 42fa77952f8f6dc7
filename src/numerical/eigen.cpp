// Symmetric and general eigen-decompositions through DSYEV and DGEEV, and the ergodic
// distribution of a column-stochastic matrix from its dominant eigenvector.
#include "numerical/eigen.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "matrix/lapack_blas.h"
#include "numerical/mathlib_internal.h"

using namespace mathlib_detail;

namespace {

// Computes eigenvalues and eigenvectors through LAPACK and turns the dominant eigenvector of a
// transition matrix into a probability vector. The container entry points check shapes and flags,
// then share one worker per LAPACK driver with the raw-pointer entry points: dsyev_into for
// symmetric input and dgeev_unpacked for general input. Both workers give LAPACK a private copy,
// because the drivers overwrite their input. ergodicp and alloc_ergodp2 ask the general path for
// right eigenvectors alone and pass them to ergodic_from_eigen. The decompositions return INFO to
// the caller, while the two ergodic functions end the program when it is nonzero.
const char kSymPrefix[] = ".../mathlib/eigrsym():  ";
const char kGenPrefix[] = ".../mathlib/eigrgen(): ";

// LAPACK stops the process on an illegal argument, so an empty matrix never reaches it.
void require_order(int n, const char *routine) {
  if (n >= 1) return;
  std::string message(".../mathlib/");
  message += routine;
  message += "(): the order of the input matrix must be at least 1";
  fn_DisplayError(message.c_str());
}

// Runs DSYEV on a copy of s_m, reading only the triangle that upper selects. A null evec_m asks
// for eigenvalues alone. Because the input is copied first, evec_m may be the same array as s_m.
int dsyev_into(double *eval_v, double *evec_m, const double *s_m, int n, bool upper,
               const char *warning) {
  std::vector<double> a(s_m, s_m + (size_t)n * n);
  LapackWork work(n);
  const char jobz = evec_m ? 'V' : 'N', uplo = upper ? 'U' : 'L';
  int info = 0;
  // The two trailing ones are the hidden lengths of the character arguments that Fortran expects.
  dsyev_(&jobz, &uplo, &n, a.data(), &n, eval_v, work.get(), work.lwork(), &info, 1, 1);
  work.warn(warning);
  // With job 'V' DSYEV leaves the eigenvectors in the array that held the matrix, so they are
  // copied out from there.
  if (evec_m) std::memcpy(evec_m, a.data(), a.size() * sizeof(double));
  return info;
}

// DGEEV stores a conjugate pair j, j + 1 as real(:, j) +- i real(:, j + 1).
void unpack_pairs(double *re, double *im, const double *wi, int n) {
  const size_t col = (size_t)n;
  // The bound n - 1 keeps column j + 1 inside the matrix; a last column not taken by a pair is
  // real and needs no work.
  for (int j = 0; j < n - 1;) {
    // Columns of a real eigenvalue are skipped and their imaginary part is not written, which is
    // why im has to arrive as zeros.
    if (wi[j] != 0.0 && wi[j + 1] == -wi[j]) {
      double *rj = re + j * col, *rj1 = re + (j + 1) * col;
      double *ij = im + j * col, *ij1 = im + (j + 1) * col;
      for (int i = 0; i < n; ++i) {
        // The order matters: rj1 holds the imaginary part until both ij and ij1 have taken it, and
        // only then becomes a copy of the real part. With rj[i] = 1 and rj1[i] = 3, the pair
        // becomes 1 + 3i in column j and 1 - 3i in column j + 1.
        ij[i] = rj1[i];
        ij1[i] = -rj1[i];
        rj1[i] = rj[i];
      }
      j += 2;
    } else {
      j += 1;
    }
  }
}

// DGEEV on a private copy of x; with INFO 0 the pairs of the eigenvectors asked for are
// unpacked. The imaginary arrays of the eigenvectors must come in zeroed.
int dgeev_unpacked(double *wr, double *wi, double *vr, double *vri, double *vl, double *vli,
                   const double *x_m, int n, const char *warning) {
  std::vector<double> a(x_m, x_m + (size_t)n * n);
  // The balancing step treats a NaN as an illegal argument and LAPACK would end the process;
  // report it as DGEEV's own argument error on A instead.
  for (double v : a)
    if (!std::isfinite(v)) return -4;
  LapackWork work(n);
  const char jobvl = vl ? 'V' : 'N', jobvr = vr ? 'V' : 'N';
  // LAPACK does not reference the array of a side whose job is 'N', but its leading dimension must
  // still be at least 1, hence the dummy and the 1 below.
  double dummy = 0.0;
  const int ldvl = vl ? n : 1, ldvr = vr ? n : 1;
  int info = 0;
  dgeev_(&jobvl, &jobvr, &n, a.data(), &n, wr, wi, vl ? vl : &dummy, &ldvl, vr ? vr : &dummy,
         &ldvr, work.get(), work.lwork(), &info, 1, 1);
  work.warn(warning);
  // A positive INFO means that the QR algorithm failed and no eigenvectors were computed, so there
  // is nothing to unpack.
  if (info) return info;
  if (n > 1) {
    if (vr) unpack_pairs(vr, vri, wi, n);
    if (vl) unpack_pairs(vl, vli, wi, n);
  }
  return 0;
}

// The ergodic distribution from the eigenvector of the largest eigenvalue (a real one by its
// signed value, a complex one by its modulus; the first of equal maxima).
void ergodic_from_eigen(double *p, const double *wr, const double *wi, const double *vr,
                        const double *vi, int n) {
  int k = 0;
  double best = wi[0] == 0.0 ? wr[0] : std::sqrt(wr[0] * wr[0] + wi[0] * wi[0]);
  for (int j = 1; j < n; ++j) {
    const double value = wi[j] == 0.0 ? wr[j] : std::sqrt(wr[j] * wr[j] + wi[j] * wi[j]);
    // The strict comparison keeps the earlier column on a tie. Real eigenvalues compare with their
    // sign, so for eigenvalues 1 and -1 the column of 1 is taken.
    if (value > best) {
      best = value;
      k = j;
    }
  }
  const double *re = vr + (size_t)k * n, *im = vi + (size_t)k * n;
  double s = 0.0;
  for (int i = 0; i < n; ++i) {
    // The sign of an eigenvector is arbitrary, so absolute values make an all-negative vector give
    // the same p as its positive twin. For columns (0.9, 0.1) and (0.5, 0.5) the vector of
    // eigenvalue 1 is proportional to (5, 1), which scales to about (0.833, 0.167).
    p[i] = wi[k] == 0.0 ? std::fabs(re[i]) : std::sqrt(re[i] * re[i] + im[i] * im[i]);
    s += p[i];
  }
  const double inv = 1.0 / s;
  for (int i = 0; i < n; ++i) p[i] *= inv;
}

}  // namespace

int eigrsym(TSdvector *eval_dv, TSdmatrix *eVec_dm, const TSdmatrix *S_dm) {
  require(S_dm && is_symmetric(S_dm), kSymPrefix,
          "input matrix (1) must be created (memory-alloacted) and (2) must be symmetric (either "
          "M_SU or M_SL)");
  require(eval_dv != nullptr, kSymPrefix, "input eigenvalue vector must be created (memory-allocated)");
  // The order can be read only now, after S_dm has been tested for null.
  const int n = S_dm->nrows;
  require_order(n, "eigrsym");
  require(S_dm->ncols == n && eval_dv->n == n && (!eVec_dm || (eVec_dm->nrows == n && eVec_dm->ncols == n)),
          kSymPrefix,
          "the input matrix must be square, the eigenvalue vector of its order and the eigenvector "
          "matrix of its size");
  // The M_SU flag decides which triangle is read; a matrix without it is read from its lower
  // triangle.
  const int info = dsyev_into(eval_dv->v, eVec_dm ? eVec_dm->M : nullptr, S_dm->M, n,
                              (S_dm->flag & M_SU) != 0,
                              "Warning for /mathlib/eigrsym(): needs at least %d workspace for good "
                              "performance but lwork is allocated with only %d space!\n");
  // The flags are set whatever INFO is, so the return value alone tells whether the numbers can be
  // used.
  eval_dv->flag = V_SET;
  if (eVec_dm) eVec_dm->flag = M_GE;
  return info;
}

// Takes the same path as eigrsym without container checks or flags; a null evec_m skips the
// eigenvectors here too.
int eigrsym_decomp(double *eval_v, double *evec_m, const double *s_m, const int _n, const char ul) {
  require_order(_n, "eigrsym_decomp");
  return dsyev_into(eval_v, evec_m, s_m, _n, is_upper_letter(ul),
                    "Warning for /mathlib/eigrsym_decomp(): needs at least %d workspace for good "
                    "performance but lwork is allocated with only %d space!\n");
}

int eigrgen(TSdzvector *vals_dzv, TSdzmatrix *rights_dzm, TSdzmatrix *lefts_dzm,
            const TSdmatrix *x_dm) {
  require(x_dm && vals_dzv && vals_dzv->real && vals_dzv->imag, kGenPrefix,
          " Input square matrix x_dm and eigen value vectors vals_dzv must be created (memory "
          "allocated) before the call to this function");
  const int n = x_dm->nrows;
  // dgeev_unpacked can return -4 before DGEEV writes anything, and the imaginary parts are then
  // these zeros.
  InitializeConstantVector_lf(vals_dzv->imag, 0.0);
  require(vals_dzv->real->n == n && vals_dzv->imag->n == n && x_dm->ncols == n, kGenPrefix,
          "(1)input real matrix x_dm must be square; (2) the length of vals_dzv must match the "
          "dimension of x_dm");
  require_order(n, "eigrgen");
  // Ties each optional matrix to its own error text so that one loop can check and prepare both
  // sides.
  struct Side {
    TSdzmatrix *z;
    const char *message;
  } sides[2] = {{rights_dzm, "rights_dzm must have the same dimension as the input square matrix"},
                {lefts_dzm, "lefts_dzm must have the same dimension as the input square matrix"}};
  for (Side &side : sides) {
    if (!side.z) continue;
    const TSdmatrix *re = side.z->real, *im = side.z->imag;
    require(re && im && re->nrows == n && re->ncols == n && im->nrows == n && im->ncols == n,
            kGenPrefix, side.message);
    side.z->real->flag = M_GE;
    // unpack_pairs writes imaginary columns only for conjugate pairs, so those of real eigenvalues
    // keep the zeros set here.
    InitializeConstantMatrix_lf(side.z->imag, 0.0);
    side.z->imag->flag = M_GE;
  }
  // A null matrix on either side becomes a null pointer here, which dgeev_unpacked turns into job
  // 'N' for that side.
  const int info = dgeev_unpacked(
      vals_dzv->real->v, vals_dzv->imag->v, rights_dzm ? rights_dzm->real->M : nullptr,
      rights_dzm ? rights_dzm->imag->M : nullptr, lefts_dzm ? lefts_dzm->real->M : nullptr,
      lefts_dzm ? lefts_dzm->imag->M : nullptr, x_dm->M, n,
      "Warning for /mathlib/eigrgen(): needs at least %d workspace for good performance but lwork "
      "is allocated with only %d space!\n");
  vals_dzv->real->flag = V_SET;
  return info;
}

// Returns 0 on success, -4 when x_m holds a NaN or an infinity, and a positive INFO when the QR
// algorithm fails; the eigenvectors are unpacked only for 0.
int eigrgen_decomp(double *evalr_v, double *evali_v, double *revecr_m, double *reveci_m,
                   double *levecr_m, double *leveci_m, const double *x_m, const int _n) {
  require_order(_n, "eigrgen_decomp");
  return dgeev_unpacked(evalr_v, evali_v, revecr_m, reveci_m, levecr_m, leveci_m, x_m, _n,
                        "Warning for /mathlib/eigrgen_decomp(): needs at least %d workspace for "
                        "good performance but lwork is allocated with only %d space!\n");
}

void ergodicp(TSdvector *p_dv, TSdmatrix *P_dm) {
  const char *prefix = ".../mathlib/ergodicp(): ";
  require(p_dv && P_dm && p_dv->n == P_dm->nrows && P_dm->nrows == P_dm->ncols, prefix,
          "One of the two pointer arguments is not created (memory-allocated) or sizes of two "
          "pointer arguments do not match or input matrix P_dm is not square");
  require(has_values(P_dm) && is_general(P_dm), prefix,
          "(1) R square input matrix (P_dm) must be given values. (2) P_dm must be a general (M_GE) "
          "matrix");
  const int n = p_dv->n;
  require_order(n, "ergodicp");
  TSdzvector *vals_dzv = CreateVector_dz(n);
  TSdzmatrix *rights_dzm = CreateMatrix_dz(n, n);
  InitializeConstantMatrix_lf(rights_dzm->imag, 0.0);
  // Since the columns of P_dm sum to one, p solves P p = p and is a right eigenvector, so the left
  // side is not requested.
  const int info = eigrgen(vals_dzv, rights_dzm, nullptr, P_dm);
  // fn_DisplayError ends the program, so the code below runs only with INFO 0 and valid
  // eigenvectors.
  if (info < 0) fn_DisplayError("/mathlib/eigrgen(): some element in input matrix P_dm has an illegal value");
  if (info > 0)
    fn_DisplayError("/mathlib/eigrgen(): the QR algorithm failed to compute all the eigenvalues and "
                    "no eigenvectors have been computed");
  ergodic_from_eigen(p_dv->v, vals_dzv->real->v, vals_dzv->imag->v, rights_dzm->real->M,
                     rights_dzm->imag->M, n);
  p_dv->flag = V_SET;
  DestroyMatrix_dz(rights_dzm);
  DestroyVector_dz(vals_dzv);
}

double *alloc_ergodp2(const double *cp_m, const int _n) {
  require_order(_n, "alloc_ergodp2");
  const size_t n = (size_t)_n;
  double *p = static_cast<double *>(m_alloc(n * sizeof(double)));
  // vi starts at zero because eigrgen_decomp, unlike eigrgen, does not clear the imaginary arrays
  // itself.
  std::vector<double> wr(n), wi(n, 0.0), vr(n * n), vi(n * n, 0.0);
  const int info = eigrgen_decomp(wr.data(), wi.data(), vr.data(), vi.data(), nullptr, nullptr, cp_m, _n);
  if (info < 0) fn_DisplayError("/mathlib/eigrgen_decomp(): some element in input matrix has an illegal value");
  if (info > 0)
    fn_DisplayError("/mathlib/eigrgen_decomp(): the QR algorithm failed to compute all the "
                    "eigenvalues and no eigenvectors have been computed");
  ergodic_from_eigen(p, wr.data(), wi.data(), vr.data(), vi.data(), _n);
  return p;
}
