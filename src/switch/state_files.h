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

// The largest observation count read from a file that holds no data over those dates (a state
// specification on its own, the flat state file), where the file's size cannot bound it. A
// daily series over two centuries has about 73,000 dates, while the smallest model (one
// variable, one lag, two states) already takes about 700 bytes a date in both programs: at
// ten million dates, 7 GB.
const int kMaxStateObservations = 10000000;

TMarkovStateVariable *ReadMarkovSpecification(FILE *f, const char *filename);
// As ReadMarkovSpecification(f_in, nullptr), for a file whose nested specification is followed
// by the data over its observations (model specification, initialisation and output files):
// the observation count is bounded by the file's size rather than by kMaxStateObservations.
TMarkovStateVariable *ReadMarkovSpecification_DataFollows(FILE *f_in);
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
