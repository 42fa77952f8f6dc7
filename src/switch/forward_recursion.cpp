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
// the matrix product sums it; no allocation or library call inside the recursion. Four rows
// at a time keep four independent sums in flight; each row's order of additions is that of
// the plain loop. columns lists the m columns to visit, in order.
inline void RowBlocks(double *__restrict z, const double *__restrict Q, const double *__restrict v, int n,
                      const int *__restrict columns, int m) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (int c = 0; c < m; c++) {
      int l = columns[c];
      double w = v[l];
      const double *q = Q + i + static_cast<size_t>(l) * n;
      s0 += w * q[0];
      s1 += w * q[1];
      s2 += w * q[2];
      s3 += w * q[3];
    }
    z[i] = s0;
    z[i + 1] = s1;
    z[i + 2] = s2;
    z[i + 3] = s3;
  }
  for (; i < n; i++) {
    double s = 0.0;
    for (int c = 0; c < m; c++) s += v[columns[c]] * Q[i + static_cast<size_t>(columns[c]) * n];
    z[i] = s;
  }
}

// The columns of Q visited at most: those listed on the stack.
const int kMaxColumns = 256;
// Up to this many states the plain product costs less than listing the nonzero columns.
const int kFewStates = 4;

// A column whose v[l] is zero adds v[l] Q(i, l) = +-0 to each sum when the column is finite,
// and a sum that starts at +0 is never -0, so adding a zero leaves it as it is: with every
// element of Q finite (finite_q) such columns are passed over. Models of kFewStates or fewer
// states take every column, and so does every model of more than kMaxColumns states, whose
// list would not fit on the stack.
inline void PredictedDistribution(double *z, const double *Q, const double *v, int n, bool finite_q) {
  int columns[kMaxColumns], m = 0;
  if (n <= kFewStates || n > kMaxColumns) {
    for (int i = 0; i < n; i++) {
      double s = 0.0;
      for (int l = 0; l < n; l++) s += v[l] * Q[i + static_cast<size_t>(l) * n];
      z[i] = s;
    }
    return;
  }
  for (int l = 0; l < n; l++) {  // without a branch: the pattern of zeros changes every date
    columns[m] = l;
    m += !finite_q || v[l] != 0.0;
  }
  RowBlocks(z, Q, v, n, columns, m);
}

// One step of the log-domain sum: scale + log(exp(u - scale) z + 1) when scale > u, else
// u + log(exp(scale - u) + z), with lz = log z. A call is skipped only where its result is
// known to the bit: exp(d) z < 2^-53 leaves exp(d) z + 1 at 1, whose log is +0; exp(d)
// below half an ulp of z leaves exp(d) + z at z, whose log is lz. The thresholds keep a wide
// margin (e^-40 against 2^-54) over the error of exp and log. The first needs z bounded:
// the columns of Q need not sum to 1, so z may be large, +inf or NaN (0 inf), and then
// exp(d) z is not negligible or not a number at all; z <= 2 (not 1, which a sum of
// probabilities may pass by an ulp) leaves exp(d) z <= 2 e^-40 and is false for a NaN.
inline double AddToLogSum(double scale, double u, double z, double lz) {
  if (scale > u) {
    double d = u - scale;
    if (d < -40.0 && z <= 2.0) return scale + 0.0;
    double a = ExpNonPositive(d) * z + 1.0;
    return scale + (a == 1.0 ? 0.0 : log(a));
  }
  double d = scale - u;
  if (d < lz - 40.0) return u + lz;
  double b = ExpNonPositive(d) + z;
  return u + (b == z ? lz : log(b));
}

// A state more than 800 below the running sum, whose log z is never taken: u itself stands
// in for u + log z. The sum becomes scale + 0.0, as AddToLogSum makes it (d < -40, z <= 2).
// What is left to show is that u and u + log z both give a filtered probability of exactly
// 0, that is, both end more than 745.2 below the date's final sum F, where exp rounds to 0.
// - z <= 2 bounds log z by log 2 < 0.7, so u + log z stays more than 799.3 below the sum. A
//   large z would lift the state back to a probability that does not underflow.
// - F never falls below the sum at the skip: a later state below the sum adds
//   log(exp(d) z + 1) >= 0 to it; one above sets it to u + log(exp(scale - u) + z), which is
//   >= scale in exact arithmetic, and rounding takes from that at most about an ulp of the
//   sum (exp and log are correct to within an ulp; a subnormal exp(d) is lifted by z, itself
//   at least the smallest subnormal).
// - 1e12 keeps those ulps small: below 2^40 an ulp is 2^-13, so the rounding of u - scale,
//   of u + log z, of the final difference and of the later states (about an ulp of the sum
//   each) stays far inside the margin of 800 - 0.7 - 745.2 = 54 for any number of states a
//   transition matrix in memory can have (54 / 2^-13 is about 440,000). Near 3e17 a single
//   ulp of the sum is already as wide as the margin; there the full step runs.
// Should a later state make F a NaN, both give that same NaN.
inline bool FarBelow(double u, double scale, double z) {
  return scale > u && u - scale < -800.0 && z <= 2.0 && std::fabs(scale) < 1e12;
}

}  // namespace

void ForwardRecursion(TStateModel *model) {
  const double MIN = MSV_MINUS_INFINITY;  // log of a zero probability
  TMarkovStateVariable *sv = model->sv;
  TVector *V = model->V, *Z = model->Z;
  int n = sv->nstates, T = sv->nobs;
  double (*log_conditional)(int, int, TStateModel *) = model->routines->pLogConditionalLikelihood;
  // The per-date routine stands in for slot 0 only while slot 0 is the routine it reproduces.
  void (*date_log_conditionals)(int, const double *, double *, TStateModel *) =
      model->routines->pDateLogConditionalLikelihoods;
  if (model->routines->pDateLogConditionalLikelihoodsReproduce != log_conditional) date_log_conditionals = nullptr;

  if (model->routines->pInitializeForwardRecursion) model->routines->pInitializeForwardRecursion(model);
  model->L = 0.0;
  if (sv->UseErgodic && !Ergodic(V[0], sv->Q))
    sv_Stop(stdout, "ForwardRecursion():  Ergodic distribution does not exist.\n");

  bool finite_q = AllFinite(sv->Q->M, static_cast<size_t>(n) * n) != 0;
  for (int t = 1; t <= T; t++) {
    PredictedDistribution(Z[t]->v, sv->Q->M, V[t - 1]->v, n, finite_q);
    double *z = Z[t]->v, *v = V[t]->v;
    // The date's conditional likelihoods go into v, where their states' entries are
    // overwritten below.
    if (date_log_conditionals) date_log_conditionals(t, z, v, model);

    // scale = log sum_s z_s exp(u_s), accumulated in the log domain; a state that cannot
    // be reached is never evaluated.
    double scale = MIN;
    for (int s = n - 1; s >= 0; s--) {
      if (z[s] > 0.0) {
        double u = date_log_conditionals ? v[s] : log_conditional(s, t, model);
        if (FarBelow(u, scale, z[s])) {
          scale = scale + 0.0;
          v[s] = u;
          continue;
        }
        double lz = log(z[s]);
        scale = AddToLogSum(scale, u, z[s], lz);
        v[s] = u + lz;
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
