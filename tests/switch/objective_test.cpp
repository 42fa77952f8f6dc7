// The objective functions over the mock model: minus (log likelihood + model prior +
// Dirichlet prior) from independent computations, the bindings, and invalid points.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <vector>

#include "arrays/array.h"
#include "error/error.h"
#include "support/brute_force.h"
#include "support/mock_model.h"
#include "support/state_fixtures.h"
#include "switch/dirichlet.h"
#include "switch/objective.h"
#include "switch/state_model.h"

namespace {

const int kStates = 3, kObs = 5, kTheta = 2;

std::vector<double> Table() {
  std::vector<double> table(kStates * kObs);
  for (int k = 0; k < kStates * kObs; k++) table[k] = -1.0 - 0.4 * (k % 4) + 0.1 * k;
  return table;
}

TStateModel *Model() {
  MatrixPtr prior = MatrixFromRows(3, 3, {2, 1, 1.5, 1, 3, 1, 1.5, 1, 4});
  return CreateMockModel(CreateMarkovStateVariable_NoRestrictions(kStates, kObs, prior.get()),
                         CreateMockTheta(kStates, kObs, Table(), kTheta));
}

// The Dirichlet log prior of unrestricted columns from their free values, by log-gammas.
double DirichletLogPrior(TStateModel *model, const double *q) {
  double sum = 0.0;
  for (int j = 0; j < kStates; j++) {
    TVector a = model->sv->Prior_ba[j];
    double total = 0.0, last = 1.0;
    for (int i = 0; i < kStates; i++) {
      double x = i < kStates - 1 ? q[j * (kStates - 1) + i] : last;
      last -= x;
      total += a->v[i];
      sum += (a->v[i] - 1.0) * std::log(x) - std::lgamma(a->v[i]);
    }
    sum += std::lgamma(total);
  }
  return sum;
}

// The vector: the model's parameters first, then the transition-matrix parameters.
struct Point {
  std::vector<double> x;
  double *theta() { return x.data(); }
  double *q() { return x.data() + kTheta; }
};

Point SomePoint(TStateModel *model) {
  Point p;
  p.x = {0.3, -0.7};
  std::vector<double> q = SomeFreeParametersQ(model, 1);
  p.x.insert(p.x.end(), q.begin(), q.end());
  return p;
}

TEST(Objective, PosteriorIsMinusLikelihoodAndBothPriors) {
  TStateModel *model = Model();
  Point p = SomePoint(model);
  SetupObjectiveFunction(model, p.x.data(), p.q(), p.theta());
  std::vector<double> x = p.x;
  double posterior = PosteriorObjectiveFunction(x.data(), static_cast<int>(x.size()));

  // Independently: the path sum with the mock's formula at theta, its prior, the Dirichlet
  // prior by log-gammas.
  MockTheta reference = *Mock(model);
  reference.theta = {p.x[0], p.x[1]};
  PathSums sums = BruteForcePathSums(kStates, kObs, TransitionMatrixOf(model), std::vector<double>(kStates, 1.0 / kStates),
                                     [&reference](int s, int t) { return reference.LogConditional(s, t); });
  double L = sums.log_likelihood, P = reference.LogPrior(), D = DirichletLogPrior(model, p.q());
  EXPECT_NEAR(posterior, -((L + P) + D), 1e-9);
  EXPECT_NEAR(MLEObjectiveFunction(x.data(), static_cast<int>(x.size())), -L, 1e-12);
  EXPECT_EQ(PosteriorObjectiveFunction_gbminwel(x.data(), static_cast<int>(x.size()), nullptr, nullptr), posterior);

  // The log form of the transition-matrix part gives the same likelihood.
  for (int k = kTheta; k < static_cast<int>(x.size()); k++) x[k] = std::log(x[k]);
  EXPECT_NEAR(MLEObjectiveFunction_LogQ_gbminwel(x.data(), static_cast<int>(x.size()), nullptr, nullptr), -L, 1e-12);
  FreeStateModel(model);
}

TEST(Objective, OnlyTheBlockMoves) {
  TStateModel *model = Model();
  Point p = SomePoint(model);
  // Minimise over the transition-matrix block alone.
  SetupObjectiveFunction(model, p.q(), p.q(), p.theta());
  std::vector<double> block(p.q(), p.q() + 6);
  block[0] += 0.05;
  double moved = MLEObjectiveFunction_gbminwel(block.data(), 6, nullptr, nullptr);
  EXPECT_EQ(p.x[kTheta], block[0]);  // copied into the bound vector
  EXPECT_EQ(Mock(model)->theta[0], 0.3);
  // Evaluating at the bound block itself copies nothing and gives the same value.
  EXPECT_EQ(MLEObjectiveFunction(p.q(), 6), moved);
  // A block of no values, or a negative count, copies nothing.
  std::vector<double> elsewhere(6, 0.9);
  EXPECT_EQ(MLEObjectiveFunction(elsewhere.data(), 0), moved);
  EXPECT_EQ(PosteriorObjectiveFunction(elsewhere.data(), -1), PosteriorObjectiveFunction(p.q(), 6));
  EXPECT_EQ(p.x[kTheta], block[0]);
  FreeStateModel(model);
}

TEST(Objective, ModuleOwnedVector) {
  TStateModel *model = Model();
  Point p = SomePoint(model);
  SetupObjectiveFunction_new(model, 0, kTheta, kTheta);
  std::vector<double> q(p.q(), p.q() + 6);
  double value = MLEObjectiveFunction(q.data(), 6);
  // Rebinding to a caller's vector releases the module's; a third binding has nothing to release.
  SetupObjectiveFunction(model, p.x.data(), p.q(), p.theta());
  p.x[0] = p.x[1] = 0.0;  // the module's vector held zeros for theta
  EXPECT_EQ(MLEObjectiveFunction(p.x.data(), 8), value);
  SetupObjectiveFunction(model, p.x.data(), p.q(), p.theta());
  FreeStateModel(model);
}

TEST(Objective, ModuleOwnedVectorRefusesPartsOutsideIt) {
  TStateModel *model = Model();
  QuietErrors quiet;
  // theta, Q, block; the last rows end past INT_MAX, which wraps to a negative end in int.
  const int offsets[][3] = {{-1, 2, 2},      {0, 3, 2},           {7, 0, 0},           {0, 2, 9},
                            {INT_MAX, 0, 0}, {INT_MAX - 1, 2, 2}, {0, INT_MAX, 0},     {2, INT_MAX - 5, 0},
                            {0, 2, INT_MAX}};
  for (auto &o : offsets) {
    kb_ClearError();
    SetupObjectiveFunction_new(model, o[0], o[1], o[2]);
    EXPECT_EQ(kb_GetError(), ERR_ARGUMENT) << o[0] << " " << o[1] << " " << o[2];
  }
  kb_ClearError();
  SetupObjectiveFunction_new(model, 6, 0, 0);  // Q first, then theta: inside
  EXPECT_EQ(kb_GetError(), 0);
  FreeStateModel(model);
}

TEST(Objective, InvalidTransitionMatricesGiveTheLargestDouble) {
  TStateModel *model = Model();
  Point p = SomePoint(model);
  SetupObjectiveFunction(model, p.x.data(), p.q(), p.theta());
  std::vector<double> bad = p.x;
  bad[kTheta] = -0.01;
  EXPECT_EQ(MLEObjectiveFunction(bad.data(), 8), DBL_MAX);
  EXPECT_EQ(model->ValidTransitionMatrix, 0);
  EXPECT_EQ(PosteriorObjectiveFunction(bad.data(), 8), DBL_MAX);
  // A model prior that would overflow -(MIN + P + D) to infinity changes nothing.
  bad[0] = 2e150;
  EXPECT_EQ(PosteriorObjectiveFunction(bad.data(), 8), DBL_MAX);
  std::vector<double> log_bad = bad;
  log_bad[kTheta] = 0.5;  // a log value above 0
  EXPECT_EQ(MLEObjectiveFunction_LogQ(log_bad.data(), 8), DBL_MAX);
  EXPECT_EQ(model->ValidTransitionMatrix, 0);
  // Valid again at the next valid point.
  EXPECT_LT(MLEObjectiveFunction(p.x.data(), 8), DBL_MAX);
  EXPECT_EQ(model->ValidTransitionMatrix, 1);
  FreeStateModel(model);
}

TEST(Objective, FlatDirichletPriorDiffersFromTheLikelihoodByThePriors) {
  TStateModel *model = CreateMockModel(
      CreateMarkovStateVariable_NoRestrictions(kStates, kObs, ConstantMatrix(kStates, kStates, 1.0).get()),
      CreateMockTheta(kStates, kObs, Table(), kTheta));
  Point p = SomePoint(model);
  SetupObjectiveFunction(model, p.x.data(), p.q(), p.theta());
  double posterior = PosteriorObjectiveFunction(p.x.data(), 8);
  double mle = MLEObjectiveFunction(p.x.data(), 8);
  double P = Mock(model)->LogPrior();
  EXPECT_NEAR(posterior - mle, -(P + model->sv->LogPriorConstant), 1e-12);
  FreeStateModel(model);
}

}  // namespace
