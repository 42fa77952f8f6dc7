// The TSminpack record, gbminwel's calling forms over it, the single-run driver, and the
// settings records of the other minimisers.
#include <cstdlib>

#include "numerical/gbminwel.h"
#include "numerical/minpack.h"

// Builds, runs and frees the record that connects an objective function, and optionally a
// gradient, to the gbminwel minimiser. A caller creates the record, fills x_dv with a starting
// point, marks it as set and calls minfinder, which publishes the record through this global
// pointer. The minimiser then calls the wrappers with raw arrays; they find the record here, point
// its temporary vectors at those arrays and call the functions it holds. One global means one
// record is served at a time. The remaining functions create and free settings records for two
// other minimisers.
TSminpack *MINPACK_GBMINWEL_PS = nullptr;

namespace {

// The same number is written separately into ini_h_gbminwel, so changing one does not change the
// other; minfinder uses this one.
const double kInitialInverseHessian = 5.0e-4;
const int kSymmetricGeneral = M_GE | M_SU | M_SL;

// A vector record of length n whose elements belong to someone else.
TSdvector *element_less_vector(int n) {
  TSdvector *x_dv = static_cast<TSdvector *>(m_alloc(sizeof(TSdvector)));
  x_dv->v = nullptr;
  x_dv->n = n;
  // Marked as set from the start, so that value checks pass once a wrapper has pointed v at real
  // elements. Until then v is null and must not be read.
  x_dv->flag = V_SET;
  return x_dv;
}

TSetc_gbminwel *CreateTSetc_gbminwel(int n) {
  TSetc_gbminwel *etc = static_cast<TSetc_gbminwel *>(c_alloc(1, sizeof(TSetc_gbminwel)));
  etc->args = nullptr;
  etc->dims = nullptr;
  etc->_k = 0;
  etc->Hx_dm = CreateMatrix_lf(n, n);
  // Zero tells minfinder that the matrix still needs its starting diagonal.
  etc->Hx_dm->flag = 0;
  etc->crit = 1.0e-9;
  etc->itmax = 100000;
  etc->ini_h_gbminwel = 5.0e-4;
  etc->indxnumgrad_gbminwel = 2;
  etc->gradstps_gbminwel = GRADSTPS_GBMINWEL;
  etc->badg = 1;
  return etc;
}

// The record the wrappers serve, refused with message unless it is bound with its routine.
TSminpack *served_record(int n, bool routine_set, const char *message) {
  if (!MINPACK_GBMINWEL_PS || !routine_set) fn_DisplayError(message);
  // The temporary vectors keep the length given at creation, so a different n would make them
  // describe the minimiser's array wrongly.
  if (MINPACK_GBMINWEL_PS->xtemp_dv->n != n)
    fn_DisplayError(".../optpackage/gbminwelwrap(): the minimiser's dimension must be the length of the point of MINPACK_GBMINWEL_PS");
  return MINPACK_GBMINWEL_PS;
}

}  // namespace

TSminpack *CreateTSminpack(TFminobj minobj_func, void **etc_project_pps,
                           TFmindestroy_etcproject etcproject_func, TFmingrad mingrad_func,
                           char *filename_printout, const int n, const int package) {
  if (!(package & MINPACKAGE_GBMINWEL))
    fn_DisplayError(".../optpackage/CreateTSminpack():  Have not got time to specify other minimization packages than gbminwel");
  TSminpack *minpack_ps = static_cast<TSminpack *>(c_alloc(1, sizeof(TSminpack)));
  minpack_ps->package = package;
  minpack_ps->x_dv = CreateVector_lf(n);
  minpack_ps->g_dv = CreateVector_lf(n);
  // These two get no elements of their own; the wrappers lend them the minimiser's arrays during a
  // call.
  minpack_ps->xtemp_dv = element_less_vector(n);
  minpack_ps->gtemp_dv = element_less_vector(n);
  minpack_ps->x0_dv = CreateVector_lf(n);
  minpack_ps->etc_package_ps = nullptr;
  minpack_ps->etc_project_ps = etc_project_pps ? *etc_project_pps : nullptr;
  minpack_ps->DestroyTSetc_project = nullptr;
  // Supplying a destroy function hands the project data over to this record. The caller's pointer
  // is cleared so that the data is not freed from both sides. Without such a function the caller
  // stays the owner and keeps its pointer.
  if (etcproject_func) {
    minpack_ps->DestroyTSetc_project = etcproject_func;
    if (etc_project_pps) *etc_project_pps = nullptr;
  }
  // Only the pointer is stored, so the text must stay alive for as long as the record may be run.
  minpack_ps->filename_printout = filename_printout;
  minpack_ps->minobj = minobj_func;
  minpack_ps->mingrad = mingrad_func;
  minpack_ps->etc_package_ps = CreateTSetc_gbminwel(n);
  return minpack_ps;
}

