// The estimation program: its settings record, the command line, the choice of the
// starting point (final output file, the last complete record of an intermediate file,
// an initialisation file, or a specification and parameter file pair), the block-wise
// search for the posterior mode or the maximum likelihood with its intermediate file, and
// the final output file.
#ifndef MSV_PROGRAMS_ESTIMATE_H
#define MSV_PROGRAMS_ESTIMATE_H

#include <cstdio>
#include <ctime>

#include "switch/state_model.h"

#define ESTIMATE_POSTERIOR_MODE 1
#define ESTIMATE_MLE 2

// Settings of one run. Every string is owned by the record and released with it.
typedef struct {
  int type;                            // ESTIMATE_POSTERIOR_MODE or ESTIMATE_MLE
  char *gbminwel_output_filename;      // prefix + "est_gbminwel_" + output tag + ".dat"
  char *intermediate_output_filename;  // prefix + "est_intermediate_" + output tag + ".dat"
  char *final_output_filename;         // prefix + "est_final_" + output tag + ".dat"
  char *specification_filename;        // where the model specification was read
  char *initialization_filename;       // where the starting parameters were read
  char *initialization_header;         // the header they were read under
  double criterion_start;
  double criterion_end;
  double criterion_increment;
  int max_iterations_start;
  double max_iterations_increment;
  int max_block_iterations;
} TEstimateInfo;

// A new record with every field but the three starting-point strings set from the
// command line.
TEstimateInfo *GetEstimateInfoFromCommandLine(int nargs, char **args);
void FreeEstimateInfo(TEstimateInfo *estimate);

// The model, its transition matrices and parameters set from the chosen starting point;
// records the three starting-point strings in estimate. Ends the program on failure.
TStateModel *GetModelFromCommandLine(int nargs, char **args, TEstimateInfo *estimate);

// Sets the model from the last complete record of the open intermediate file f_in, or, when
// no numbered record is complete, from its initial record. 1 and the header recorded in
// estimate, or 0. Each numbered record is read from its own text, from its marker line up to
// the next marker line, so that the probe takes time in proportion to the file.
int GetLastIteration(FILE *f_in, TStateModel *model, TEstimateInfo *estimate);

// Every blank-separated field of the file as one string array, or null.
void *ReadInputFile(const char *filename);
// The transition matrices and parameters under the first of "", "Initial: ", "Current: ",
// "Posterior mode: " and "MLE: " under which both read; 1 or 0.
int LoadParameters(FILE *f, const char *filename, TStateModel *model);

// The block-wise search; leaves the model at the last point found.
void FindMode_VAR_gbminwel(TStateModel *model, TEstimateInfo *estimate);

// Ends the program, before the search and before any file of the run is touched, when one of
// the files the run will replace cannot be replaced (kb_CanReplaceFile): the intermediate file
// and the final output file with "Unable to open %s\n", the minimiser's restart file, when the
// search minimises, with the minimiser's own message for a restart file it cannot create.
void RequireReplaceableTargets(const TEstimateInfo *estimate);

// Log likelihood, log prior (VAR parameters and transition matrices) and their sum at the
// model's current point. At a point where the likelihood is the most negative double
// (invalid transition matrices, a non-positive scale) the posterior is that value too,
// whatever the priors add.
double EstimateLogLikelihood(TStateModel *model);
double EstimateLogPrior(TStateModel *model);
double EstimateLogPosterior(TStateModel *model);

// Ends the program with status 1 and a message naming the value when a value that the search
// of type (ESTIMATE_POSTERIOR_MODE or ESTIMATE_MLE) minimises at the model's point (described
// by point, e.g. "final point") is unusable (IsUnusableValue: NaN, infinite, or a placeholder of
// magnitude 1e300 or more): the log likelihood, log prior and log posterior for the posterior
// mode, the log likelihood alone for the maximum likelihood. No search starts from such a point
// and no final output file reports one.
void RequireEvaluable(TStateModel *model, const char *point, int type);
// The same test where a search from the model starts: the VAR model set from its own free
// parameters, which moves a point read that the restrictions do not hold. Invalid transition
// matrices end the program with the free-parameter conversion's message. On return the model
// holds the point it held on entry, bit for bit.
void RequireEvaluableStart(TStateModel *model, int type);

// Writes the final output file of the run: specification, starting point, time stamp of
// end_time, elapsed seconds of the search, values, and the estimate under "Posterior mode: "
// or "MLE: ".
void WriteFinalOutputFile(TStateModel *model, TEstimateInfo *estimate, time_t begin_time, time_t end_time);

// Exact texts shared by the writer of the intermediate file and its reader.
extern const char *const kIterationMarkerFormat;  // "//=== Iteration %d ===//"
extern const char *const kIterationHeaderFormat;  // "Iteration %d: "
extern const char *const kInitialHeader;          // "Initial: "

#endif
