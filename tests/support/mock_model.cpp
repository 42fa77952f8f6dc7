/*
 * Supplies model routines that forward to a MockTheta record, so a test can set the likelihood
 * values and see which routines ran. CreateMockTheta makes the record, CreateMockModel ties it to
 * a state variable and a routine table, and Mock recovers it from the model inside each routine.
 * FreeMockTheta is the destructor put in the table and counts the records it deletes.
 */
#include "mock_model.h"

// ResetCounts leaves this alone, so a test should compare the values before and after.
int mock_theta_destroyed = 0;

namespace {

double MockLogConditionalLikelihood(int s, int t, TStateModel *model) {
  MockTheta *m = Mock(model);
  m->likelihood_calls++;
  // Dates count from 1 and rows from 0: with nstates 3, state 1 at date 2 is element 4.
  m->calls[(t - 1) * m->nstates + s]++;
  return m->LogConditional(s, t);
}

void MockDrawParameters(TStateModel *model) { Mock(model)->draw_calls++; }
double MockLogPrior(TStateModel *model) { return Mock(model)->LogPrior(); }
int MockNumberFreeParameters(TStateModel *model) { return static_cast<int>(Mock(model)->theta.size()); }

// Copies theta.size() values, the number MockNumberFreeParameters reports, so f must hold at least
// that many.
void MockFreeParametersToTheta(TStateModel *model, double *f) {
  MockTheta *m = Mock(model);
  for (size_t i = 0; i < m->theta.size(); i++) m->theta[i] = f[i];
}

void MockThetaToFreeParameters(TStateModel *model, double *f) {
  MockTheta *m = Mock(model);
  for (size_t i = 0; i < m->theta.size(); i++) f[i] = m->theta[i];
}

void MockStatesChanged(TStateModel *model) { Mock(model)->states_changed_calls++; }
void MockThetaChanged(TStateModel *model) { Mock(model)->theta_changed_calls++; }
void MockInitializeForwardRecursion(TStateModel *model) { Mock(model)->initialize_calls++; }

}  // namespace

double MockTheta::LogConditional(int s, int t) const {
  double u = table[(t - 1) * nstates + s];
  // The empty test also avoids a remainder by zero. With two parameters, states 0 and 2 share
  // theta[0].
  return theta.empty() ? u : u + theta[s % theta.size()];
}

double MockTheta::LogPrior() const {
  double sum = 0.0;
  for (double x : theta) sum += x * x;
  return -0.5 * sum;
}

void MockTheta::ResetCounts() {
  // Assigning at the present size zeroes the counts but keeps one slot per state and date.
  calls.assign(calls.size(), 0);
  likelihood_calls = initialize_calls = theta_changed_calls = states_changed_calls = draw_calls = 0;
}

MockTheta *CreateMockTheta(int nstates, int nobs, const std::vector<double> &table, int ntheta) {
  MockTheta *m = new MockTheta;
  m->nstates = nstates;
  m->nobs = nobs;
  m->table = table;
  // A short table is padded with zeros, a long one cut, so every state and date has an entry.
  m->table.resize(static_cast<size_t>(nstates) * nobs, 0.0);
  m->theta.assign(ntheta, 0.0);
  m->calls.assign(m->table.size(), 0);
  return m;
}

void FreeMockTheta(void *theta) {
  delete static_cast<MockTheta *>(theta);
  mock_theta_destroyed++;
}

ThetaRoutines *CreateMockRoutines() {
  ThetaRoutines *r = CreateThetaRoutines_empty();
  r->pLogConditionalLikelihood = MockLogConditionalLikelihood;
  r->pDestructor = FreeMockTheta;
  r->pDrawParameters = MockDrawParameters;
  r->pLogPrior = MockLogPrior;
  r->pNumberFreeParametersTheta = MockNumberFreeParameters;
  r->pConvertFreeParametersToTheta = MockFreeParametersToTheta;
  r->pConvertThetaToFreeParameters = MockThetaToFreeParameters;
  r->pStatesChanged = MockStatesChanged;
  r->pThetaChanged = MockThetaChanged;
  r->pInitializeForwardRecursion = MockInitializeForwardRecursion;
  return r;
}

TParameters *CreateMockParameters(MockTheta *theta) {
  return CreateParameters(MockLogConditionalLikelihood, FreeMockTheta, MockLogPrior, MockNumberFreeParameters,
                          MockFreeParametersToTheta, MockThetaToFreeParameters, MockDrawParameters, theta);
}

TStateModel *CreateMockModel(TMarkovStateVariable *sv, MockTheta *theta) {
  return CreateStateModel_new(sv, CreateMockRoutines(), theta);
}

// The cast is unchecked: the model's theta must be a MockTheta.
MockTheta *Mock(TStateModel *model) { return static_cast<MockTheta *>(model->theta); }

std::vector<double> TransitionMatrixOf(TStateModel *model) {
  TMatrix Q = model->sv->Q;
  // Copies the elements in stored order, so the result does not follow later changes to Q.
  return std::vector<double>(Q->M, Q->M + static_cast<size_t>(Q->nrows) * Q->ncols);
}

std::vector<double> InitialDistributionOf(TStateModel *model) {
  TVector v = model->V[0];
  return std::vector<double>(v->v, v->v + v->n);
}
