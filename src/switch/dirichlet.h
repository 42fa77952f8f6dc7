// Transition matrices and their Dirichlet parametrisation: Dirichlet parameters from Q, base
// and lag-encoded transition matrices, label swaps, re-forming composite matrices, and the
// log densities of the Dirichlet prior.
#ifndef MSV_SWITCH_DIRICHLET_H
#define MSV_SWITCH_DIRICHLET_H

#include "matrix/records.h"
#include "switch/state_variable.h"

// Sets B from Q of a terminal node (least squares per parameter) and snaps Q onto the
// restrictions; 1 when Q is consistent with them, 0 otherwise (always 0 on a composite).
int Update_B_from_Q_SV(TMarkovStateVariable *sv);

// Base-state transition matrix of a node into Q (new when Q is null); null on failure.
TMatrix GetBaseTransitionMatrix_SV(TMatrix Q, TMarkovStateVariable *sv);

// Lag-encoded transition matrix of the base matrix bQ into Q (new when null); null on failure.
TMatrix ConvertBaseTransitionMatrix(TMatrix Q, TMatrix bQ, int nlags_encoded);

// Exchanges base states i and j of a terminal node; ends the program on failure.
void Swap_SV(TMarkovStateVariable *sv, int i, int j);
void PropagateSwap_SV(TMarkovStateVariable *sv);
void PropagateTransitionMatrices_SV(TMarkovStateVariable *sv);

// Log prior density of the Dirichlet parameters of the subtree, normalising constant included.
double LogPrior_SV(TMarkovStateVariable *sv);

// Log Dirichlet density with parameters A at the point Q.
double LogDirichlet_pdf(TVector Q, TVector A);
// Sum of LogDirichlet_pdf(Q[i], A[i]) over the vector array Q.
double LogIndependentDirichlet_pdf(TVector *Q, TVector *A);

#endif
