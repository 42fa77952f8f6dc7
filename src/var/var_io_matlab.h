// Import of the prepared input file written by the MATLAB preparation step: the VAR's
// dimensions, restrictions, prior parameters, data and starting estimates, in identifier-line
// sections found wherever they lie. Together with a flat state file (independent chains and
// the tables naming the chains that drive each equation's coefficients and shock variance) it
// gives a complete state model of the Orne-Kel specification whose only exogenous variable is
// the constant.
//
// Every failure ends the program: a missing or unreadable section, or one whose sizes do not
// fit the dimensions, is the user error "Error after line identifier %s" on its identifier.
#ifndef MSV_VAR_VAR_IO_MATLAB_H
#define MSV_VAR_VAR_IO_MATLAB_H

#include "switch/state_model.h"

// The model from the prepared file and the flat state file; never null.
TStateModel *Combine_matlab_standard(const char *matlabfile, const char *standardfile);

// Starting values from the prepared file into a model built by Combine_matlab_standard: the
// estimates A0hat and Aphat in every coefficient state, every Zeta 1, the transition matrices
// at their prior mean.
void ReadConstantParameters(const char *filename, TStateModel *model);

// A model of one unrestricted chain from the prepared file alone; never null.
TStateModel *CreateStateModel_VAR_matlab(const char *filename);

// Records the user error "Error after line identifier %s" with id; the result carries nothing.
int ReadError_VARio_matlab(const char *id);

#endif
