// Markov state variables: one node of a tree of independent Markov chains.
//
// A terminal node is one chain whose column-stochastic transition matrix Q is built from
// Dirichlet vectors under linear restrictions, Q(i,j) = MQ(i,j) * B[NonZeroIndex[i][j]]
// (0 where the index is -1). A composite node is the product of its children: its state is
// the tuple of the children's states (last child fastest) and its Q the Kronecker product of
// theirs. A terminal node may encode L lags of a base chain of n states: state k stands for
// (s_t, ..., s_(t-L)) with the current state the most significant base-n digit.
//
// Int arrays, int tables and pointer lists are generic arrays (arrays/array.h).
#ifndef MSV_SWITCH_STATE_VARIABLE_H
#define MSV_SWITCH_STATE_VARIABLE_H

#include "matrix/records.h"

typedef struct TMarkovStateVariable_tag {
  int nobs;      // dates run from 1 to nobs
  int nstates;   // product of the children's nstates for a composite node
  int *S;        // state path, nobs + 1 entries; S[0] the initial state

  TMatrix Q;     // nstates x nstates, Q(i,j) = P(state i at t | state j at t-1)

  // Terminal nodes only (null on a composite node).
  TVector *b;        // Dirichlet vectors: views on B, b[q] of length FreeDim[q]
  TVector B;         // every Dirichlet parameter, the vectors of b end to end
  TMatrix Prior;     // nstates x nstates prior matrix, every entry positive
  TVector *Prior_b;  // views on Prior_B laid out like b on B
  TVector Prior_B;   // Dirichlet prior parameters of B

  int nlags_encoded;  // L, 0 when no lags are encoded
  int nbasestates;    // n; nstates = n^(L+1)
  int **lag_index;    // nstates x (L+1): lag_index[k][l] = base state at lag l of state k

  int *FreeDim;        // terminal only: dimension of each Dirichlet vector
  int **NonZeroIndex;  // terminal only: nstates x nstates, index into B or -1
  TMatrix MQ;          // terminal only: multipliers, exactly 0 at structural zeros

  struct TMarkovStateVariable_tag *parent;  // a root points to itself

  int n_state_variables;                            // 1 for a terminal node
  struct TMarkovStateVariable_tag **state_variable; // children; a terminal holds itself

  TMatrix *QA;        // aliases of the children's Q (terminal: its own Q)
  TVector *ba;        // aliases of every Dirichlet vector of the subtree
  TVector *Prior_ba;  // aliases of the prior vectors, laid out like ba
  int **SA;           // aliases of the children's S (terminal: its own S)

  int **Index;  // nstates x n_state_variables: state of child c in state k

  int UseErgodic;  // 1: the forward recursion starts from the ergodic distribution of Q
  int FreeFlag;    // MSV_FREE_Q: owns Q's storage; MSV_FREE_B: owns B
  double LogPriorConstant;  // normalising constant of the Dirichlet prior of the subtree
} TMarkovStateVariable;

#define MSV_FREE_Q 2
#define MSV_FREE_B 4

// Builders. Each returns a complete node with Q at its prior mean, or ends the program with a
// message (exit status 1).
TMarkovStateVariable *CreateMarkovStateVariable_Single(int nstates, int nobs, TMatrix Prior, int *FreeDim,
                                                       int **NonZeroIndex, TMatrix MQ);
TMarkovStateVariable *CreateMarkovStateVariable_Multiple(int nobs, int n_state_variables,
                                                         TMarkovStateVariable **state_variable);
TMarkovStateVariable *CreateMarkovStateVariable_Mixture(int nstates, int nobs, TMatrix Prior);
TMarkovStateVariable *CreateMarkovStateVariable_NoRestrictions(int nstates, int nobs, TMatrix Prior);
TMarkovStateVariable *CreateMarkovStateVariable_Exclusion(int nstates, int nobs, TMatrix Prior, TMatrix Exclusion);
TMarkovStateVariable *CreateMarkovStateVariable_SimpleRestrictions(int nstates, int nobs, TMatrix Prior,
                                                                   TMatrix *Restriction);
TMarkovStateVariable *CreateMarkovStateVariable_Lags(int nlags, TMarkovStateVariable *base);

// Checks: 1 valid, 0 invalid; nothing is printed or recorded.
int CheckRestrictions(int *FreeDim, int **NonZeroIndex, TMatrix MQ, int nstates);
int CheckPrior(TMatrix Prior, int nstates);
int CheckPriorOnFreeParameters(TMatrix Prior, int **NonZeroIndex, int nstates);

// New int table nstates x (nlags+1); row k is k in base nbasestates, digit 0 most significant.
int **CreateLagIndex(int nbasestates, int nlags, int nstates);

void SetLogPriorConstant_SV(TMarkovStateVariable *sv);
void SetTransitionMatrixToPriorMean_SV(TMarkovStateVariable *sv);
void Update_Q_from_B_SV(TMarkovStateVariable *sv);
int TotalNumberStateVariables_SV(TMarkovStateVariable *sv);

// Destroys a node and, for a composite, its children; null allowed. The untyped overload is
// the element destructor of child lists (CreateArraySpecification_pointer).
void FreeMarkovStateVariable(TMarkovStateVariable *sv);
void FreeMarkovStateVariable(void *sv);

#endif
