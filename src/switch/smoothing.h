// Readers of the filtered (V) and predicted (Z) probabilities of a state-space model: the
// smoothed probability of a state at every date, the probability of a whole state path given
// all data, and the prior probability of the stored path; ergodic distributions of a
// transition matrix from its singular-value decomposition; sums of numbers held as logs.
#ifndef MSV_SWITCH_SMOOTHING_H
#define MSV_SWITCH_SMOOTHING_H

#include "matrix/records.h"
#include "switch/state_model.h"

// S[t] = P(root in state s at t | all observations), t = 0..nobs, into S (new of nobs + 1
// when null); null on failure. A state that cannot be reached at a date contributes 0.
TVector ProbabilityStateGivenAllData(TVector S, int s, TStateModel *model);

// Log probability of the path S[0..nobs] given all observations and the parameters; 0 when
// the transition matrices are invalid, the log of zero for a path that cannot occur.
double LogConditionalProbabilityStates(int *S, TStateModel *model);

// Log probability of the root's stored path given its transition matrix, the initial state
// uniform; the log of zero for a path that uses a transition of probability 0.
double LogConditionalPrior_S(TStateModel *model);

// The ergodic distribution of the column-stochastic P into v (new when null); null unless
// P - I has exactly one singular value below 1.06e-8.
TVector Ergodic_SVD(TVector v, TMatrix P);

// Every ergodic distribution of P, one per sign part of each null singular vector of P - I,
// in a new array of vectors; null when there is none.
TVector *ErgodicAll_SVD(TMatrix P);

// log(e^a + e^b) and log(x e^a + y e^b), the larger exponent factored out. The log of zero
// (minus infinity or the most negative double) on both sides gives the log of zero.
double AddLogs(double a, double b);
double AddScaledLogs(double x, double a, double y, double b);

#endif
