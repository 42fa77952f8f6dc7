// A table-driven model for the framework's routine table, for tests of the forward recursion,
// the objectives, smoothing and draws without a VAR.
//
// The log conditional likelihood of observation t (1..nobs) in state s is
//   table[(t-1)*nstates + s] + theta[s % ntheta]   (no theta term when ntheta is 0),
// the log prior is -0.5 * sum theta_i^2, and the free parameters are theta itself. Every
// routine call is counted so that tests can see what the framework evaluated.
#ifndef MSV_TESTS_SUPPORT_MOCK_MODEL_H
#define MSV_TESTS_SUPPORT_MOCK_MODEL_H

#include <cstddef>
#include <vector>

#include "switch/state_model.h"

struct MockTheta {
  int nstates = 0, nobs = 0;
  std::vector<double> table;  // nobs x nstates, row t-1 for date t
  std::vector<double> theta;  // the free parameters
  std::vector<int> calls;     // calls of slot 0 per (t-1, s), laid out like table
  int likelihood_calls = 0, initialize_calls = 0, theta_changed_calls = 0, states_changed_calls = 0,
      draw_calls = 0;

  double LogConditional(int s, int t) const;  // the formula above, without counting
  double LogPrior() const;
  int Calls(int s, int t) const { return calls[(t - 1) * nstates + s]; }
  void ResetCounts();
};

// Number of MockTheta records destroyed through the destructor slot (to test ownership).
extern int mock_theta_destroyed;

MockTheta *CreateMockTheta(int nstates, int nobs, const std::vector<double> &table, int ntheta = 0);
void FreeMockTheta(void *theta);

// A routine table with every slot filled with the mock's routines.
ThetaRoutines *CreateMockRoutines();
// The seven-slot form over theta.
TParameters *CreateMockParameters(MockTheta *theta);
// A model over sv that owns theta.
TStateModel *CreateMockModel(TMarkovStateVariable *sv, MockTheta *theta);
MockTheta *Mock(TStateModel *model);

// The column-major transition matrix and the initial distribution V[0] of a model, as the
// brute-force reference takes them.
std::vector<double> TransitionMatrixOf(TStateModel *model);
std::vector<double> InitialDistributionOf(TStateModel *model);

#endif
