// Text files of the switching VAR: the VAR part of a model specification (after the Markov
// state specification) and the per-state parameter sections A0, Aplus and Zeta under a
// caller's header. Every routine takes an open stream, used and left open, or a file name
// (the stream null), opened and closed by the call.
#ifndef MSV_VAR_VAR_IO_H
#define MSV_VAR_VAR_IO_H

#include <cstdio>

#include "switch/state_model.h"
#include "var/var_parameters.h"

// Reads the Markov and the VAR specification and returns the new model. A missing or
// unreadable section is the user error "Error after line identifier %s"; with that error
// not terminal the reader returns null.
TStateModel *Read_VAR_Specification(FILE *f, const char *filename);
void Write_VAR_Specification(FILE *f, const char *filename, TStateModel *model);

// Loads A0, Aplus and Zeta of every state, or of none: 1 when all were read, 0 otherwise
// (after reporting the first missing or unreadable section). A null header is empty.
int Read_VAR_Parameters(FILE *f, const char *filename, const char *header, TStateModel *model);
int Write_VAR_Parameters(FILE *f, const char *filename, const char *header, TStateModel *model);

// State path, transition matrices and VAR parameters under one header.
int ReadAllParameters(FILE *f, const char *filename, const char *id, TStateModel *model);
int WriteAllParameters(FILE *f, const char *filename, const char *id, TStateModel *model);

void Write_VAR_Info(FILE *f, const char *filename, T_VAR_Parameters *p);
// Per state: A+ A0^-1 and the shock covariance (A0 Xi A0')^-1 of the reduced form.
void Write_ReducedFormVAR_Parameters(FILE *f, const char *filename, T_VAR_Parameters *p);

#endif