TSminpack *DestroyTSminpack(TSminpack *minpack_ps) {
  if (!minpack_ps) return nullptr;
  // Only the small vector records are freed, because their elements were borrowed from the
  // minimiser.
  std::free(minpack_ps->xtemp_dv);
  std::free(minpack_ps->gtemp_dv);
  DestroyVector_lf(minpack_ps->x_dv);
  DestroyVector_lf(minpack_ps->g_dv);
  DestroyVector_lf(minpack_ps->x0_dv);
  if (minpack_ps->DestroyTSetc_project) minpack_ps->DestroyTSetc_project(minpack_ps->etc_project_ps);
  if (minpack_ps->package & MINPACKAGE_GBMINWEL)
    DestroyTSetc_gbminwel(static_cast<TSetc_gbminwel *>(minpack_ps->etc_package_ps));
  // The wrappers must not reach a freed record.
  if (MINPACK_GBMINWEL_PS == minpack_ps) MINPACK_GBMINWEL_PS = nullptr;
  std::free(minpack_ps);
  // Returning null lets a caller clear its pointer in the same statement, as in p =
  // DestroyTSminpack(p).
  return nullptr;
}

TSetc_gbminwel *DestroyTSetc_gbminwel(TSetc_gbminwel *etc_gbminwel_ps) {
  if (!etc_gbminwel_ps) return nullptr;
  // Each of the _k rows is freed before the array that holds their addresses. A new record has no
  // rows, so the block is skipped.
  if (etc_gbminwel_ps->args) {
    for (int i = etc_gbminwel_ps->_k - 1; i >= 0; --i) std::free(etc_gbminwel_ps->args[i]);
    std::free(etc_gbminwel_ps->args);
  }
  std::free(etc_gbminwel_ps->dims);
  DestroyMatrix_lf(etc_gbminwel_ps->Hx_dm);
  std::free(etc_gbminwel_ps);
  return nullptr;
}

double minobj_gbminwelwrap(double *x, int n, double **, int *) {
  TSminpack *minpack_ps = served_record(
      n, MINPACK_GBMINWEL_PS && MINPACK_GBMINWEL_PS->minobj,
      ".../optpackage/minobj_gbminwelwrap(): (1) MINPACK_GBMINWEL_PS must be created and (2) there "
      "exists an objective function assigned to MINPACK_GBMINWEL_PS->minobj");
  // The objective gets the trial point through xtemp_dv, not x_dv. The borrowed pointer remains
  // after the call and is replaced by the next one.
  minpack_ps->xtemp_dv->v = x;
  return minpack_ps->minobj(minpack_ps);
}

int mingrad_gbminwelwrap(double *x, int n, double *g, double **, int *) {
  TSminpack *minpack_ps = served_record(
      n, MINPACK_GBMINWEL_PS && MINPACK_GBMINWEL_PS->mingrad,
      ".../optpackage/mingrad_gbminwelwrap(): (1) MINPACK_GBMINWEL_PS must be created and (2) there "
      "exists a gradient function assigned to MINPACK_GBMINWEL_PS->mingrad");
  minpack_ps->xtemp_dv->v = x;
  // The gradient function writes through gtemp_dv straight into the minimiser's array, so nothing
  // has to be copied back.
  minpack_ps->gtemp_dv->v = g;
  minpack_ps->mingrad(minpack_ps);
  return 0;
}

TSminpack *SetMingbminwelGlobal(TSminpack *minpack_gbminwel_ps) {
  TSminpack *previous = MINPACK_GBMINWEL_PS;
  MINPACK_GBMINWEL_PS = minpack_gbminwel_ps;
  // Handing back the former record lets a caller restore it after a nested run.
  return previous;
}

