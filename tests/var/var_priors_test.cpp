/*
 * Checks the VAR log prior against a slow reference built from gamma and normal densities, and
 * checks how prior settings are accepted or refused. ReferenceLogPrior walks the equations of a
 * finished record, taking its precision matrices from Precision or, for Orne-Kel, PsiPrecision.
 * MixedSpec supplies models whose equations differ in their numbers of states, so that mistakes in
 * counting show up. SetPriorsWith resets a model's priors with one value changed, for the refusal
 * tests and the tests of parameters that do not matter.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "error/error.h"
#include "matrix/matrix.h"
#include "support/child_process.h"
#include "support/var_fixtures.h"
#include "var/var_parameters.h"

namespace {

const double kLog2Pi = 1.837877066409345;

// q R' inv(Var) R with q = n_A0_states / n_coef_states[j] rounded toward zero.
Dense Precision(TMatrix R, TMatrix Var, int q) {
  Dense r = DenseFromMatrix(R);
  // The result has as many rows as R has columns, matching the free parameters b0 or bplus that it
  // weighs.
  Dense p = NaiveProduct(NaiveTranspose(r), NaiveProduct(DenseInverse(DenseFromMatrix(Var)), r));
  for (double &x : p.a) x *= q;
  return p;
}

// Orne-Kel precision of psi[j], from its closed form: the lag block is n_A0_states times
// that of S = inv(Aplus_prior[j]); constant k gets S's constant entries times the number of
// A0 states that use coefficient state k.
Dense PsiPrecision(const T_VAR_Parameters *p, int j) {
  // Orne-Kel allows exactly one exogenous variable, the constant, and it comes last among the
  // predetermined ones. That leaves npre - 1 lag coefficients, followed by one constant per
  // coefficient state.
  int lags = p->npre - 1, d = lags + p->n_coef_states[j];
  Dense S = DenseInverse(DenseFromMatrix(p->Aplus_prior[j]));
  Dense P(d, d);
  std::vector<int> uses(p->n_coef_states[j]);
  // With three Markov states, equation 0 of MixedSpec has coefficient states 0, 1, 0, so uses
  // becomes {2, 1}.
  for (int a = 0; a < p->n_A0_states; a++) uses[p->A0_column_states[j][a]]++;
  for (int r = 0; r < lags; r++)
    for (int c = 0; c < lags; c++) P(r, c) = p->n_A0_states * S(r, c);
  // Entries between two different constants stay zero, because an A0 state uses just one constant
  // per equation.
  for (int k = 0; k < p->n_coef_states[j]; k++) {
    for (int r = 0; r < lags; r++) P(r, lags + k) = P(lags + k, r) = uses[k] * S(r, lags);
    P(lags + k, lags + k) = uses[k] * S(lags, lags);
  }
  return P;
}

double ReferenceLogPrior(const T_VAR_Parameters *p) {
  double sum = 0.0;
  for (int j = 0; j < p->nvars; j++) {
    // Integer division is intended: 3 A0 states over 2 coefficient states gives 1, as in the
    // library.
    int q = p->n_A0_states / p->n_coef_states[j];
    // Starts at 1 because variance state 0 carries no density term; a single-state equation adds
    // nothing here.
    for (int k = 1; k < p->n_var_states[j]; k++)
      sum += GammaLogDensity(p->Zeta[j][k], p->zeta_a_prior->v[j], p->zeta_b_prior->v[j]);
    Dense P0 = Precision(p->U[j], p->A0_prior[j], q);
    for (int k = 0; k < p->n_coef_states[j]; k++) sum += NormalLogDensityPrecision(VectorValues(p->b0[j][k]), P0);
    if (p->Specification & SPEC_ORN_KEL) {
      // Coefficient state 0 has no free lambda, so the loop starts at 1. Each remaining element is
      // normal with mean 0 and variance lambda_prior.
      for (int k = 1; k < p->n_coef_states[j]; k++)
        for (double l : VectorValues(p->lambda[j][k]))
          sum += -0.5 * (kLog2Pi + std::log(p->lambda_prior)) - 0.5 * l * l / p->lambda_prior;
      // psi is one joint vector across coefficient states and uses exact counts, not the rounded
      // q: with three Markov states the constants weigh 2 and 1.
      sum += NormalLogDensityPrecision(VectorValues(p->psi[j]), PsiPrecision(p, j));
    } else if (p->V[j]) {
      // An equation without V has no free bplus and so skips this term.
      Dense Pplus = Precision(p->V[j], p->Aplus_prior[j], q);
      for (int k = 0; k < p->n_coef_states[j]; k++)
        sum += NormalLogDensityPrecision(VectorValues(p->bplus[j][k]), Pplus);
    }
  }
  return sum;
}

// Four Markov states; equation 0 has two coefficient and three variance states, equation 1
// two coefficient states and one variance state (no precision-scale term).
VarSpec MixedSpec(int flag, int nstates) {
  // Expects 3 or 4 states; any value but 4 gets the tables of width three. The pairs of
  // coefficient states are all distinct, which makes the number of A0 states equal to nstates.
  VarSpec spec = TwoStateSpec(flag);
  spec.nstates = nstates;
  if (nstates == 4) {
    spec.coef_states = {{0, 1, 0, 1}, {0, 0, 1, 1}};  // 4 A0 states, q = 2
    spec.var_states = {{0, 1, 2, 0}, {0, 0, 0, 0}};
  } else {
    spec.coef_states = {{0, 1, 0}, {0, 0, 1}};  // 3 A0 states, q = 3 / 2 = 1
    spec.var_states = {{0, 1, 2}, {0, 0, 0}};
  }
  spec.dim_b0 = {2, 1};
  // Orne-Kel needs a full V, so its dimensions are left as TwoStateSpec set them. Otherwise
  // equation 1 gets 3 columns under a random walk and no V in the general case.
  if (!(flag & SPEC_ORN_KEL)) spec.dim_bplus = {2, flag ? 3 : 0};
  spec.w_given = {0, 1};
  return spec;
}

struct PriorCase {
  const char *name;
  VarSpec spec;
};

std::vector<PriorCase> PriorCases() {
  return {{"general two states", TwoStateSpec(0)},
          {"general four states, no V in equation 1", MixedSpec(0, 4)},
          {"general three states", MixedSpec(0, 3)},
          {"random walk", MixedSpec(SPEC_RANDOM_WALK, 4)},
          {"Orne-Kel two states", TwoStateSpec(SPEC_ORN_KEL)},
          {"Orne-Kel four states", MixedSpec(SPEC_ORN_KEL, 4)},
          {"Orne-Kel three states", MixedSpec(SPEC_ORN_KEL, 3)}};
}

// The seed moves on with each case, so the models do not share random draws. The tolerance allows
// for rounding, as the two sides add their terms differently.
TEST(VarPriors, LogPriorIsSumOfGammaAndNormalLogDensities) {
  unsigned seed = 40;
  for (const PriorCase &c : PriorCases()) {
    TStateModel *model = CreateVarModel(c.spec, seed++);
    T_VAR_Parameters *p = VarTheta(model);
    EXPECT_NEAR(LogPrior_VAR(model), ReferenceLogPrior(p), 1e-10) << c.name;
    FreeStateModel(model);
  }
}

TEST(VarPriors, PrecisionMultiplierRoundsTowardZero) {
  const struct {
    int nstates, a0_states, q;
  } cases[] = {{4, 4, 2}, {3, 3, 1}};
  for (const auto &c : cases) {
    TStateModel *model = CreateVarModel(MixedSpec(0, c.nstates), 3);
    T_VAR_Parameters *p = VarTheta(model);
    ASSERT_EQ(p->n_A0_states, c.a0_states);
    // inverse_b0_prior already includes the multiplier. For three states an unrounded 3 / 2 would
    // make it 1.5 times the expected matrix.
    Dense expected = Precision(p->U[0], p->A0_prior[0], c.q);
    EXPECT_LT(MaxAbsDifference(DenseFromMatrix(p->inverse_b0_prior[0]), expected), 1e-12) << c.nstates;
    FreeStateModel(model);
  }
}

TEST(VarPriors, NonPositivePrecisionScaleMakesLogPriorMostNegative) {
  // NaN is listed because a plain test for zeta <= 0 is false for it and would let it through to
  // the result.
  const double values[] = {0.0, -0.5, NAN};
  for (double zeta : values) {
    TStateModel *model = CreateVarModel(MixedSpec(0, 4), 6);
    // Equation 0 has three variance states here, so state 2 is a free one that enters the prior.
    VarTheta(model)->Zeta[0][2] = zeta;
    EXPECT_EQ(LogPrior_VAR(model), -DBL_MAX) << zeta;
    FreeStateModel(model);
  }
}

TEST(VarPriors, InnerProductSymmetricReadsUpperTriangle) {
  TMatrix S = CreateMatrixFromDense(Dense(3, 3));
  const double upper[3][3] = {{2, 1, -1}, {0, 3, 0.5}, {0, 0, 4}};
  // Storage is by column, so i + 3 * k is row i, column k. The 99s below the diagonal would spoil
  // the result if they were read.
  for (int i = 0; i < 3; i++)
    for (int k = 0; k < 3; k++) S->M[i + 3 * k] = k >= i ? upper[i][k] : 99.0;  // lower ignored
  TVector x = CreateVector(3);
  x->v[0] = 1;
  x->v[1] = -2;
  x->v[2] = 0.5;
  // x'Sx with S symmetric from its upper triangle.
  double expected = 2 * 1 + 3 * 4 + 4 * 0.25 + 2 * (1 * -2 * 1 + 1 * 0.5 * -1 + -2 * 0.5 * 0.5);
  EXPECT_DOUBLE_EQ(InnerProductSymmetric(x, S), expected);
  TVector y = CreateVector(2);
  int old = kb_SetTerminalErrors(0), verbose = kb_SetVerboseErrors(0);
  // Zero is also a possible inner product, so the error code is what tells a failure apart.
  EXPECT_EQ(InnerProductSymmetric(y, S), 0.0);
  EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
  kb_SetTerminalErrors(old);
  kb_SetVerboseErrors(verbose);
  FreeVector(y);
  FreeVector(x);
  FreeMatrix(S);
}

// Prior parameters copied from a model, with one gamma or lambda value replaced.
void SetPriorsWith(TStateModel *model, int which, double value) {
  T_VAR_Parameters *p = VarTheta(model);
  // Copies are changed, not the model's own vectors; otherwise a refused call would still leave
  // the bad value in the model.
  TVector a = EquateVector(nullptr, p->zeta_a_prior), b = EquateVector(nullptr, p->zeta_b_prior);
  if (which == 0) a->v[0] = value;
  if (which == 1) b->v[0] = value;
  if (p->Specification & SPEC_ORN_KEL)
    SetPriors_VAR_OrneKel(p, p->A0_prior, p->Aplus_prior, a, b, which == 2 ? value : p->lambda_prior);
  else
    SetPriors_VAR(p, p->A0_prior, p->Aplus_prior, a, b);
  FreeVector(a);
  FreeVector(b);
}

// The gamma cases alter equation 0, which has several variance states, and the lambda cases use
// several coefficient states, so the bad value always belongs to a parameter in use.
TEST(VarPriors, NonPositiveGammaOrLambdaParametersAreRefused) {
  const struct {
    const char *name;
    int flag, which;
    double value;
  } cases[] = {{"a = 0", 0, 0, 0.0},      {"b < 0", 0, 1, -1.0},          {"b NaN", 0, 1, NAN},
               {"lambda 0", SPEC_ORN_KEL, 2, 0.0}, {"lambda NaN", SPEC_ORN_KEL, 2, NAN}};
  for (const auto &c : cases) {
    // Under the default masks the refusal ends the process with the argument error.
    ChildResult r = RunInChild([&] {
      TStateModel *model = CreateVarModel(MixedSpec(c.flag, 4), 2);
      SetPriorsWith(model, c.which, c.value);
    });
    EXPECT_TRUE(r.exited) << c.name;
    EXPECT_EQ(r.status, ERR_ARGUMENT) << c.name;
    EXPECT_EQ(r.err, "Argument error.\n") << c.name;

    // Made non-fatal, it leaves the priors as they were.
    TStateModel *model = CreateVarModel(MixedSpec(c.flag, 4), 2);
    double before = LogPrior_VAR(model);
    int old = kb_SetTerminalErrors(0), verbose = kb_SetVerboseErrors(0);
    // Cleared first so that the code read below can come only from this call.
    kb_ClearError();
    SetPriorsWith(model, c.which, c.value);
    EXPECT_EQ(kb_GetError(), ERR_ARGUMENT) << c.name;
    kb_SetTerminalErrors(old);
    kb_SetVerboseErrors(verbose);
    // Exact equality is right here: a refused call must not have touched the priors or the stored
    // constant.
    EXPECT_EQ(LogPrior_VAR(model), before) << c.name;
    FreeStateModel(model);
  }
}

TEST(VarPriors, UnusedGammaParametersAreNotChecked) {
  // Equation 1 has a single variance state: its gamma prior does not enter.
  TStateModel *model = CreateVarModel(MixedSpec(0, 4), 2);
  T_VAR_Parameters *p = VarTheta(model);
  TVector a = EquateVector(nullptr, p->zeta_a_prior), b = EquateVector(nullptr, p->zeta_b_prior);
  a->v[1] = 0.0;
  b->v[1] = -3.0;
  kb_ClearError();
  SetPriors_VAR(p, p->A0_prior, p->Aplus_prior, a, b);
  EXPECT_EQ(kb_GetError(), 0);
  // The unused value is stored as given, not replaced or dropped.
  EXPECT_EQ(p->zeta_b_prior->v[1], -3.0);
  EXPECT_NEAR(LogPrior_VAR(model), ReferenceLogPrior(p), 1e-10);
  FreeVector(a);
  FreeVector(b);
  FreeStateModel(model);
}

TEST(VarPriors, UnusedLambdaPriorLeavesConstantFinite) {
  // Orne-Kel with one coefficient state per equation: no lambda is free, so the lambda prior
  // variance does not enter the density or its constant, whatever its value.
  VarSpec spec = TwoStateSpec(SPEC_ORN_KEL);
  // With one coefficient state the reference's lambda loop never runs, so it does not evaluate the
  // bad variance either.
  spec.coef_states = {{0, 0}, {0, 0}};
  const double values[] = {0.0, -1.0, NAN};
  for (double lambda : values) {
    TStateModel *model = CreateVarModel(spec, 12);
    T_VAR_Parameters *p = VarTheta(model);
    kb_ClearError();
    SetPriorsWith(model, 2, lambda);
    EXPECT_EQ(kb_GetError(), 0) << lambda;
    // Taking the logarithm of 0 would give minus infinity, and of -1 or NaN a NaN, so a finite
    // constant shows that the term was left out.
    EXPECT_TRUE(std::isfinite(p->log_prior_constant)) << lambda;
    EXPECT_NEAR(LogPrior_VAR(model), ReferenceLogPrior(p), 1e-10) << lambda;
    FreeStateModel(model);
  }
}

// Unlike the argument refusals above, this one exits with status 1 and writes its message to
// standard output.
TEST(VarPriors, OrneKelSetUpWithoutOrneKelEndsTheProgram) {
  ChildResult r = RunInChild([] {
    TStateModel *model = CreateVarModel(TwoStateSpec(0), 2);
    T_VAR_Parameters *p = VarTheta(model);
    SetPriors_VAR_OrneKel(p, p->A0_prior, p->Aplus_prior, p->zeta_a_prior, p->zeta_b_prior, 1.0);
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Error SetPriors_VAR_OrneKel(): specification flag not set to SPEC_ORN_KEL\n");
}

}  // namespace
