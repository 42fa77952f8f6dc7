// Block-wise search for the posterior mode (or the maximum likelihood): passes of block
// iterations over the VAR and the transition-matrix parameters with a tightening criterion,
// each pass closed by one more minimisation over the VAR parameters, every step recorded in
// the intermediate file under consecutive numbers.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ascii/ascii.h"
#include "ascii/files.h"
#include "error/allocate.h"
#include "error/messages.h"
#include "matrix/matrix.h"
#include "numerical/containers.h"
#include "numerical/gbminwel.h"
#include "programs/estimate.h"
#include "switch/objective.h"
#include "switch/state_files.h"
#include "var/var_io.h"

const char *const kIterationMarkerFormat = "//=== Iteration %d ===//";
const char *const kIterationHeaderFormat = "Iteration %d: ";
const char *const kInitialHeader = "Initial: ";

namespace {

// Shown on a return-code line when the minimiser has not reported one yet (it leaves the
// code untouched when it rejects its starting point).
const int kNoReturnCode = -1;
const double kInitialInverseHessianScale = 0.0005;

// The passes run, and the minimiser with its restart file, unless the criterion starts below
// its end.
bool Minimises(const TEstimateInfo *estimate) { return !(estimate->criterion_start < estimate->criterion_end); }

struct SearchValues {
  double L, P, posterior;
};

SearchValues Evaluate(TStateModel *model) {
  return {EstimateLogLikelihood(model), EstimateLogPrior(model), EstimateLogPosterior(model)};
}

double Objective(const SearchValues &v, const TEstimateInfo *estimate) {
  return estimate->type == ESTIMATE_MLE ? v.L : v.posterior;
}

// nit times the growth factor, truncated toward zero, kept inside int.
int GrowIterationLimit(int nit, double factor) {
  double v = static_cast<double>(nit) * factor;
  if (!(v < static_cast<double>(INT_MAX))) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

std::string IterationHeader(int k) { return msv_messages::Format(kIterationHeaderFormat, k); }

class Search {
 public:
  Search(TStateModel *model, TEstimateInfo *estimate) : model_(model), estimate_(estimate) {}

  void Run();

 private:
  void OpenIntermediateFile();
  // Every part of a record is flushed as it is written, so that a run stopped from outside
  // leaves its completed records readable; one that cannot be written ends the run.
  void Flush();
  void WriteSections(const char *header);
  void WriteRecordHead(int k, double crit, int nit);
  void WriteValues(const char *format_l, const char *format_p, const char *format_post, int block);
  // Minimises over n parameters at position p of x_ and sets the model from the whole x_.
  void Minimise(int p, int n, double crit, int nit);

  TStateModel *model_;
  TEstimateInfo *estimate_;
  kb_ReplacementFile file_;
  FILE *f_ = nullptr;
  std::vector<double> x_;
  int size_var_ = 0, size_q_ = 0;
  int retcode_ = kNoReturnCode;
};

void Search::OpenIntermediateFile() {
  const char *name = estimate_->intermediate_output_filename;
  // The initial record goes to a temporary that replaces the file once it is written, so that
  // the file read at a restart stays whole until its replacement holds the initial record.
  f_ = file_.Open(name);
  if (f_ == nullptr) kb_StopUnableToOpen(name);
}

void Search::Flush() {
  if (!file_.Flush()) file_.Stop();
}

void Search::WriteSections(const char *header) {
  WriteTransitionMatrices(f_, estimate_->intermediate_output_filename, header, model_);
  Write_VAR_Parameters(f_, estimate_->intermediate_output_filename, header, model_);
  Flush();
}

void Search::WriteRecordHead(int k, double crit, int nit) {
  SearchValues v = Evaluate(model_);
  std::fprintf(f_, "\n\n//=== Iteration %d ===//\n", k);
  std::fprintf(f_, "Criterion/Max Iteration:  %le  %d\n", crit, nit);
  std::fprintf(f_, "Previous likelihood value:  %22.14le\n", v.L);
  std::fprintf(f_, "Previous prior value:  %22.14le\n", v.P);
  std::fprintf(f_, "Previous posterior value:  %22.14le\n\n", v.posterior);
  Flush();
}

void Search::WriteValues(const char *format_l, const char *format_p, const char *format_post, int block) {
  SearchValues v = Evaluate(model_);
  if (block >= 0) {
    std::fprintf(f_, format_l, block, v.L);
    std::fprintf(f_, format_p, block, v.P);
    std::fprintf(f_, format_post, block, v.posterior);
  } else {
    std::fprintf(f_, format_l, v.L);
    std::fprintf(f_, format_p, v.P);
    std::fprintf(f_, format_post, v.posterior);
  }
  std::fprintf(f_, "Gbminwel return code: %d\n\n", retcode_);
  Flush();
}

void Search::Minimise(int p, int n, double crit, int nit) {
  TVector g = CreateVector(n);
  TMatrix H = CreateMatrix(n, n);
  if (g == nullptr || H == nullptr) {
    FreeVector(g);
    FreeMatrix(H);
    return;
  }
  IdentityMatrix(H, n);
  for (int i = 0; i < n * n; i++) H->M[i] *= kInitialInverseHessianScale;

  double *x = x_.data();
  SetupObjectiveFunction(model_, x + p, x + size_var_, x);
  gbminwel_objective fcn = estimate_->type == ESTIMATE_MLE ? MLEObjectiveFunction_gbminwel
                                                           : PosteriorObjectiveFunction_gbminwel;
  double fh = 0.0;
  int itct = 0, fcount = 0;
  gbminwel(fcn, x + p, n, H->M, g->v, nullptr, &fh, crit, &itct, nit, &fcount, &retcode_, nullptr, nullptr);

  ConvertFreeParametersToQ(model_, x + size_var_);
  ConvertFreeParametersToTheta(model_, x);
  FreeMatrix(H);
  FreeVector(g);
}

void Search::Run() {
  size_var_ = model_->routines->pNumberFreeParametersTheta(model_);
  size_q_ = NumberFreeParametersQ(model_);
  if (!kb_Allocate(x_, static_cast<size_t>(size_var_) + static_cast<size_t>(size_q_) + 1, 0.0)) std::exit(1);
  // Before the intermediate file, which may hold an earlier run's work, is touched.
  RequireEvaluableStart(model_, estimate_->type);
  OpenIntermediateFile();
  ConvertQToFreeParameters(model_, x_.data() + size_var_);
  model_->routines->pConvertThetaToFreeParameters(model_, x_.data());
  gbminwel_SetPrintFile(estimate_->gbminwel_output_filename);

  SearchValues v = Evaluate(model_);
  std::fprintf(f_, "\n//=== Initial Values ===//\n");
  std::fprintf(f_, "Likelihood value:  %22.14le\n", v.L);
  std::fprintf(f_, "Prior value:  %22.14le\n", v.P);
  std::fprintf(f_, "Posterior value:  %22.14le\n\n", v.posterior);
  WriteSections(kInitialHeader);
  if (!file_.Publish()) file_.Stop();

  const int block_position[2] = {0, size_var_};
  const int block_size[2] = {size_var_, size_q_};
  double objective = Objective(v, estimate_);
  double crit = estimate_->criterion_start;
  int nit = estimate_->max_iterations_start;
  int k = 1;
  if (Minimises(estimate_)) {
    do {
      for (int iteration = 1; iteration <= estimate_->max_block_iterations; iteration++) {
        double objective_last = objective;
        WriteRecordHead(k, crit, nit);
        for (int b = 0; b < 2; b++) {
          if (block_size[b] == 0) continue;
          Minimise(block_position[b], block_size[b], crit, nit);
          WriteValues("Likelihood value after pass %d:  %22.14le\n", "Prior value after pass %d:  %22.14le\n",
                      "Posterior value after pass %d:  %22.14le\n", b);
        }
        std::string header = IterationHeader(k++);
        WriteSections(header.c_str());
        objective = Objective(Evaluate(model_), estimate_);
        if (std::fabs(objective - objective_last) <= crit) break;
      }

      WriteRecordHead(k, crit, nit);
      Minimise(0, size_var_, crit, nit);
      WriteValues("Likelihood value:  %22.14le\n", "Prior value:  %22.14le\n", "Posterior value:  %22.14le\n", -1);
      std::string header = IterationHeader(k++);
      WriteSections(header.c_str());

      crit *= estimate_->criterion_increment;
      nit = GrowIterationLimit(nit, estimate_->max_iterations_increment);
      objective = Objective(Evaluate(model_), estimate_);
    } while (!(crit < estimate_->criterion_end));
  }
  if (!file_.Close()) file_.Stop();
  f_ = nullptr;
}

// The passes run while the criterion is not below its end, so they end only when a finite
// starting criterion falls below a positive end: a factor below 1 takes it there (one of 0 or
// less after the first pass). Settings that would never end are refused before the
// intermediate file, which may hold the work of an earlier run, is touched.
void CheckSchedule(const TEstimateInfo *estimate) {
  if (Minimises(estimate) && !(std::isfinite(estimate->criterion_start) && estimate->criterion_end > 0.0 &&
                               estimate->criterion_increment < 1.0)) {
    std::fprintf(stderr,
                 "FindMode_VAR_gbminwel():  criterion_start must be finite, criterion_end positive and "
                 "criterion_increment below 1 for the passes to end\n");
    std::exit(1);
  }
}

}  // namespace

void RequireReplaceableTargets(const TEstimateInfo *estimate) {
  if (!kb_CanReplaceFile(estimate->intermediate_output_filename))
    kb_StopUnableToOpen(estimate->intermediate_output_filename);
  if (Minimises(estimate) && !kb_CanReplaceFile(estimate->gbminwel_output_filename))
    fn_RestartFileFailed(estimate->gbminwel_output_filename, "gbminwel");
  if (!kb_CanReplaceFile(estimate->final_output_filename)) kb_StopUnableToOpen(estimate->final_output_filename);
}

void FindMode_VAR_gbminwel(TStateModel *model, TEstimateInfo *estimate) {
  CheckSchedule(estimate);
  Search search(model, estimate);
  search.Run();
}
