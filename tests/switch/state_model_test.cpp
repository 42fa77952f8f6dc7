// The state model: construction and ownership, the validity protocol, and the free
// parameters of the transition matrices against independent constructions.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "arrays/array.h"
#include "matrix/matrix.h"
#include "support/child_process.h"
#include "support/dense_reference.h"
#include "support/mock_model.h"
#include "support/state_fixtures.h"
#include "switch/state_model.h"

namespace {

// The prior of ones gives every column the prior mean 1/n, which the creation test relies on.
TMarkovStateVariable *Unrestricted(int n, int T = 3) {
  return CreateMarkovStateVariable_NoRestrictions(n, T, ConstantMatrix(n, n, 1.0).get());
}

TStateModel *ModelOver(TMarkovStateVariable *sv) {
  return CreateMockModel(sv, CreateMockTheta(sv->nstates, sv->nobs, {}));
}

// The column-stochastic matrix whose Dirichlet vectors are one per column, taken from f.
Dense UnrestrictedFromFree(int n, const double *f) {
  // Each column takes n - 1 values from f and its last entry is the remainder to one. With n = 3,
  // column 1 reads f[2] and f[3], and f[2] = 0.5 with f[3] = 0.2 leaves 0.3 in the last row.
  Dense Q(n, n);
  for (int j = 0; j < n; j++) {
    double last = 1.0;
    for (int i = 0; i < n - 1; i++) last -= (Q(i, j) = f[j * (n - 1) + i]);
    Q(n - 1, j) = last;
  }
  return Q;
}

TEST(StateModel, CreatedValidAtThePriorMeanWithAUniformStart) {
  TStateModel *model = ModelOver(Unrestricted(3, 4));
  EXPECT_EQ(model->ValidTransitionMatrix, 1);
  EXPECT_EQ(model->ValidForwardRecursion, 0);
  EXPECT_EQ(model->UseLogFreeParametersQ, 0);
  EXPECT_EQ(model->n_degenerate_draws, 0);
  // The model and its record p point to the same theta, which is why the ownership test counts how
  // often it is destroyed.
  EXPECT_EQ(model->parameters, model->theta);
  EXPECT_EQ(model->p->p, model->theta);
  EXPECT_EQ(model->p->pLogPrior, model->routines->pLogPrior);
  EXPECT_EQ(model->p->pParameterDestructor, model->routines->pDestructor);
  // One entry more than the 4 observations, because index 0 holds the start before the first date.
  ASSERT_EQ(kb_DimA(model->V), 5);
  ASSERT_EQ(kb_DimA(model->Z), 5);
  ASSERT_EQ(kb_DimA(model->states_count), 3);
  for (int s = 0; s < 3; s++) {
    EXPECT_DOUBLE_EQ(model->V[0]->v[s], 1.0 / 3.0);
    EXPECT_EQ(model->states_count[s], 0);
  }
  for (int k = 0; k < 9; k++) EXPECT_DOUBLE_EQ(model->sv->Q->M[k], 1.0 / 3.0);
  FreeStateModel(model);
}

TEST(StateModel, ParametersHaveOneOwner) {
  // The counter is global, so it is reset before each part of the test.
  mock_theta_destroyed = 0;
  TStateModel *model = CreateStateModel_new(Unrestricted(2), CreateMockRoutines(), CreateMockTheta(2, 3, {}));
  FreeStateModel(model);
  EXPECT_EQ(mock_theta_destroyed, 1);

  // The seven-slot form: freeing the model and the caller's record destroys the parameters once.
  mock_theta_destroyed = 0;
  // The last argument is the number of free theta parameters, which the model must report through
  // its routine table further down.
  MockTheta *theta = CreateMockTheta(2, 3, {}, 1);
  TParameters *p = CreateMockParameters(theta);
  // The model takes over the parameters but not the record p, which the caller still frees. The
  // three optional routines stay null in this form.
  model = CreateStateModel(Unrestricted(2), p);
  EXPECT_EQ(model->theta, theta);
  EXPECT_EQ(model->routines->pDestructor, FreeMockTheta);
  EXPECT_EQ(model->routines->pStatesChanged, nullptr);
  EXPECT_EQ(model->routines->pThetaChanged, nullptr);
  EXPECT_EQ(model->routines->pInitializeForwardRecursion, nullptr);
  EXPECT_EQ(model->routines->pNumberFreeParametersTheta(model), 1);
  FreeStateModel(model);
  EXPECT_EQ(mock_theta_destroyed, 1);
  // The parameters are already gone with the model, so freeing the record must leave the count at
  // 1.
  FreeParameters(p);
  EXPECT_EQ(mock_theta_destroyed, 1);

  // A record that was never handed to a model still owns its parameters.
  mock_theta_destroyed = 0;
  FreeParameters(CreateMockParameters(CreateMockTheta(2, 3, {})));
  EXPECT_EQ(mock_theta_destroyed, 1);
  // Both functions accept null and do nothing visible.
  FreeParameters(nullptr);
  FreeStateModel(nullptr);
}

TEST(StateModel, ValidityProtocol) {
  TStateModel *model = ModelOver(Unrestricted(2));
  MockTheta *mock = Mock(model);
  // The likelihood is computed again before ThetaChanged below. Without that the flag would
  // already be 0 and the check would prove nothing.
  LogLikelihood_StatesIntegratedOut(model);
  EXPECT_EQ(model->ValidForwardRecursion, 1);
  TransitionMatricesChanged(model);
  EXPECT_EQ(model->ValidForwardRecursion, 0);
  LogLikelihood_StatesIntegratedOut(model);
  ThetaChanged(model);
  EXPECT_EQ(model->ValidForwardRecursion, 0);
  EXPECT_EQ(mock->theta_changed_calls, 1);
  StatesChanged(model);
  EXPECT_EQ(mock->states_changed_calls, 1);
  // Cleared by hand, so that the 1 checked next must come from setting the prior mean.
  model->ValidTransitionMatrix = 0;
  SetTransitionMatrixToPriorMean(model);
  EXPECT_EQ(model->ValidTransitionMatrix, 1);
  FreeStateModel(model);
}

TEST(FreeParameters, CountAndRoundTripAgainstIndependentConstructions) {
  // FreeDim (3, 2, 1): a vector of dimension 1 has no free parameter.
  MatrixPtr exclusion = MatrixFromRows(3, 3, {1, 1, 0, 1, 1, 0, 1, 0, 1});
  TStateModel *restricted =
      ModelOver(CreateMarkovStateVariable_Exclusion(3, 3, ConstantMatrix(3, 3, 1.0).get(), exclusion.get()));
  // The dimensions 3, 2 and 1 give 2 + 1 + 0 = 3 free parameters.
  EXPECT_EQ(NumberFreeParametersQ(restricted), 3);
  FreeStateModel(restricted);

  // Composite of an unrestricted 2-state chain and a 3-state chain with one lag: the vector is
  // the children's Dirichlet vectors in order, so Q is the Kronecker product of the two.
  StateVariablePtr base(Unrestricted(3));
  TStateModel *model = ModelOver(CompositeOf(3, {Unrestricted(2), CreateMarkovStateVariable_Lags(1, base.get())}));
  // The lag raises the second chain to 9 states but adds no parameters, as they belong to its 3
  // base states. That makes 8 values for an 18 by 18 matrix.
  ASSERT_EQ(NumberFreeParametersQ(model), 2 * 1 + 3 * 2);
  std::vector<double> f = SomeFreeParametersQ(model, 3);
  ConvertFreeParametersToQ(model, f.data());
  EXPECT_EQ(model->ValidTransitionMatrix, 1);
  EXPECT_EQ(model->ValidForwardRecursion, 0);
  // The first two values belong to the first child, so the second child's vectors start at offset
  // 2.
  Dense expected = NaiveKronecker(UnrestrictedFromFree(2, f.data()),
                                  LagEncodedReference(UnrestrictedFromFree(3, f.data() + 2), 3, 1));
  EXPECT_LT(MaxAbsDifference(DenseOf(model->sv->Q), expected), 1e-15);

  std::vector<double> back(f.size()), logs(f.size());
  ConvertQToFreeParameters(model, back.data());
  // Compared exactly, while the route through logarithms is allowed rounding.
  EXPECT_EQ(back, f);
  ConvertQToLogFreeParameters(model, logs.data());
  for (size_t k = 0; k < f.size(); k++) EXPECT_DOUBLE_EQ(logs[k], std::log(f[k]));
  ConvertLogFreeParametersToQ(model, logs.data());
  EXPECT_LT(MaxAbsDifference(DenseOf(model->sv->Q), expected), 1e-15);
  FreeStateModel(model);
}

struct SettingCase {
  const char *why;
  std::vector<double> f;
  bool log;
  int valid;
  std::vector<double> b;  // the Dirichlet vector when accepted
};

TEST(FreeParameters, SettingAcceptsProbabilityVectorsOnly) {
  // With 0.6 this overshoots one by about 2.2e-16, inside the allowance of about 3.3e-16, and the
  // last entry is stored as 0 instead of a negative number. An overshoot of 0.01 is refused.
  const double slack = 0.4 + 2e-16;
  // For logarithms, 0 means probability one and -INFINITY means zero. The value 1e-300 is there
  // because its exponential rounds to exactly 1, so the sign of the logarithm itself has to be
  // tested.
  const SettingCase cases[] = {
      {"inside the simplex", {0.6, 0.3}, false, 1, {0.6, 0.3, 0.1}},
      {"remainder -2.2e-16, within 3 x 1.11e-16", {0.6, slack}, false, 1, {0.6, slack, 0.0}},
      {"remainder -0.01", {0.6, 0.41}, false, 0, {}},
      {"negative value", {-0.1, 0.5}, false, 0, {}},
      {"NaN value", {NAN, 0.5}, false, 0, {}},
      {"log values", {std::log(0.5), std::log(0.25)}, true, 1, {0.5, 0.25, 0.25}},
      {"log value 0", {0.0, -INFINITY}, true, 1, {1.0, 0.0, 0.0}},
      {"log value above 0", {1e-300, -1.0}, true, 0, {}},
      {"log NaN", {NAN, -1.0}, true, 0, {}},
      {"log remainder below 0", {std::log(0.6), std::log(0.41)}, true, 0, {}},
  };
  for (const SettingCase &c : cases) {
    SCOPED_TRACE(c.why);
    // A mixture has one Dirichlet vector shared by all columns, so three states need only two free
    // values and each row of Q is constant.
    TStateModel *model = ModelOver(CreateMarkovStateVariable_Mixture(3, 2, ConstantMatrix(3, 3, 1.0).get()));
    // Starts from the known vector (0.2, 0.3, 0.5), so a rejected point can be shown to leave it
    // in place.
    double before[] = {0.2, 0.3};
    ConvertFreeParametersToQ(model, before);
    // Makes a separate copy, freed at the end of the loop, since comparing Q with itself would
    // prove nothing.
    TMatrix Q = EquateMatrix(nullptr, model->sv->Q);
    LogLikelihood_StatesIntegratedOut(model);
    (c.log ? ConvertLogFreeParametersToQ : ConvertFreeParametersToQ)(model, const_cast<double *>(c.f.data()));
    EXPECT_EQ(model->ValidTransitionMatrix, c.valid);
    if (c.valid) {
      // The vector may differ by rounding when it comes from logarithms, but Q must then hold
      // exactly the same values as the vector.
      for (int k = 0; k < 3; k++) EXPECT_DOUBLE_EQ(model->sv->B->v[k], c.b[k]) << k;
      for (int j = 0; j < 3; j++)
        for (int i = 0; i < 3; i++) EXPECT_EQ(Element(model->sv->Q, i, j), model->sv->B->v[i]);
    } else {
      // A rejected point changes neither the Dirichlet vectors nor Q.
      EXPECT_EQ(model->sv->B->v[0], 0.2);
      EXPECT_EQ(model->sv->B->v[1], 0.3);
      EXPECT_EQ(MaxAbsDifference(DenseOf(model->sv->Q), DenseOf(Q)), 0.0);
      // Q still holds the earlier accepted values, yet the likelihood must go by the validity flag
      // and not use them.
      EXPECT_EQ(LogLikelihood_StatesIntegratedOut(model), -DBL_MAX);
      // The recursion flag is checked for the plain setter only.
      if (!c.log) {
        EXPECT_EQ(model->ValidForwardRecursion, 0);
      }
    }
    FreeMatrix(Q);
    FreeStateModel(model);
  }
}

TEST(FreeParameters, ConvertingInvalidTransitionMatricesStops) {
  for (bool log : {false, true}) {
    // The value -0.5 is rejected, which leaves the matrices invalid, and the conversion back then
    // stops the process with status 1. Both forms report the same message, naming the function
    // without logarithms.
    ChildResult r = RunStopping([log] {
      TStateModel *model = ModelOver(Unrestricted(2));
      double f[] = {-0.5, 0.5};
      ConvertFreeParametersToQ(model, f);
      (log ? ConvertQToLogFreeParameters : ConvertQToFreeParameters)(model, f);
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ConvertQToFreeParameters():  Transition matrices not valid.\n");
  }
}

TEST(FreeParameters, ThetaGoesThroughTheRoutineTable) {
  TStateModel *model = CreateMockModel(Unrestricted(2), CreateMockTheta(2, 3, {}, 2));
  // Makes the forward recursion valid first, so the 0 checked at the end shows that setting theta
  // cleared it.
  LogLikelihood_StatesIntegratedOut(model);
  double theta[] = {0.5, -1.5};
  ConvertFreeParametersToTheta(model, theta);
  EXPECT_EQ(Mock(model)->theta[1], -1.5);
  EXPECT_EQ(Mock(model)->theta_changed_calls, 1);
  EXPECT_EQ(model->ValidForwardRecursion, 0);
  FreeStateModel(model);
}

}  // namespace
