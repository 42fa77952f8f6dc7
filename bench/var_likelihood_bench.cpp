// Cost of the VAR's conditional log density, with the dot-product cache current and stale,
// and of one likelihood evaluation after a parameter change (cache refill + recursion).
#include <benchmark/benchmark.h>

#include <vector>

#include "arrays/array.h"
#include "matrix/matrix.h"
#include "switch/state_model.h"
#include "switch/state_variable.h"
#include "var/var_parameters.h"

namespace {

const int kVars = 3, kLags = 2, kStates = 4, kObs = 200;

double Uniform(unsigned &state) {
  state = state * 1664525u + 1013904223u;
  return (state >> 8) / 16777216.0 - 0.5;
}

// Three variables, two lags and a constant; equation 0 switches its coefficients with the
// first bit of the state, every equation its variance with the second.
TStateModel *BenchModel() {
  int npre = kVars * kLags + 1;
  unsigned seed = 7;
  TMatrix *U = static_cast<TMatrix *>(kb_CreateArray(&kb_MatrixSpecs, kVars));
  TMatrix *V = static_cast<TMatrix *>(kb_CreateArray(&kb_MatrixSpecs, kVars));
  TMatrix *W = static_cast<TMatrix *>(kb_CreateArray(&kb_MatrixSpecs, kVars));
  for (int j = 0; j < kVars; j++) {
    U[j] = IdentityMatrix(nullptr, kVars);
    V[j] = IdentityMatrix(nullptr, npre);
  }
  int **coef = static_cast<int **>(kb_CreateMultidimensionalArrayList_int(2, kVars, kStates));
  int **var = static_cast<int **>(kb_CreateMultidimensionalArrayList_int(2, kVars, kStates));
  for (int j = 0; j < kVars; j++)
    for (int s = 0; s < kStates; s++) {
      coef[j][s] = j == 0 ? s % 2 : 0;
      var[j][s] = s / 2;
    }
  TMatrix Y = CreateMatrix(kObs, kVars), X = CreateMatrix(kObs, npre);
  for (int i = 0; i < kObs * kVars; i++) Y->M[i] = Uniform(seed);
  for (int i = 0; i < kObs * npre; i++) X->M[i] = Uniform(seed);
  T_VAR_Parameters *p = CreateTheta_VAR(0, kVars, kLags, 1, kStates, kObs, coef, var, U, V, W, Y, X);
  TMatrix prior = InitializeMatrix(CreateMatrix(kStates, kStates), 1.0);
  TStateModel *model =
      CreateStateModel_new(CreateMarkovStateVariable_NoRestrictions(kStates, kObs, prior), CreateRoutines_VAR(), p);
  std::vector<double> f(NumberFreeParametersVAR(model));
  for (double &x : f) x = Uniform(seed);
  // U = I, so b0 is the column itself: a dominant diagonal keeps A0 well away from singular.
  for (int j = 0, at = 0; j < kVars; j++)
    for (int k = 0; k < p->n_coef_states[j]; k++, at += kVars) f[at + j] += 2.0;
  for (size_t i = ZetaIndex(p); i < f.size(); i++) f[i] = 1.0 + f[i];
  FreeParametersToVAR(model, f.data());
  FreeMatrix(prior);
  FreeMatrix(X);
  FreeMatrix(Y);
  kb_FreeArray(coef);
  kb_FreeArray(var);
  kb_FreeArray(U);
  kb_FreeArray(V);
  kb_FreeArray(W);
  return model;
}

double SumAll(TStateModel *model) {
  double sum = 0.0;
  for (int t = kObs; t >= 1; t--)
    for (int s = kStates - 1; s >= 0; s--) sum += LogConditionalProbability_VAR(s, t, model);
  return sum;
}

void BM_ConditionalDensityCacheCurrent(benchmark::State &state) {
  TStateModel *model = BenchModel();
  InitializeForwardRecursion_VAR(model);
  for (auto _ : state) benchmark::DoNotOptimize(SumAll(model));
  state.SetItemsProcessed(state.iterations() * kObs * kStates);
  FreeStateModel(model);
}
BENCHMARK(BM_ConditionalDensityCacheCurrent);

void BM_ConditionalDensityCacheStale(benchmark::State &state) {
  TStateModel *model = BenchModel();
  ThetaChanged(model);
  LogConditionalProbability_VAR(0, 1, model);  // determinants current, dot products stale
  for (auto _ : state) benchmark::DoNotOptimize(SumAll(model));
  state.SetItemsProcessed(state.iterations() * kObs * kStates);
  FreeStateModel(model);
}
BENCHMARK(BM_ConditionalDensityCacheStale);

void BM_LikelihoodAfterParameterChange(benchmark::State &state) {
  TStateModel *model = BenchModel();
  std::vector<double> f(NumberFreeParametersVAR(model));
  VARToFreeParameters(model, f.data());
  for (auto _ : state) {
    FreeParametersToVAR(model, f.data());
    benchmark::DoNotOptimize(LogLikelihood_StatesIntegratedOut(model));
  }
  FreeStateModel(model);
}
BENCHMARK(BM_LikelihoodAfterParameterChange);

}  // namespace
