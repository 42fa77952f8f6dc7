// One evaluation of the posterior objective that the mode search minimises: the free
// parameters set into the transition matrices and the VAR, the forward recursion with its
// conditional likelihoods, and the priors.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "switch/objective.h"
#include "switch/state_files.h"
#include "switch/state_model.h"
#include "var/var_io.h"

namespace {

struct Case {
  const char *name;
  const char *path;  // relative to the source tree, or to the build tree when not there
  const char *header;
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

const Case kCases[] = {
    // The worked example: three variables, two lags, two states switching the shock
    // variances; its initialisation file is written by examples/run_example.sh.
    {"worked_example", "/examples/init_us_macro.dat", "Initial: "},
    // Four states from two chains (coefficients and variances), six variables, two lags.
    {"four_states_six_variables", "/bench/data/switch4_6var.dat", "Initial: "},
};

void PosteriorObjective(benchmark::State &state, const Case &c) {
  std::string path = Locate(c.path);
  if (FILE *f = std::fopen(path.c_str(), "r")) {
    std::fclose(f);
  } else {
    state.SkipWithError(("missing " + path).c_str());
    return;
  }
  TStateModel *model = Read_VAR_Specification(nullptr, path.c_str());
  ReadTransitionMatrices(nullptr, path.c_str(), c.header, model);
  Read_VAR_Parameters(nullptr, path.c_str(), c.header, model);

  int size_var = model->routines->pNumberFreeParametersTheta(model);
  int size_q = NumberFreeParametersQ(model);
  std::vector<double> x(static_cast<size_t>(size_var + size_q) + 1);
  ConvertQToFreeParameters(model, x.data() + size_var);
  model->routines->pConvertThetaToFreeParameters(model, x.data());
  SetupObjectiveFunction(model, x.data(), x.data() + size_var, x.data());

  for (auto _ : state) benchmark::DoNotOptimize(PosteriorObjectiveFunction(x.data(), size_var + size_q));
  state.counters["states"] = model->sv->nstates;
  state.counters["observations"] = model->sv->nobs;
  state.counters["free_parameters"] = size_var + size_q;
  FreeStateModel(model);
}

}  // namespace

BENCHMARK_CAPTURE(PosteriorObjective, worked_example, kCases[0])->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PosteriorObjective, four_states_six_variables, kCases[1])->Unit(benchmark::kMicrosecond);
