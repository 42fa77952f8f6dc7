// The state-space model: construction, destruction and the validity protocol.
#include "switch/state_model.h"

#include <cstdlib>

#include "arrays/array.h"
#include "error/error.h"
#include "matrix/matrix.h"
#include "switch/framework_util.h"

namespace {

// Binds a tree of state variables, a table of model routines and an opaque parameter pointer into
// one model that owns all three and releases them together. Construction sizes the per-date
// probability vectors from the root's nobs and nstates, then sets the transition matrices to their
// prior means, so a new model starts with valid matrices and a stale forward recursion. The older
// seven-slot record is converted to the longer table and goes through the same constructor. After
// that, code that alters matrices, parameters or states reports it through the change
// notifications, which clear the recursion flag where needed and call the model's optional hooks.
const char kModelOutOfMemory[] = "CreateStateModel():  Out of memory\n";

}  // namespace

// Zeroed memory leaves each slot null, so a caller fills in just the routines it has; the optional
// hooks are tested for null before they are called.
ThetaRoutines *CreateThetaRoutines_empty(void) {
  ThetaRoutines *routines = static_cast<ThetaRoutines *>(calloc(1, sizeof(ThetaRoutines)));
  if (!routines) kb_Error(ERR_OUT_OF_MEMORY);
  return routines;
}

TStateModel *CreateStateModel_new(TMarkovStateVariable *sv, ThetaRoutines *routines, void *theta) {
  // Nothing has been taken over at this point: on a null return the caller still owns sv, routines
  // and theta. CreateStateModel relies on this when it frees its table.
  if (!sv || !routines) {
    kb_Error(ERR_NULL_POINTER);
    return nullptr;
  }
  TStateModel *model = static_cast<TStateModel *>(calloc(1, sizeof(TStateModel)));
  if (!model) sv_Stop(stderr, kModelOutOfMemory);

  model->sv = sv;
  model->theta = theta;
  model->routines = routines;

  // Z[t] before V[t], from the last date to date 0.
  int n = sv->nobs + 1;
  // Index 0 stands for the time before the first observation, so nobs = 200 gives vectors 0 to
  // 200.
  model->Z = static_cast<TVector *>(kb_CreateArray(&kb_VectorSpecs, n));
  model->V = static_cast<TVector *>(kb_CreateArray(&kb_VectorSpecs, n));
  if (!model->Z || !model->V) sv_Stop(stderr, kModelOutOfMemory);
  for (int t = n - 1; t >= 0; t--)
    if (!(model->Z[t] = CreateVector(sv->nstates)) || !(model->V[t] = CreateVector(sv->nstates)))
      sv_Stop(stderr, kModelOutOfMemory);

  // The initial distribution gives each state equal weight: 0.25 apiece with four states.
  InitializeVector(model->V[0], 1.0 / sv->nstates);

  model->n_degenerate_draws = 0;
  model->states_count = static_cast<int *>(kb_CreateMultidimensionalArrayList_int(1, sv->nstates));
  if (!model->states_count) sv_Stop(stderr, kModelOutOfMemory);
  kb_InitializeArray_int(model->states_count, 0);
  model->ValidForwardRecursion = 0;
  model->ValidTransitionMatrix = 0;
  model->UseLogFreeParametersQ = 0;
  model->parameters = theta;

  // The argument order differs from the field order of TParameters: the draw routine comes last,
  // just before theta. The two conversion routines have the same type, so swapping them would
  // compile without complaint.
  model->p = CreateParameters(routines->pLogConditionalLikelihood, routines->pDestructor, routines->pLogPrior,
                              routines->pNumberFreeParametersTheta, routines->pConvertFreeParametersToTheta,
                              routines->pConvertThetaToFreeParameters, routines->pDrawParameters, theta);
  if (!model->p) sv_Stop(stderr, kModelOutOfMemory);

  // Needs model->sv in place, and must follow the flag assignments above because it raises
  // ValidTransitionMatrix to 1.
  SetTransitionMatrixToPriorMean(model);
  return model;
}