void minfinder(TSminpack *minpack_ps) {
  if (!minpack_ps || !(minpack_ps->package & MINPACKAGE_GBMINWEL))
    fn_DisplayError("optpackage/minfinder():  (1) minpack_ps must be created and (2) I have not got "
                    "time to specify other minimization packages such as ISML");
  TSdvector *x_dv = minpack_ps->x_dv;
  if (!x_dv->flag) fn_DisplayError("optpackage/ minfinder(): Parameter x_dv must be initialized");
  TSetc_gbminwel *etc = static_cast<TSetc_gbminwel *>(minpack_ps->etc_package_ps);
  // A Hessian left by an earlier run is where the next one goes on from.
  if (!etc->Hx_dm->flag) {
    InitializeDiagonalMatrix_lf(etc->Hx_dm, kInitialInverseHessian);
    // Setting the flag makes a later minfinder call on this record skip the reset and reuse the
    // matrix.
    etc->Hx_dm->flag = kSymmetricGeneral;
  }
  gbminwel_SetPrintFile(minpack_ps->filename_printout);
  // This must come before gbminwel, whose callbacks find the record only through the global. The
  // pointer is left in place after the run.
  SetMingbminwelGlobal(minpack_ps);
  gbminwel(minobj_gbminwelwrap, x_dv->v, x_dv->n, etc->Hx_dm->M, minpack_ps->g_dv->v,
           minpack_ps->mingrad ? mingrad_gbminwelwrap : nullptr, &minpack_ps->fret, etc->crit,
           &etc->niter, etc->itmax, &etc->fcount, &etc->retcode, nullptr, nullptr);
  minpack_ps->g_dv->flag = V_SET;
}

TSpackage_imslconlin *CreateTSpackagae_imslconlin(const int nvars, const int neqs, const int ncons) {
  if (neqs > ncons || nvars <= 0)
    fn_DisplayError("CreateTSpackage_imslconlin(): make sure (1) # of equality constraints no greater "
                    "than total # of constraints and (2) number of free parameters must be greater than 0");
  TSpackage_imslconlin *p = static_cast<TSpackage_imslconlin *>(c_alloc(1, sizeof(TSpackage_imslconlin)));
  p->nvars = nvars;
  p->neqs = neqs;
  p->ncons = ncons;
  if (ncons > 0) {
    // The product is formed in 64 bits so that it can be tested before being used as an int. With
    // 50000 variables and 50000 constraints it is 2500000000, too large for the vector length.
    if ((long long)nvars * ncons > 2147483647LL) fn_DisplayError("Out of Memory");
    p->lh_coefs_dv = CreateConstantVector_lf(nvars * ncons, 0.0);
    p->rh_constraints_dv = CreateVector_lf(ncons);
  }
  // The default bounds are very wide, so a caller needs to overwrite only those of variables that
  // are really limited.
  p->lowbounds_dv = CreateConstantVector_lf(nvars, -1.0e30);
  p->upperbounds_dv = CreateConstantVector_lf(nvars, 1.0e30);
  p->crit = 1.0e-9;
  p->itmax = 100000;
  return p;
}

TSpackage_imslconlin *DestroyTSpackagae_imslconlin(TSpackage_imslconlin *package_imslconlin_ps) {
  if (!package_imslconlin_ps) return nullptr;
  DestroyVector_lf(package_imslconlin_ps->lh_coefs_dv);
  DestroyVector_lf(package_imslconlin_ps->rh_constraints_dv);
  DestroyVector_lf(package_imslconlin_ps->lowbounds_dv);
  DestroyVector_lf(package_imslconlin_ps->upperbounds_dv);
  std::free(package_imslconlin_ps);
  return nullptr;
}

TSpackage_congrad1 *CreateTSpackage_congrad1(void) {
  TSpackage_congrad1 *p = static_cast<TSpackage_congrad1 *>(c_alloc(1, sizeof(TSpackage_congrad1)));
  p->crit = 1.0e-9;
  p->itmax = 100000;
  return p;
}

TSpackage_congrad1 *DestroyTSpackage_congrad1(TSpackage_congrad1 *package_congrad1_ps) {
  // Passing null is fine, since free ignores it; the record has no separately allocated parts that
  // are released here.
  std::free(package_congrad1_ps);
  return nullptr;
}
