// One evaluation of the posterior objective that the mode search minimises: the free
// parameters set into the transition matrices and the VAR, the forward recursion with its
// conditional likelihoods, and the priors. Per observation and state: the time divided by
// the counters observations * states.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "switch/objective.h"
#include "switch/state_files.h"
#include "switch/state_model.h"
#include "var/var_io.h"
#include "var/var_io_matlab.h"

namespace {

struct Case {
  const char *name;
  const char *path;  // relative to the source tree, or to the build tree when not there
  const char *header;
  const char *states;  // with a flat state file, path is a prepared file and the model is
                       // built from both as regimeseed builds it
};

// The source tree's file, else the build tree's (examples/run_example.sh writes the worked
// example's initialisation file into example-run/ of the build directory).
std::string Locate(const char *path) {
  std::string in_source = std::string(MSV_SOURCE_DIR) + path;
  if (FILE *f = std::fopen(in_source.c_str(), "r")) {
    std::fclose(f);
    return in_source;
  }
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return in_source;
  exe[n] = '\0';
  std::string bin(exe);
  std::string build = bin.substr(0, bin.rfind('/'));  // .../build/bin
  build = build.substr(0, build.rfind('/'));
  std::string name = std::string(path).substr(std::string(path).rfind('/'));
  return build + "/example-run" + name;
}

bool Readable(const std::string &path) {
  FILE *f = std::fopen(path.c_str(), "r");
  if (f) std::fclose(f);
  return f != nullptr;
}

const Case kCases[] = {
    // The worked example: three variables, two lags, two states switching the shock
    // variances; its initialisation file is written by examples/run_example.sh.
    {"worked_example", "/examples/init_us_macro.dat", "Initial: ", nullptr},
    // Four states from two chains (coefficients and variances), six variables, two lags.
    {"four_states_six_variables", "/bench/data/switch4_6var.dat", "Initial: ", nullptr},
    // Four variables, four lags, three chains of 2, 2 and 3 states (12 states): the
    // coefficients of two pairs of equations and the variances driven by different chains.
    {"twelve_states_four_variables", "/bench/data/us_macro4_prepared.txt", nullptr, "/bench/data/us_macro4_states.txt"},
};

// The case's model at its starting point, with the objective bound to x; null (and the
// benchmark skipped) when a file is missing.
TStateModel *StartingModel(benchmark::State &state, const Case &c, std::vector<double> &x) {
  std::string path = Locate(c.path), states = c.states ? Locate(c.states) : "";
  for (const std::string &file : {path, states})
    if (!file.empty() && !Readable(file)) {
      state.SkipWithError(("missing " + file).c_str());
      return nullptr;
    }
  TStateModel *model;
  if (c.states) {
    model = Combine_matlab_standard(path.c_str(), states.c_str());
    ReadConstantParameters(path.c_str(), model);
  } else {
    model = Read_VAR_Specification(nullptr, path.c_str());
    ReadTransitionMatrices(nullptr, path.c_str(), c.header, model);
    Read_VAR_Parameters(nullptr, path.c_str(), c.header, model);
  }
  int size_var = model->routines->pNumberFreeParametersTheta(model);
  int size_q = NumberFreeParametersQ(model);
  x.assign(static_cast<size_t>(size_var + size_q) + 1, 0.0);
  ConvertQToFreeParameters(model, x.data() + size_var);
  model->routines->pConvertThetaToFreeParameters(model, x.data());
  SetupObjectiveFunction(model, x.data(), x.data() + size_var, x.data());
  state.counters["states"] = model->sv->nstates;
  state.counters["observations"] = model->sv->nobs;
  state.counters["free_parameters"] = size_var + size_q;
  return model;
}

// The same point again and again: after the first evaluation nothing the dot-product cache
// holds has changed.
void PosteriorObjective(benchmark::State &state, const Case &c) {
  std::vector<double> x;
  TStateModel *model = StartingModel(state, c, x);
  if (!model) return;
  int n = static_cast<int>(x.size()) - 1;
  for (auto _ : state) benchmark::DoNotOptimize(PosteriorObjectiveFunction(x.data(), n));
  FreeStateModel(model);
}

// What the search's numerical gradient evaluates: the starting point with one free parameter
// moved, a different one each time, so that one column of one coefficient state (or a
// precision scale, or a transition probability) changes between evaluations.
void PosteriorObjectiveGradientStep(benchmark::State &state, const Case &c) {
  std::vector<double> x;
  TStateModel *model = StartingModel(state, c, x);
  if (!model) return;
  int n = static_cast<int>(x.size()) - 1, i = 0;
  std::vector<double> y(x);
  for (auto _ : state) {
    y[i] = x[i];
    i = (i + 1) % n;
    y[i] = x[i] + 1e-5 * (x[i] == 0.0 ? 1.0 : x[i]);
    benchmark::DoNotOptimize(PosteriorObjectiveFunction(y.data(), n));
  }
  FreeStateModel(model);
}

}  // namespace

BENCHMARK_CAPTURE(PosteriorObjective, worked_example, kCases[0])->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PosteriorObjective, four_states_six_variables, kCases[1])->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PosteriorObjective, twelve_states_four_variables, kCases[2])->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PosteriorObjectiveGradientStep, worked_example, kCases[0])->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PosteriorObjectiveGradientStep, four_states_six_variables, kCases[1])->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PosteriorObjectiveGradientStep, twelve_states_four_variables, kCases[2])
    ->Unit(benchmark::kMicrosecond);
