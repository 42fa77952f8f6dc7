// Conditional log density of one observation in one Markov state, the caches that make it
// cheap (log determinants per A0 state, dot products per observation, equation and
// coefficient state), the change notifications that clear them, and the per-state sums of
// the data along a state path.
#include <cfloat>
#include <cmath>
#include <cstring>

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

// table[t][j][k] = data[t] . column for t = nobs down to 1, each product summed as Dot sums
// it; four dates at a time keep four independent sums in flight.
void DotColumn(double ***table, TVector *data, TVector column, int j, int k, int nobs) {
  const double *c = column->v;
  int n = column->n, t = nobs;
  for (; t >= 4; t -= 4) {
    const double *a0 = data[t]->v, *a1 = data[t - 1]->v, *a2 = data[t - 2]->v, *a3 = data[t - 3]->v;
    double s0 = a0[0] * c[0], s1 = a1[0] * c[0], s2 = a2[0] * c[0], s3 = a3[0] * c[0];
    for (int i = n - 1; i > 0; i--) {
      s0 += a0[i] * c[i];
      s1 += a1[i] * c[i];
      s2 += a2[i] * c[i];
      s3 += a3[i] * c[i];
    }
    table[t][j][k] = s0;
    table[t - 1][j][k] = s1;
    table[t - 2][j][k] = s2;
    table[t - 3][j][k] = s3;
  }
  for (; t >= 1; t--) table[t][j][k] = Dot(data[t], column);
}

// Bit for bit the same elements (a NaN equals itself only in the same bits).
bool SameValues(TVector x, TVector held) {
  return std::memcmp(x->v, held->v, static_cast<size_t>(x->n) * sizeof(double)) == 0;
}

void Hold(TVector held, TVector x) { std::memcpy(held->v, x->v, static_cast<size_t>(x->n) * sizeof(double)); }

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

namespace {

// The terms of the density that depend on the state alone, summed as the density sums them,
// and the precision scale of every term. The determinants are brought up to date here, where
// the density would refresh them.
void ComputeStateConstants(T_VAR_Parameters *p) {
  if (!p->valid_log_abs_det_A0) ComputeLogAbsDetA0_All(p);
  for (int s = p->nstates - 1; s >= 0; s--) {
    double L = 0.0;
    int positive = 1;
    for (int j = p->nvars - 1; j >= 0 && positive; j--) {
      double zeta = p->Zeta[j][p->var_states[j][s]];
      if (!(zeta > 0.0))
        positive = 0;
      else
        L += std::log(zeta);
    }
    p->state_zeta_positive[s] = positive;
    p->state_constant[s] = 0.5 * L + p->log_abs_det_A0->v[p->A0_states[s]];
  }
  for (int c = p->n_terms - 1; c >= 0; c--) p->term_zeta[c] = p->Zeta[p->term_equation[c]][p->term_var_state[c]];
  p->valid_state_constants = 1;
}

}  // namespace

// The arithmetic of LogConditionalProbability_VAR, with the per-state terms computed once per
// recursion, the residuals kept with the dot products, and each zeta e^2 once per date. The
// density's sum starts at 0 and adds the equations from the last down; its first addition
// gives the first term itself, since a term of a positive zeta is never -0.
void DateLogConditionalProbabilities_VAR(int t, const double *z, double *u, TStateModel *model) {
  T_VAR_Parameters *p = Theta(model);
  int nvars = p->nvars, n = p->nstates;
  if (!p->valid_dot_products || !p->kernel_tables || t < 1 || t > p->nobs) {
    for (int s = n - 1; s >= 0; s--)
      if (z[s] > 0.0) u[s] = LogConditionalProbability_VAR(s, t, model);
    return;
  }
  if (!p->valid_state_constants) {
    int reached = 0;
    for (int s = n - 1; s >= 0 && !reached; s--) reached = z[s] > 0.0;
    if (!reached) return;
    ComputeStateConstants(p);
  }

  const double *__restrict r = p->residuals + static_cast<size_t>(t - 1) * p->n_residual_columns;
  const double *__restrict zeta = p->term_zeta;
  const int *__restrict column = p->term_column;
  double *__restrict terms = p->terms;
  for (int c = p->n_terms - 1; c >= 0; c--) {
    double e = r[column[c]];
    terms[c] = zeta[c] * e * e;
  }
  const double c = p->minus_half_nvars_times_log2pi;
  const double *__restrict constant = p->state_constant;
  const int *__restrict positive = p->state_zeta_positive, *__restrict term = p->state_term;
  for (int s = n - 1; s >= 0; s--) {
    if (!(z[s] > 0.0)) continue;
    if (!positive[s]) {
      u[s] = -DBL_MAX;
      continue;
    }
    const int *at = term + static_cast<size_t>(s) * nvars;
    double Q = terms[at[nvars - 1]];
    for (int j = nvars - 2; j >= 0; j--) Q += terms[at[j]];
    u[s] = (c - 0.5 * Q) + constant[s];
  }
}

void StatesChanged_VAR(TStateModel *model) { Theta(model)->valid_state_dependent_fields = 0; }

void ThetaChanged_VAR(TStateModel *model) {
  T_VAR_Parameters *p = Theta(model);
  p->valid_dot_products = 0;
  p->valid_log_abs_det_A0 = 0;
  p->valid_state_constants = 0;
}

// The per-state terms are recomputed in every recursion: a draw may change zeta or a
// determinant without a change notification, and the density reads both as they stand.
void InitializeForwardRecursion_VAR(TStateModel *model) {
  T_VAR_Parameters *p = Theta(model);
  if (!p->valid_dot_products) ComputeDotProducts_All(p);
  p->valid_state_constants = 0;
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

// Only the columns whose values differ from those the tables were last computed from are
// recomputed: a numerical-gradient step moves one column of one coefficient state. Equal
// bits give equal products, so the tables are those of a full refill.
void ComputeDotProducts_All(T_VAR_Parameters *p) {
  int held = p->dot_product_columns_held, columns = p->n_residual_columns;
  for (int j = p->nvars - 1, last = columns - 1; j >= 0; j--)
    for (int k = p->n_coef_states[j] - 1; k >= 0; k--, last--) {
      bool a0 = !held || !SameValues(p->A0[j][k], p->A0_dot_product_columns[j][k]);
      bool aplus = !held || !SameValues(p->Aplus[j][k], p->Aplus_dot_product_columns[j][k]);
      if (a0) {
        DotColumn(p->A0_dot_products, p->Y, p->A0[j][k], j, k, p->nobs);
        Hold(p->A0_dot_product_columns[j][k], p->A0[j][k]);
      }
      if (aplus) {
        DotColumn(p->Aplus_dot_products, p->X, p->Aplus[j][k], j, k, p->nobs);
        Hold(p->Aplus_dot_product_columns[j][k], p->Aplus[j][k]);
      }
      if ((a0 || aplus) && p->kernel_tables)
        for (int t = p->nobs; t >= 1; t--)
          p->residuals[static_cast<size_t>(t - 1) * columns + last] =
              p->A0_dot_products[t][j][k] - p->Aplus_dot_products[t][j][k];
    }
  p->dot_product_columns_held = 1;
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
