// regimefit: the posterior mode or the maximum-likelihood estimate of a Markov-switching
// structural VAR, searched block by block from an initialisation file or earlier output.
#include <cstdio>
#include <ctime>

#include "matrix/blas_threads.h"
#include "matrix/random.h"
#include "programs/estimate.h"

int main(int nargs, char **args) {
  kb_LimitBlasThreads();
  kb_initialize_generator(0);
  std::printf("Reading data...\n");
  TEstimateInfo *estimate = GetEstimateInfoFromCommandLine(nargs, args);
  TStateModel *model = estimate != nullptr ? GetModelFromCommandLine(nargs, args, estimate) : nullptr;
  if (model == nullptr) {
    FreeEstimateInfo(estimate);
    return 1;
  }

  // A file the run cannot replace is refused now, not after a search that may take hours.
  RequireReplaceableTargets(estimate);
  std::printf("Beginning estimation...\n");
  time_t begin_time = std::time(nullptr);
  FindMode_VAR_gbminwel(model, estimate);
  time_t end_time = std::time(nullptr);

  RequireEvaluable(model, "final point", estimate->type);
  WriteFinalOutputFile(model, estimate, begin_time, end_time);
  FreeStateModel(model);
  FreeEstimateInfo(estimate);
  return 0;
}
