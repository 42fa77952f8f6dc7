// The state-space model: a tree of Markov state variables bound to a model of the
// observations that the framework sees only through its routine table and an opaque
// parameter pointer. Holds the filtered and predicted state probabilities and the log
// likelihood with the states integrated out, cached behind validity flags.
#ifndef MSV_SWITCH_STATE_MODEL_H
#define MSV_SWITCH_STATE_MODEL_H

#include "matrix/records.h"
#include "switch/state_variable.h"

struct TStateModel_tag;

// The model's routines in slot order. Slots 1, 7, 8, 9, 10 and 11 may be empty.
//
// Slots 10 and 11 serve the forward recursion alone. Slot 10, called once per date t after
// slot 9, sets u[s] to exactly what the slot-0 routine held in slot 11 would return for
// (s, t) wherever z[s] > 0, and leaves the other entries alone: a model that can fill a whole
// date at once saves a call per state. The recursion calls it only while slot 0 holds the
// routine of slot 11, so that a caller who replaces slot 0 (a tempered density, say) gets
// the replacement at every date.
typedef struct {
  double (*pLogConditionalLikelihood)(int s, int t, struct TStateModel_tag *model);  // 0
  void (*pDestructor)(void *theta);                                                   // 1
  void (*pDrawParameters)(struct TStateModel_tag *model);                             // 2
  double (*pLogPrior)(struct TStateModel_tag *model);                                 // 3
  int (*pNumberFreeParametersTheta)(struct TStateModel_tag *model);                   // 4
  void (*pConvertFreeParametersToTheta)(struct TStateModel_tag *model, double *f);   // 5
  void (*pConvertThetaToFreeParameters)(struct TStateModel_tag *model, double *f);   // 6
  void (*pStatesChanged)(struct TStateModel_tag *model);                              // 7
  void (*pThetaChanged)(struct TStateModel_tag *model);                               // 8
  void (*pInitializeForwardRecursion)(struct TStateModel_tag *model);                 // 9
  void (*pDateLogConditionalLikelihoods)(int t, const double *z, double *u,
                                         struct TStateModel_tag *model);              // 10
  double (*pDateLogConditionalLikelihoodsReproduce)(int s, int t,
                                                    struct TStateModel_tag *model);   // 11
} ThetaRoutines;

// The older seven-slot form of the routine table, with the parameter pointer.
typedef struct {
  double (*pLogConditionalLikelihood)(int s, int t, struct TStateModel_tag *model);
  void (*pParameterDestructor)(void *theta);
  void (*pDrawParameters)(struct TStateModel_tag *model);
  double (*pLogPrior)(struct TStateModel_tag *model);
  int (*pNumberFreeParametersTheta)(struct TStateModel_tag *model);
  void (*pConvertFreeParametersToTheta)(struct TStateModel_tag *model, double *f);
  void (*pConvertThetaToFreeParameters)(struct TStateModel_tag *model, double *f);
  void *p;
} TParameters;

typedef struct TStateModel_tag {
  TMarkovStateVariable *sv;  // root state variable; owned
  ThetaRoutines *routines;   // owned
  void *theta;               // model parameters; owned through routines->pDestructor

  int ValidForwardRecursion;  // V, Z and L agree with the transition matrices and theta
  int ValidTransitionMatrix;  // the last setting of the transition matrices succeeded
  int UseLogFreeParametersQ;

  TVector *V;  // nobs + 1 filtered distributions; V[0] the initial distribution
  TVector *Z;  // nobs + 1 one-step predicted distributions; Z[0] unused
  double L;    // log likelihood with the states integrated out

  int n_degenerate_draws;
  int *states_count;  // nstates draw counters

  void *parameters;  // the same pointer as theta
  TParameters *p;    // copy of slots 0-6 with p = theta; owned
} TStateModel;

// Construction and destruction.
ThetaRoutines *CreateThetaRoutines_empty(void);
TStateModel *CreateStateModel_new(TMarkovStateVariable *sv, ThetaRoutines *routines, void *theta);
// Takes the parameters of p over: p->pParameterDestructor is cleared, so that freeing both
// the model and p destroys the parameters once.
TStateModel *CreateStateModel(TMarkovStateVariable *sv, TParameters *p);
TParameters *CreateParameters(double (*pLogConditionalLikelihood)(int, int, struct TStateModel_tag *),
                              void (*pParameterDestructor)(void *),
                              double (*pLogPrior)(struct TStateModel_tag *),
                              int (*pNumberFreeParametersTheta)(struct TStateModel_tag *),
                              void (*pConvertFreeParametersToTheta)(struct TStateModel_tag *, double *),
                              void (*pConvertThetaToFreeParameters)(struct TStateModel_tag *, double *),
                              void (*pDrawParameters)(struct TStateModel_tag *), void *parameters);
void FreeParameters(TParameters *p);
void FreeStateModel(TStateModel *model);

// Validity protocol.
void SetTransitionMatrixToPriorMean(TStateModel *model);
void TransitionMatricesChanged(TStateModel *model);
void ThetaChanged(TStateModel *model);
void StatesChanged(TStateModel *model);

// Forward recursion and its readers.
void ForwardRecursion(TStateModel *model);
double LogLikelihood_StatesIntegratedOut(TStateModel *model);
double ProbabilityStateConditionalCurrent(int s, int t, TStateModel *model);
double ProbabilityStateConditionalPrevious(int s, int t, TStateModel *model);
double LogLikelihood(TStateModel *model);
// Ergodic distribution of the column-stochastic P into v (new when null); null on failure.
TVector Ergodic(TVector v, TMatrix P);

// Free parameters of the transition matrices: every Dirichlet vector of sv->ba without its
// last element, end to end.
int NumberFreeParametersQ(TStateModel *model);
void ConvertQToFreeParameters(TStateModel *model, double *f);
void ConvertFreeParametersToQ(TStateModel *model, double *f);
void ConvertQToLogFreeParameters(TStateModel *model, double *f);
void ConvertLogFreeParametersToQ(TStateModel *model, double *f);
void ConvertFreeParametersToTheta(TStateModel *model, double *f);

#endif
