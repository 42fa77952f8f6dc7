// Objective functions for the minimiser: a process-global binding of one state model to one
// free-parameter vector (transition-matrix part, model part, and the block that the
// minimiser moves), and the negative log posterior and log likelihood at a block value.
//
// At a block value that makes the transition matrices invalid every objective returns the
// largest double, so that a rejected point never looks best.
#ifndef MSV_SWITCH_OBJECTIVE_H
#define MSV_SWITCH_OBJECTIVE_H

#include "switch/state_model.h"

// Binds model to the caller's vector: the block at Modified, the transition-matrix part at
// FreeQ, the model part at FreeTheta. The caller keeps the vector.
void SetupObjectiveFunction(TStateModel *model, double *Modified, double *FreeQ, double *FreeTheta);
// Binds model to a vector owned by this module, the parts at the given offsets in doubles.
void SetupObjectiveFunction_new(TStateModel *model, int FreeTheta_Idx, int FreeQ_Idx, int Modified_Idx);

double PosteriorObjectiveFunction(double *x, int n);
double MLEObjectiveFunction(double *x, int n);
double MLEObjectiveFunction_LogQ(double *x, int n);

// The same in the minimiser's form; args and dims are ignored.
double PosteriorObjectiveFunction_gbminwel(double *x, int n, double **args, int *dims);
double MLEObjectiveFunction_gbminwel(double *x, int n, double **args, int *dims);
double MLEObjectiveFunction_LogQ_gbminwel(double *x, int n, double **args, int *dims);

#endif
