// Conditional log density of one observation in one Markov state, the caches that make it
// cheap (log determinants per A0 state, dot products per observation, equation and
// coefficient state), the change notifications that clear them, and the per-state sums of
// the data along a state path.
#include <cfloat>
#include <cmath>

#include "arrays/array.h"
#include "error/error.h"
#include "matrix/decompositions.h"
#include "matrix/matrix.h"
#include "var/var_parameters.h"
#include "var/var_tables.h"

using var_tables::LoadA0Columns;

namespace {

T_VAR_Parameters *Theta(TStateModel *model) { return static_cast<T_VAR_Parameters *>(model->theta); }

// x . y summed as DotProduct sums it (element 0, then from the last down to element 1),
// without its argument checks: the cache loop below runs over vectors sized at creation.
double Dot(TVector x, TVector y) {
  const double *a = x->v, *b = y->v;
  double s = a[0] * b[0];
  for (int i = x->n - 1; i > 0; i--) s += a[i] * b[i];
  return s;
}

}  // namespace

// -(nvars/2) ln 2pi + ln|det A0(s)| + 1/2 sum_j ln zeta_j(s)
//   - 1/2 sum_j zeta_j(s) (y_t' a0_j(s) - x_t' a+_j(s))^2
double LogConditionalProbability_VAR(int s, int t, TStateModel *model) {
  T_VAR_Parameters *p = Theta(model);
  if (s < 0 || s >= p->nstates || t < 1 || t > p->nobs) {
    kb_Error(ERR_ARGUMENT);
    return -DBL_MAX;
  }
  if (!p->valid_log_abs_det_A0) ComputeLogAbsDetA0_All(p);
  double L = 0.0, Q = 0.0;
  for (int j = p->nvars - 1; j >= 0; j--) {
    int k = p->coef_states[j][s];
    double zeta = p->Zeta[j][p->var_states[j][s]];
    double x, y;
    if (p->valid_dot_products) {
      x = p->A0_dot_products[t][j][k];
      y = p->Aplus_dot_products[t][j][k];
    } else {
      x = DotProduct(p->Y[t], p->A0[j][k]);
      y = DotProduct(p->X[t], p->Aplus[j][k]);
    }
    if (!(zeta > 0.0)) return -DBL_MAX;
    L += std::log(zeta);
    double e = x - y;
    Q += zeta * e * e;
  }
  return (p->minus_half_nvars_times_log2pi - 0.5 * Q) + (0.5 * L + p->log_abs_det_A0->v[p->A0_states[s]]);
}

void StatesChanged_VAR(TStateModel *model) { Theta(model)->valid_state_dependent_fields = 0; }

void ThetaChanged_VAR(TStateModel *model) {
  T_VAR_Parameters *p = Theta(model);
  p->valid_dot_products = 0;
  p->valid_log_abs_det_A0 = 0;
}

void InitializeForwardRecursion_VAR(TStateModel *model) {
  T_VAR_Parameters *p = Theta(model);
  if (!p->valid_dot_products) ComputeDotProducts_All(p);
}

void ComputeLogAbsDetA0_All(T_VAR_Parameters *p) {
  TMatrix A0 = CreateMatrix(p->nvars, p->nvars);
  for (int a = p->n_A0_states - 1; a >= 0; a--) {
    LoadA0Columns(A0, a, a == p->n_A0_states - 1 ? -1 : a + 1, p);
    p->log_abs_det_A0->v[a] = LogAbsDeterminant_LU(A0);
  }
  FreeMatrix(A0);
  p->valid_log_abs_det_A0 = 1;
}

void ComputeLogAbsDetA0(int j, int k, T_VAR_Parameters *p) {
  if (j < 0 || j >= p->nvars || k < 0 || k >= p->n_coef_states[j]) {
    kb_Error(ERR_ARGUMENT);
    return;
  }
  TMatrix A0 = CreateMatrix(p->nvars, p->nvars);
  for (int a = p->n_A0_states - 1; a >= 0; a--)
    if (p->A0_column_states[j][a] == k) {
      LoadA0Columns(A0, a, -1, p);
      p->log_abs_det_A0->v[a] = LogAbsDeterminant_LU(A0);
    }
  FreeMatrix(A0);
}

void ComputeDotProducts_All(T_VAR_Parameters *p) {
  for (int t = p->nobs; t >= 1; t--)
    for (int j = p->nvars - 1; j >= 0; j--)
      for (int k = p->n_coef_states[j] - 1; k >= 0; k--) {
        p->A0_dot_products[t][j][k] = Dot(p->Y[t], p->A0[j][k]);
        p->Aplus_dot_products[t][j][k] = Dot(p->X[t], p->Aplus[j][k]);
      }
  p->valid_dot_products = 1;
}

void UpdateStateDependentFields(T_VAR_Parameters *p, int *S) {
  if (!S) {
    kb_Error(ERR_NULL_POINTER);
    return;
  }
  if (kb_DimA(S) != p->nobs + 1) {
    kb_Error(ERR_NOT_CONFORMABLE);
    return;
  }
  for (int t = p->nobs; t >= 0; t--)
    if (S[t] < 0 || S[t] >= p->nstates) {
      kb_Error(ERR_ARGUMENT);
      return;
    }
  for (int s = p->nstates - 1; s >= 0; s--) p->T[s] = 0;
  if (p->valid_state_dependent_fields_previous) {
    for (int t = p->nobs; t >= 1; t--) {
      int old = p->S[t], now = S[t];
      if (old != now) {
        SubtractMM(p->YY[old], p->YY[old], p->yy[t]);
        SubtractMM(p->XY[old], p->XY[old], p->xy[t]);
        SubtractMM(p->XX[old], p->XX[old], p->xx[t]);
        AddMM(p->YY[now], p->YY[now], p->yy[t]);
        AddMM(p->XY[now], p->XY[now], p->xy[t]);
        AddMM(p->XX[now], p->XX[now], p->xx[t]);
      }
      p->T[now]++;
    }
  } else {
    for (int s = p->nstates - 1; s >= 0; s--) {
      InitializeMatrix(p->YY[s], 0.0);
      InitializeMatrix(p->XY[s], 0.0);
      InitializeMatrix(p->XX[s], 0.0);
    }
    for (int t = p->nobs; t >= 1; t--) {
      AddMM(p->YY[S[t]], p->YY[S[t]], p->yy[t]);
      AddMM(p->XY[S[t]], p->XY[S[t]], p->xy[t]);
      AddMM(p->XX[S[t]], p->XX[S[t]], p->xx[t]);
      p->T[S[t]]++;
    }
    p->valid_state_dependent_fields_previous = 1;
  }
  for (int t = p->nobs; t >= 0; t--) p->S[t] = S[t];
  p->valid_state_dependent_fields = 1;
}
