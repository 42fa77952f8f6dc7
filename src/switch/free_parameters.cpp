// The map between the transition matrices and the free-parameter vector that the minimiser
// moves: every Dirichlet vector of the root's ba without its last element, end to end.
//
// Setting the transition matrices validates the whole vector before it writes anything, so
// that the Dirichlet vectors and Q never disagree after a rejected point.
#include <cmath>

#include "switch/framework_util.h"
#include "switch/state_model.h"

namespace {

const double kRoundingSlack = 1.11e-16;  // per element, for the implied last element

void RequireValidTransitionMatrix(TStateModel *model) {
  if (!model->ValidTransitionMatrix)
    sv_Stop(stderr, "ConvertQToFreeParameters():  Transition matrices not valid.\n");
}

// The implied last element 1 - sum of the free values f[0..d-2] (summed from the last), or
// false when a free value is negative or NaN or the remainder falls below -d * 1.11e-16.
bool LastElement(const double *f, int d, double *last) {
  double r = 1.0;
  for (int k = d - 2; k >= 0; k--) {
    if (!(f[k] >= 0.0)) return false;
    r = r - f[k];
  }
  if (r >= 0.0) {
    *last = r;
    return true;
  }
  *last = 0.0;
  return r >= -d * kRoundingSlack;
}

// The same for logarithms of the free values: each must be at most 0 (a NaN is refused) and
// the remainder not negative.
bool LastElementLog(const double *f, int d, double *last) {
  double r = 1.0;
  for (int k = d - 2; k >= 0; k--) {
    if (!(f[k] <= 0.0)) return false;
    r = r - exp(f[k]);
  }
  *last = r;
  return r >= 0.0;
}

// Sets every Dirichlet vector from f through `last` (LastElement or LastElementLog) and
// `value` (identity or exp), once the whole of f has been accepted. Returns false, changing
// nothing, when some vector is refused.
template <class Last, class Value>
bool SetDirichletVectors(TStateModel *model, const double *f, Last last, Value value) {
  TVector *ba = model->sv->ba;
  int m = sv_Dim(ba);
  double r;
  for (int q = 0, offset = 0; q < m; offset += ba[q]->n - 1, q++)
    if (!last(f + offset, ba[q]->n, &r)) return false;
  for (int q = 0, offset = 0; q < m; offset += ba[q]->n - 1, q++) {
    int d = ba[q]->n;
    for (int k = 0; k < d - 1; k++) ba[q]->v[k] = value(f[offset + k]);
    last(f + offset, d, &r);
    ba[q]->v[d - 1] = r;
  }
  Update_Q_from_B_SV(model->sv);
  model->ValidTransitionMatrix = 1;
  model->ValidForwardRecursion = 0;
  return true;
}

double Identity(double x) { return x; }
double Exp(double x) { return exp(x); }

}  // namespace

int NumberFreeParametersQ(TStateModel *model) {
  TVector *ba = model->sv->ba;
  int count = 0;
  for (int q = 0; q < sv_Dim(ba); q++) count += ba[q]->n - 1;
  return count;
}

void ConvertQToFreeParameters(TStateModel *model, double *f) {
  RequireValidTransitionMatrix(model);
  TVector *ba = model->sv->ba;
  for (int q = 0; q < sv_Dim(ba); q++)
    for (int k = 0; k < ba[q]->n - 1; k++) *f++ = ba[q]->v[k];
}

void ConvertQToLogFreeParameters(TStateModel *model, double *f) {
  RequireValidTransitionMatrix(model);
  TVector *ba = model->sv->ba;
  for (int q = 0; q < sv_Dim(ba); q++)
    for (int k = 0; k < ba[q]->n - 1; k++, f++) *f = ba[q]->v[k] > 0.0 ? log(ba[q]->v[k]) : MSV_MINUS_INFINITY;
}

void ConvertFreeParametersToQ(TStateModel *model, double *f) {
  if (!SetDirichletVectors(model, f, LastElement, Identity)) {
    model->ValidTransitionMatrix = 0;
    model->ValidForwardRecursion = 0;
  }
}

void ConvertLogFreeParametersToQ(TStateModel *model, double *f) {
  if (!SetDirichletVectors(model, f, LastElementLog, Exp)) model->ValidTransitionMatrix = 0;
}

void ConvertFreeParametersToTheta(TStateModel *model, double *f) {
  model->routines->pConvertFreeParametersToTheta(model, f);
  ThetaChanged(model);
}
