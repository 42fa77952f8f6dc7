// Cost of the forward recursion per date over a table of log conditional likelihoods, so
// that the recursion itself (one matrix-vector product and n evaluations per date) is timed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "matrix/matrix.h"
#include "switch/state_model.h"
#include "switch/state_variable.h"

namespace {

struct Table {
  int n;
  std::vector<double> u;
};

double TableLikelihood(int s, int t, TStateModel *model) {
  Table *table = static_cast<Table *>(model->theta);
  return table->u[(t - 1) * table->n + s];
}
void NoDraw(TStateModel *) {}
double NoPrior(TStateModel *) { return 0.0; }
int NoParameters(TStateModel *) { return 0; }
void NoConversion(TStateModel *, double *) {}

TStateModel *TableModel(int n, int T, Table *table) {
  TMatrix prior = CreateMatrix(n, n);
  InitializeMatrix(prior, 1.0);
  TMarkovStateVariable *sv = CreateMarkovStateVariable_NoRestrictions(n, T, prior);
  FreeMatrix(prior);
  ThetaRoutines *routines = CreateThetaRoutines_empty();
  routines->pLogConditionalLikelihood = TableLikelihood;
  routines->pDrawParameters = NoDraw;
  routines->pLogPrior = NoPrior;
  routines->pNumberFreeParametersTheta = NoParameters;
  routines->pConvertFreeParametersToTheta = NoConversion;
  routines->pConvertThetaToFreeParameters = NoConversion;
  table->n = n;
  table->u.resize(static_cast<size_t>(n) * T);
  for (size_t k = 0; k < table->u.size(); k++) table->u[k] = -1.0 - 0.5 * std::sin(0.37 * k);
  return CreateStateModel_new(sv, routines, table);
}

void BM_ForwardRecursion(benchmark::State &state) {
  int n = static_cast<int>(state.range(0)), T = static_cast<int>(state.range(1));
  Table table;
  TStateModel *model = TableModel(n, T, &table);
  for (auto _ : state) {
    ForwardRecursion(model);
    benchmark::DoNotOptimize(model->L);
  }
  state.SetItemsProcessed(state.iterations() * T);  // dates per second
  FreeStateModel(model);
}

BENCHMARK(BM_ForwardRecursion)->Args({2, 200})->Args({4, 200})->Args({8, 200})->Args({16, 200});

// What no two-state recursion can go below while it keeps its arithmetic: each date's
// filtered probabilities wait on log z of the first state, the exp of the gap to the second,
// the log of their sum and the exp of the filtered term, and the next date's prediction waits
// on those. Here only that chain of four libm calls runs, date after date.
void BM_TwoStateCallChain(benchmark::State &state) {
  int T = static_cast<int>(state.range(0));
  for (auto _ : state) {
    double v = 0.3;
    for (int t = 0; t < T; t++) {
      double lz = std::log(0.9 * v + 0.05);
      double a = std::exp(-1.3 - lz) * 0.5 + 1.0;
      double scale = lz + std::log(a);
      v = std::exp(-0.2 - 0.01 * scale);
    }
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations() * T);  // dates per second
}

BENCHMARK(BM_TwoStateCallChain)->Arg(200);

}  // namespace
