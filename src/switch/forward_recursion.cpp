// The forward recursion that integrates the hidden states out of the likelihood, its readers,
// and the ergodic distribution it may start from.
#include <cmath>

#include "error/error.h"
#include "matrix/decompositions.h"
#include "matrix/matrix.h"
#include "switch/framework_util.h"
#include "switch/state_model.h"

namespace {

// exp(x) for x <= 0. Below -746 the result rounds to 0 anyway; returning it directly keeps
// the recursion off the library's slow underflow path for states that are far out of reach.
inline double ExpNonPositive(double x) { return x < -746.0 ? 0.0 : exp(x); }

// z = Q v for the column-major n x n Q, each element summed over the columns in order as
// the matrix product sums it; no allocation or library call inside the recursion.
inline void PredictedDistribution(double *z, const double *Q, const double *v, int n) {
  for (int i = 0; i < n; i++) {
    double s = 0.0;
    for (int l = 0; l < n; l++) s += v[l] * Q[i + static_cast<size_t>(l) * n];
    z[i] = s;
  }
}

}  // namespace

void ForwardRecursion(TStateModel *model) {
  const double MIN = MSV_MINUS_INFINITY;  // log of a zero probability
  TMarkovStateVariable *sv = model->sv;
  TVector *V = model->V, *Z = model->Z;
  int n = sv->nstates, T = sv->nobs;
  double (*log_conditional)(int, int, TStateModel *) = model->routines->pLogConditionalLikelihood;

  if (model->routines->pInitializeForwardRecursion) model->routines->pInitializeForwardRecursion(model);
  model->L = 0.0;
  if (sv->UseErgodic && !Ergodic(V[0], sv->Q))
    sv_Stop(stdout, "ForwardRecursion():  Ergodic distribution does not exist.\n");

  for (int t = 1; t <= T; t++) {
    PredictedDistribution(Z[t]->v, sv->Q->M, V[t - 1]->v, n);
    double *z = Z[t]->v, *v = V[t]->v;

    // scale = log sum_s z_s exp(u_s), accumulated in the log domain; a state that cannot
    // be reached is never evaluated.
    double scale = MIN;
    for (int s = n - 1; s >= 0; s--) {
      if (z[s] > 0.0) {
        double u = log_conditional(s, t, model);
        scale = scale > u ? scale + log(ExpNonPositive(u - scale) * z[s] + 1.0)
                          : u + log(ExpNonPositive(scale - u) + z[s]);
        v[s] = u + log(z[s]);
      } else {
        v[s] = MIN;
      }
    }
    model->L += scale;

    for (int s = n - 1; s >= 0; s--) v[s] = (v[s] == MIN || std::isnan(v[s])) ? 0.0 : ExpNonPositive(v[s] - scale);
  }
  model->ValidForwardRecursion = 1;
}

double LogLikelihood_StatesIntegratedOut(TStateModel *model) {
  if (!model->ValidTransitionMatrix) return MSV_MINUS_INFINITY;
  if (!model->ValidForwardRecursion) ForwardRecursion(model);
  return model->L;
}

namespace {

// The filtered (V) or predicted (Z) probability of state s at date t; -1 when the transition
// matrices are invalid or (s, t) lies outside the table.
double ProbabilityState(int s, int t, TStateModel *model, bool predicted) {
  if (!model->ValidTransitionMatrix) return -1.0;
  if (s < 0 || s >= model->sv->nstates || t < 0 || t > model->sv->nobs) {
    kb_Error(ERR_ARGUMENT);
    return -1.0;
  }
  if (!model->ValidForwardRecursion) ForwardRecursion(model);
  return (predicted ? model->Z : model->V)[t]->v[s];
}

}  // namespace

double ProbabilityStateConditionalCurrent(int s, int t, TStateModel *model) {
  return ProbabilityState(s, t, model, false);
}

double ProbabilityStateConditionalPrevious(int s, int t, TStateModel *model) {
  return ProbabilityState(s, t, model, true);
}

double LogLikelihood(TStateModel *model) {
  double log_likelihood = 0.0;
  for (int t = model->sv->nobs; t >= 1; t--)
    log_likelihood += model->routines->pLogConditionalLikelihood(model->sv->S[t], t, model);
  return log_likelihood;
}

TVector Ergodic(TVector v, TMatrix P) {
  if (!P) {
    kb_Error(ERR_NULL_POINTER);
    return nullptr;
  }
  int n = P->nrows;
  if (P->ncols != n || (v && v->n != n)) {
    kb_Error(ERR_NOT_CONFORMABLE);
    return nullptr;
  }

  // Solve (P - I) v = 0 through U v = 0, with v[j] = 1 at the first (near) zero pivot of U.
  TMatrix U = EquateMatrix(nullptr, P);
  TPermutation perm = U ? CreatePermutation(n) : nullptr;
  int j = -1;
  if (perm) {
    for (int i = 0; i < n; i++) U->M[i + i * n] -= 1.0;
    if (LU(perm, U, U))
      for (int i = 0; i < n && j < 0; i++)
        if (fabs(U->M[i + i * n]) < MSV_ERGODIC_TOLERANCE) j = i;
  }
  TVector result = j < 0 ? nullptr : (v ? v : CreateVector(n));
  if (result) {
    double *x = result->v;
    x[j] = 1.0;
    for (int k = j + 1; k < n; k++) x[k] = 0.0;
    for (int i = j - 1; i >= 0; i--) {
      double sum = 0.0;
      for (int l = i + 1; l < j; l++) sum += U->M[i + l * n] * x[l];
      x[i] = (-U->M[i + j * n] - sum) / U->M[i + i * n];
    }
    double total = 1.0;
    for (int i = 0; i < j; i++) {
      if (!(x[i] >= 0.0)) x[i] = 0.0;
      total += x[i];
    }
    for (int i = 0; i <= j; i++) x[i] /= total;
  }
  FreePermutation(perm);
  FreeMatrix(U);
  return result;
}