TStateModel *CreateStateModel(TMarkovStateVariable *sv, TParameters *p) {
  if (!p) {
    kb_Error(ERR_NULL_POINTER);
    return nullptr;
  }
  ThetaRoutines *routines = CreateThetaRoutines_empty();
  if (!routines) return nullptr;
  // Slots 0 to 6 are filled from the record. Slots 7 to 11 stay null, so a model built this way
  // gets no change hooks and no whole-date likelihood routine.
  routines->pLogConditionalLikelihood = p->pLogConditionalLikelihood;
  routines->pDestructor = p->pParameterDestructor;
  routines->pDrawParameters = p->pDrawParameters;
  routines->pLogPrior = p->pLogPrior;
  routines->pNumberFreeParametersTheta = p->pNumberFreeParametersTheta;
  routines->pConvertFreeParametersToTheta = p->pConvertFreeParametersToTheta;
  routines->pConvertThetaToFreeParameters = p->pConvertThetaToFreeParameters;
  TStateModel *model = CreateStateModel_new(sv, routines, p->p);
  if (!model) {
    // The table alone is released here; p keeps its destructor, so the caller's parameters are
    // still the caller's to destroy.
    free(routines);
    return nullptr;
  }
  // The model now owns the parameters: the caller's record keeps pointing at them but no
  // longer destroys them, so that freeing both frees them once.
  p->pParameterDestructor = nullptr;
  return model;
}

TParameters *CreateParameters(double (*pLogConditionalLikelihood)(int, int, struct TStateModel_tag *),
                              void (*pParameterDestructor)(void *),
                              double (*pLogPrior)(struct TStateModel_tag *),
                              int (*pNumberFreeParametersTheta)(struct TStateModel_tag *),
                              void (*pConvertFreeParametersToTheta)(struct TStateModel_tag *, double *),
                              void (*pConvertThetaToFreeParameters)(struct TStateModel_tag *, double *),
                              void (*pDrawParameters)(struct TStateModel_tag *), void *parameters) {
  TParameters *p = static_cast<TParameters *>(malloc(sizeof(TParameters)));
  if (!p) return nullptr;
  p->pLogConditionalLikelihood = pLogConditionalLikelihood;
  p->pParameterDestructor = pParameterDestructor;
  p->pDrawParameters = pDrawParameters;
  p->pLogPrior = pLogPrior;
  p->pNumberFreeParametersTheta = pNumberFreeParametersTheta;
  p->pConvertFreeParametersToTheta = pConvertFreeParametersToTheta;
  p->pConvertThetaToFreeParameters = pConvertThetaToFreeParameters;
  p->p = parameters;
  return p;
}

void FreeParameters(TParameters *p) {
  // Once CreateStateModel has cleared the record's destructor, this releases the record and leaves
  // the parameters to the model.
  if (!p) return;
  if (p->pParameterDestructor) p->pParameterDestructor(p->p);
  free(p);
}

void FreeStateModel(TStateModel *model) {
  if (!model) return;
  if (model->routines) {
    // The destructor has to be called before the table that holds its pointer is freed.
    if (model->routines->pDestructor) model->routines->pDestructor(model->theta);
    free(model->routines);
  }
  FreeMarkovStateVariable(model->sv);
  kb_FreeArray(model->V);
  kb_FreeArray(model->Z);
  kb_FreeArray(model->states_count);
  free(model->p);  // a copy of the table: its destructor is not called
  free(model);
}

//----------------------------------------------------------------------------------------------
// Validity protocol
//----------------------------------------------------------------------------------------------

void SetTransitionMatrixToPriorMean(TStateModel *model) {
  SetTransitionMatrixToPriorMean_SV(model->sv);
  model->ValidTransitionMatrix = 1;
  model->ValidForwardRecursion = 0;
}

// Clears the cached recursion but leaves ValidTransitionMatrix alone, since that flag records
// whether the last setting of the matrices succeeded.
void TransitionMatricesChanged(TStateModel *model) { model->ValidForwardRecursion = 0; }

void ThetaChanged(TStateModel *model) {
  // Cleared before the hook runs, so a hook that asks for the likelihood does not find the old
  // recursion marked as current.
  model->ValidForwardRecursion = 0;
  if (model->routines->pThetaChanged) model->routines->pThetaChanged(model);
}

void StatesChanged(TStateModel *model) {
  // The recursion flag stays as it is: V, Z and L have the states integrated out and do not depend
  // on the current path.
  if (model->routines->pStatesChanged) model->routines->pStatesChanged(model);
}
