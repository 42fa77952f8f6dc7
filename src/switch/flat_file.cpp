// The flat state file: independent chains with their transition priors, optional column
// restrictions and lags. Every failure prints its message on standard error and ends the
// program.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "arrays/array.h"
#include "ascii/ascii.h"
#include "error/allocate.h"
#include "matrix/matrix.h"
#include "matrix/matrix_io.h"
#include "switch/framework_util.h"
#include "switch/state_files.h"

namespace {

const char kFlatHeader[] = "//== Flat Independent Markov States and Simple Restrictions ==//";

std::string Indexed(const char *before, int d, const char *after) {
  return before + std::to_string(d) + after;
}

[[noreturn]] void Stop(const std::string &msg) { sv_Stop(stderr, msg.c_str()); }

void Find(FILE *f, const std::string &id) {
  if (!kb_SetFilePosition(f, id.c_str())) Stop("Line identifier " + id + " not found.\n");
}

[[noreturn]] void Unreadable(const std::string &id) {
  Stop("Error reading data after line identifier " + id + ".\n");
}

// The integer after a section that the file must hold.
int ReadInt(FILE *f, const std::string &id) {
  int value;
  Find(f, id);
  if (!kb_ReadInt(f, &value)) Unreadable(id);
  return value;
}

// A count of a block that the file must hold: never more numbers than the file can hold.
void Hold(FILE *f, const std::string &id, long long rows, long long cols = 1) {
  if (!kb_FileCanHold(f, rows, cols)) Unreadable(id);
}

// A new rows x cols matrix read from the next numbers of f. A restriction must be finite: a
// NaN entry would pass for a structural zero (the prior's entries are checked by the builder,
// with its own message).
TMatrix ReadNewMatrix(FILE *f, const std::string &id, int rows, int cols, bool finite = false) {
  Hold(f, id, rows, cols);
  TMatrix X = CreateMatrix(rows, cols);
  if (!X || !kb_ReadMatrix(f, X)) Unreadable(id);
  if (finite && !AllFinite(X->M, static_cast<size_t>(rows) * cols)) Unreadable(id);
  return X;
}

// A chain whose Dirichlet prior has a finite normalising constant: finite prior entries can
// still have log-gamma values that overflow, which would make every log prior infinite.
void RequireProperPrior(const TMarkovStateVariable *chain, const std::string &prior_id) {
  if (!std::isfinite(chain->LogPriorConstant)) Unreadable(prior_id);
}

// A chain without the dimensions section is built without restrictions. When the file still
// has its column restrictions, the dimensions identifier is most likely spelt otherwise: name
// the line the chain needs. The file stays where it was.
void WarnOfIgnoredRestrictions(FILE *f, int d, const std::string &dims_id) {
  long at = std::ftell(f);
  std::string restrictions = Indexed("//== Column restrictions for state_variable[", d, "]");
  if (kb_SetFilePosition(f, restrictions.c_str()))
    std::fprintf(stderr,
                 "Warning: the column restrictions for state_variable[%d] are ignored without the line "
                 "identifier\n%s\n",
                 d, dims_id.c_str());
  if (at >= 0) std::fseek(f, at, SEEK_SET);
}

// Chain d (from 1) of n states.
TMarkovStateVariable *ReadChain(FILE *f, int d, int nobs) {
  std::string states_id = Indexed("//== Number of states for state_variable[", d, "] ==//");
  int n = ReadInt(f, states_id);
  if (n <= 0) Stop(Indexed("Number of states for state_variable[", d, "] must be positive\n"));
  Hold(f, states_id, n, n);  // the prior

  std::string prior_id = Indexed("//== Transition matrix prior for state_variable[", d, "]. (n_states x n_states) ==//");
  Find(f, prior_id);
  TMatrix prior = ReadNewMatrix(f, prior_id, n, n);

  std::string dims_id = Indexed("//== Free Dirichet dimensions for state_variable[", d, "]  ==//");
  if (!kb_SetFilePosition(f, dims_id.c_str())) {
    WarnOfIgnoredRestrictions(f, d, dims_id);
    TMarkovStateVariable *chain = CreateMarkovStateVariable_NoRestrictions(n, nobs, prior);
    FreeMatrix(prior);
    RequireProperPrior(chain, prior_id);
    return chain;
  }
  std::vector<int> dims;
  if (!kb_Allocate(dims, n)) Stop("Out of memory.\n");
  for (int j = 0; j < n; j++)
    if (!kb_ReadInt(f, &dims[j])) Unreadable(dims_id);

  std::string restrictions_id = Indexed("//== Column restrictions for state_variable[", d, "] ==//");
  Find(f, restrictions_id);
  TMatrix *restriction = static_cast<TMatrix *>(kb_CreateArray(&kb_MatrixSpecs, n));
  for (int j = 0; j < n; j++) {
    if (dims[j] < 1)
      Stop("Free Dirichet dimensions for column " + std::to_string(j + 1) + " of state_variable[" +
           std::to_string(d) + "] must be positive\n");
    restriction[j] = ReadNewMatrix(f, restrictions_id, n, dims[j], true);
  }
  TMarkovStateVariable *chain = CreateMarkovStateVariable_SimpleRestrictions(n, nobs, prior, restriction);
  kb_FreeArray(restriction);
  FreeMatrix(prior);
  RequireProperPrior(chain, prior_id);

  std::string lags_id = Indexed("//== Number of lags encoded for state_variable[", d, "] ==//");
  if (kb_SetFilePosition(f, lags_id.c_str())) {
    int L;
    // Lags beyond what an int indexes, or (over one state) a lag index larger than the file.
    if (!kb_ReadInt(f, &L) || (L > 0 && (sv_LagStateCount(n, L) < 0 || !kb_FileCanHold(f, L))))
      Unreadable(lags_id);
    if (L > 0) {
      TMarkovStateVariable *lagged = CreateMarkovStateVariable_Lags(L, chain);
      FreeMarkovStateVariable(chain);
      chain = lagged;
    }
  }
  return chain;
}

}  // namespace

TMarkovStateVariable *CreateMarkovStateVariable_File(FILE *f, const char *filename, int nobs) {
  sv_TextFile file(f, filename, false);
  FILE *in = file.get();
  if (!kb_SetFilePosition(in, kFlatHeader)) return nullptr;

  const char nobs_id[] = "//== Number Observations ==//", k_id[] = "//== Number Independent State Variables ==//";
  if (nobs < 1) {
    if ((nobs = ReadInt(in, nobs_id)) <= 0) Stop("Number Observations must be positive\n");
    if (nobs > kMaxStateObservations) Unreadable(nobs_id);  // the file holds no data to bound it
  }
  int k = ReadInt(in, k_id);
  if (k <= 0) Stop("Number Independent State Variables must be positive\n");
  Hold(in, k_id, k);  // every chain takes several sections

  TMarkovStateVariable **list = static_cast<TMarkovStateVariable **>(
      kb_CreateArray(CreateArraySpecification_pointer(FreeMarkovStateVariable), k));
  for (int d = 0; d < k; d++) list[d] = nullptr;
  for (int d = 1; d <= k; d++) list[d - 1] = ReadChain(in, d, nobs);
  if (k >= 2) return CreateMarkovStateVariable_Multiple(nobs, k, list);

  TMarkovStateVariable *chain = list[0];
  list[0] = nullptr;
  kb_FreeArray(list);
  return chain;
}
