// Cost of the quasi-Newton minimiser around its objective: a strictly convex quadratic
// of n variables (a parameter block) minimised from 0 with a numerical gradient, the
// report and the restart file going to /dev/null and a temporary file.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "numerical/gbminwel.h"

namespace {

long evaluations = 0;
double objective_seconds = 0;

// f = 0.5 x'Ax - sum x with A tridiagonal (4 on the diagonal, 1 beside it).
double Tridiagonal(double *x, int n, double **, int *) {
  auto t0 = std::chrono::steady_clock::now();
  double f = 0;
  for (int i = 0; i < n; i++) {
    double ax = 4 * x[i] + (i > 0 ? x[i - 1] : 0) + (i + 1 < n ? x[i + 1] : 0);
    f += 0.5 * x[i] * ax - x[i];
  }
  evaluations++;
  objective_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return f;
}

void BM_GbminwelQuadratic(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  gbminwel_SetPrintFile("/tmp/gbminwel_bench.prn");
  fflush(stdout);
  const int saved = dup(STDOUT_FILENO), null_fd = open("/dev/null", O_WRONLY);
  dup2(null_fd, STDOUT_FILENO);
  evaluations = 0;
  objective_seconds = 0;
  long iterations = 0;
  for (auto _ : state) {
    std::vector<double> x(n, 0.0), H(static_cast<size_t>(n) * n, 0.0), g(n);
    for (int i = 0; i < n; i++) H[static_cast<size_t>(i) * n + i] = 5e-4;
    double fh;
    int itct, fcount, retcode;
    gbminwel(Tridiagonal, x.data(), n, H.data(), g.data(), nullptr, &fh, 1e-10, &itct, 500, &fcount, &retcode,
             nullptr, nullptr);
    iterations += itct + 1;
    benchmark::DoNotOptimize(fh);
  }
  fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(null_fd);
  remove("/tmp/gbminwel_bench.prn");
  const double runs = static_cast<double>(state.iterations());
  state.counters["iterations"] = iterations / runs;
  state.counters["evaluations"] = evaluations / runs;
  state.counters["objective_ms"] = objective_seconds * 1e3 / runs;  // the rest is the minimiser's
}

}  // namespace

BENCHMARK(BM_GbminwelQuadratic)->Arg(5)->Arg(20)->Arg(80)->Unit(benchmark::kMillisecond);
