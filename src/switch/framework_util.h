// Small helpers shared by the framework's sources (not part of its public interface).
#ifndef MSV_SWITCH_FRAMEWORK_UTIL_H
#define MSV_SWITCH_FRAMEWORK_UTIL_H

#include <cfloat>
#include <cstdio>

#include "arrays/array.h"
#include "ascii/ascii.h"
#include "error/error.h"
#include "error/messages.h"
#include "switch/state_variable.h"

// The logarithm of a zero probability, and the largest double standing for plus infinity.
#define MSV_MINUS_INFINITY (-DBL_MAX)
#define MSV_PLUS_INFINITY DBL_MAX

// Tolerance of the checks that a transition matrix obeys its restrictions.
#define MSV_RESTRICTION_TOLERANCE 1.06e-8

// Below this a pivot or singular value of P - I counts as zero (the ergodic distributions).
#define MSV_ERGODIC_TOLERANCE 1.06e-8

// Element (i, j) of a column-major matrix.
inline double &sv_At(TMatrix X, int i, int j) { return X->M[i + static_cast<size_t>(j) * X->nrows]; }

// Element count of a generic array.
inline int sv_Dim(const void *a) { return kb_DimA(a); }

// Prints msg on stream and ends the program: the framework's stop for impossible arguments
// and failed allocations of its own records. A failure never ends with status 0.
[[noreturn]] inline void sv_Stop(FILE *stream, const char *msg) { msv_messages::Stop(msg, stream); }

// Refuses a state count that does not fit in an int: records ERR_OUT_OF_MEMORY (fatal under
// every mask the builders run with) and, should a caller have made it non-fatal, stops with
// the builders' message for impossible arguments.
[[noreturn]] void sv_RefuseStateCount(void);

// n^(L+1) when it and its square fit in an int (a transition matrix of that many states can
// be indexed); -1 otherwise or for n < 1, L < 0.
int sv_LagStateCount(int n, int L);

// True for a terminal node (one chain); a composite node has at least two children.
inline bool sv_IsTerminal(const TMarkovStateVariable *sv) { return sv->n_state_variables == 1; }

// True when S[0..sv->nobs] are all states of sv; records ERR_NULL_POINTER or ERR_ARGUMENT
// otherwise. A stored path may have been set by a caller, so the draws that index tables
// with it check it first.
inline bool sv_ValidPath(const int *S, const TMarkovStateVariable *sv) {
  if (!S) {
    kb_Error(ERR_NULL_POINTER);
    return false;
  }
  for (int t = sv->nobs; t >= 0; t--)
    if (S[t] < 0 || S[t] >= sv->nstates) {
      kb_Error(ERR_ARGUMENT);
      return false;
    }
  return true;
}

// Q = the Kronecker product of the children's transition matrices, QA[0] leftmost.
void sv_FormKroneckerQ(TMarkovStateVariable *sv);

// The file given, or the named file opened for reading or writing (the opener ends the
// program when it cannot); closed on destruction only when opened here.
class sv_TextFile {
 public:
  sv_TextFile(FILE *f, const char *filename, bool write)
      : f_(f ? f : (write ? kb_CreateTextFile(filename) : kb_OpenTextFile(filename))), owned_(!f) {}
  ~sv_TextFile() {
    if (owned_) fclose(f_);
  }
  sv_TextFile(const sv_TextFile &) = delete;
  sv_TextFile &operator=(const sv_TextFile &) = delete;
  FILE *get() const { return f_; }

 private:
  FILE *f_;
  bool owned_;
};

#endif
