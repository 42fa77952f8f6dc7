// Objective functions over one block of a state model's free parameters.
#include "switch/objective.h"

#include <cstdlib>
#include <cstring>

#include "error/error.h"
#include "switch/dirichlet.h"
#include "switch/framework_util.h"

namespace {

// The binding: one model and one free-parameter vector at a time.
double *buffer = nullptr;  // a vector this module owns (SetupObjectiveFunction_new), or null
TStateModel *Model = nullptr;
double *FreeParameters_Q = nullptr;
int NumberFreeParameters_Q = 0;
double *FreeParameters_Theta = nullptr;
int NumberFreeParameters_Theta = 0;
double *ModifiedFreeParameters = nullptr;

void ReleaseBuffer() {
  free(buffer);
  buffer = nullptr;
}

void Bind(TStateModel *model) {
  Model = model;
  NumberFreeParameters_Q = NumberFreeParametersQ(model);
  NumberFreeParameters_Theta = model->routines->pNumberFreeParametersTheta(model);
}

// Moves the minimiser's block into the bound vector and sets the model from the vector;
// the transition matrices plainly (log_q false) or from logarithms. A count below 1 moves
// nothing.
void SetModel(double *x, int n, bool log_q) {
  if (x != ModifiedFreeParameters && n > 0) memmove(ModifiedFreeParameters, x, static_cast<size_t>(n) * sizeof(double));
  if (log_q)
    ConvertLogFreeParametersToQ(Model, FreeParameters_Q);
  else
    ConvertFreeParametersToQ(Model, FreeParameters_Q);
  ConvertFreeParametersToTheta(Model, FreeParameters_Theta);
}

// Minus the log likelihood; the largest double where the transition matrices are invalid.
double NegativeLogLikelihood() {
  if (!Model->ValidTransitionMatrix) return MSV_PLUS_INFINITY;
  return -LogLikelihood_StatesIntegratedOut(Model);
}

}  // namespace

void SetupObjectiveFunction(TStateModel *model, double *Modified, double *FreeQ, double *FreeTheta) {
  ReleaseBuffer();
  Bind(model);
  FreeParameters_Q = FreeQ;
  FreeParameters_Theta = FreeTheta;
  ModifiedFreeParameters = Modified;
}

void SetupObjectiveFunction_new(TStateModel *model, int FreeTheta_Idx, int FreeQ_Idx, int Modified_Idx) {
  ReleaseBuffer();
  Bind(model);
  long long total = static_cast<long long>(NumberFreeParameters_Q) + NumberFreeParameters_Theta;
  // Each part must lie inside the vector; the ends are formed in 64 bits, as an offset near
  // INT_MAX plus a count would wrap in int and pass.
  if (FreeTheta_Idx < 0 || FreeQ_Idx < 0 || Modified_Idx < 0 ||
      static_cast<long long>(FreeTheta_Idx) + NumberFreeParameters_Theta > total ||
      static_cast<long long>(FreeQ_Idx) + NumberFreeParameters_Q > total || Modified_Idx > total) {
    Model = nullptr;
    kb_Error(ERR_ARGUMENT);
    return;
  }
  if (!(buffer = static_cast<double *>(calloc(total > 0 ? total : 1, sizeof(double))))) {
    Model = nullptr;
    kb_Error(ERR_OUT_OF_MEMORY);
    return;
  }
  FreeParameters_Q = buffer + FreeQ_Idx;
  FreeParameters_Theta = buffer + FreeTheta_Idx;
  ModifiedFreeParameters = buffer + Modified_Idx;
}

double PosteriorObjectiveFunction(double *x, int n) {
  SetModel(x, n, false);
  if (!Model->ValidTransitionMatrix) return MSV_PLUS_INFINITY;
  double L = LogLikelihood_StatesIntegratedOut(Model);
  double P = Model->routines->pLogPrior(Model);
  double D = LogPrior_SV(Model->sv);
  return -((L + P) + D);
}

double MLEObjectiveFunction(double *x, int n) {
  SetModel(x, n, false);
  return NegativeLogLikelihood();
}

double MLEObjectiveFunction_LogQ(double *x, int n) {
  SetModel(x, n, true);
  return NegativeLogLikelihood();
}

double PosteriorObjectiveFunction_gbminwel(double *x, int n, double **, int *) {
  return PosteriorObjectiveFunction(x, n);
}

double MLEObjectiveFunction_gbminwel(double *x, int n, double **, int *) { return MLEObjectiveFunction(x, n); }

double MLEObjectiveFunction_LogQ_gbminwel(double *x, int n, double **, int *) {
  return MLEObjectiveFunction_LogQ(x, n);
}
