// The draws of a Gibbs sampler over a state-space model: the state path given the data
// (multi-move, backward from the filtered probabilities), paths simulated from the transition
// matrices alone, transition matrices from their Dirichlet prior and posterior, and the
// model parameters through the routine table. Every random number comes from
// kb_uniform_rnd and kb_gamma_rnd, drawn in a fixed order, so a seeded run is reproducible.
#ifndef MSV_SWITCH_DRAWS_H
#define MSV_SWITCH_DRAWS_H

#include "matrix/records.h"
#include "switch/state_model.h"
#include "switch/state_variable.h"

// DrawStates, then DrawTransitionMatrix, then DrawTheta.
void DrawAll(TStateModel *model);

// The root's path given the data, the transition matrices and the parameters.
void DrawStates(TStateModel *model);

// The root's path from the transition matrices alone (ergodic or uniform initial state).
void DrawStatesFromTransitionMatrix(TStateModel *model);
void DrawStatesFromTransitionMatrix_SV(TMarkovStateVariable *sv);

// Transition matrices from their Dirichlet posterior given the stored paths, or from the prior.
void DrawTransitionMatrix(TStateModel *model);
void DrawTransitionMatrix_SV(TMarkovStateVariable *sv);
void DrawTransitionMatrixFromPrior(TStateModel *model);
void DrawTransitionMatrixFromPrior_SV(TMarkovStateVariable *sv);

// pDrawParameters, then ThetaChanged.
void DrawTheta(TStateModel *model);

// The children's paths from a composite node's path, recursively.
void PropagateStates_SV(TMarkovStateVariable *sv);

// Dirichlet draw with parameters A into Q (new when null; Q may be A); null on failure.
TVector DrawDirichletVector(TVector Q, TVector A);
// One Dirichlet draw per vector of A into the array Q (new when null); null on failure.
TVector *DrawIndependentDirichletVector(TVector *Q, TVector *A);

// An index drawn with the probabilities p: the tail-sum draw.
int DrawDiscrete(TVector p);

#endif
