// Markov state variables and transition matrices in identifier-line text files: the nested
// state specification (read and written), transition-matrix and base transition-matrix
// sections under a caller's header (read and written), and the flat state file (read).
//
// Each routine takes an open stream and a file name: a given stream is used and left open at
// its new position; with a null stream the named file is opened and closed again.
#ifndef MSV_SWITCH_STATE_FILES_H
#define MSV_SWITCH_STATE_FILES_H

#include <cstdio>

#include "switch/state_model.h"
#include "switch/state_variable.h"

TMarkovStateVariable *ReadMarkovSpecification(FILE *f, const char *filename);
int WriteMarkovSpecification(FILE *f, const char *filename, TStateModel *model);

// Return the new ValidTransitionMatrix (1 or 0); a missing section is no error.
int ReadTransitionMatrices(FILE *f, const char *filename, const char *header, TStateModel *model);
int WriteTransitionMatrices(FILE *f, const char *filename, const char *header, TStateModel *model);
int ReadBaseTransitionMatrices(FILE *f, const char *filename, const char *header, TStateModel *model);
int WriteBaseTransitionMatrices(FILE *f, const char *filename, const char *header, TStateModel *model);

// Builds the tree from the flat state file; null when its first identifier line is missing.
TMarkovStateVariable *CreateMarkovStateVariable_File(FILE *f, const char *filename, int nobs);

// Recursive workers over one node and its id string ("" for the root, "[1][2]" for child 2
// of child 1).
TMarkovStateVariable *ReadMarkovSpecification_SV(FILE *f_in, const char *idstring, int nobs);
int WriteMarkovSpecification_SV(FILE *f_out, TMarkovStateVariable *sv, const char *idstring);
int ReadTransitionMatrices_SV(FILE *f_in, TMarkovStateVariable *sv, const char *header, const char *idstring);
int WriteTransitionMatrices_SV(FILE *f_out, TMarkovStateVariable *sv, const char *header, const char *idstring);
int ReadBaseTransitionMatrices_SV(FILE *f_in, TMarkovStateVariable *sv, const char *header, const char *idstring);
int WriteBaseTransitionMatrices_SV(FILE *f_out, TMarkovStateVariable *sv, const char *header,
                                   const char *idstring);

#endif
