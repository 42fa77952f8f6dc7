#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "arrays/array.h"
#include "error/error.h"
#include "matrix/matrix.h"
#include "support/brute_force.h"
#include "support/mock_model.h"
#include "support/var_fixtures.h"
#include "switch/state_model.h"
#include "var/var_parameters.h"

namespace {

// A0(s), A+(s) and Xi(s) assembled straight from the record's columns.
struct StateMatrices {
  Dense A0, Aplus, Xi;
};

StateMatrices Assemble(const T_VAR_Parameters *p, int s) {
  int n = p->nvars, m = p->npre;
  StateMatrices r{Dense(n, n), Dense(m, n), Dense(n, n)};
  for (int j = 0; j < n; j++) {
    int k = p->coef_states[j][s];
    for (int i = 0; i < n; i++) r.A0(i, j) = p->A0[j][k]->v[i];
    for (int i = 0; i < m; i++) r.Aplus(i, j) = p->Aplus[j][k]->v[i];
    r.Xi(j, j) = p->Zeta[j][p->var_states[j][s]];
  }
  return r;
}

// y_t' A0 = x_t' A+ + e_t' with Var(e_t) = inv(Xi): y_t is normal with mean
// inv(A0)' A+' x_t and covariance inv(A0 Xi A0').
double ReferenceLogDensity(const T_VAR_Parameters *p, int s, int t) {
  StateMatrices m = Assemble(p, s);
  Dense x(p->npre, 1), y(p->nvars, 1);
  for (int i = 0; i < p->npre; i++) x(i, 0) = p->X[t]->v[i];
  for (int i = 0; i < p->nvars; i++) y(i, 0) = p->Y[t]->v[i];
  Dense mean = NaiveProduct(NaiveTranspose(DenseInverse(m.A0)), NaiveProduct(NaiveTranspose(m.Aplus), x));
  Dense sigma = DenseInverse(NaiveProduct(NaiveProduct(m.A0, m.Xi), NaiveTranspose(m.A0)));
  return NormalLogDensityCovariance(y.a, mean.a, sigma);
}

class VarLikelihood : public ::testing::TestWithParam<int> {};

TEST_P(VarLikelihood, EqualsNormalDensityWithCacheStaleAndCurrent) {
  TStateModel *model = CreateVarModel(TwoStateSpec(GetParam()), 17);
  T_VAR_Parameters *p = VarTheta(model);
  ASSERT_EQ(p->n_A0_states, 2);
  for (int pass = 0; pass < 2; pass++) {
    if (pass == 0) {
      ThetaChanged(model);
      ASSERT_EQ(p->valid_dot_products, 0);
    } else {
      InitializeForwardRecursion_VAR(model);
      ASSERT_EQ(p->valid_dot_products, 1);
    }
    for (int s = 0; s < p->nstates; s++)
      for (int t = 1; t <= p->nobs; t++)
        EXPECT_NEAR(LogConditionalProbability_VAR(s, t, model), ReferenceLogDensity(p, s, t), 1e-10)
            << "pass " << pass << " state " << s << " observation " << t;
    EXPECT_EQ(p->valid_dot_products, pass);  // a stale cache is read around, not refilled
    EXPECT_EQ(p->valid_log_abs_det_A0, 1);
  }
  FreeStateModel(model);
}

INSTANTIATE_TEST_SUITE_P(Specifications, VarLikelihood,
                         ::testing::Values(0, SPEC_RANDOM_WALK, SPEC_ORN_KEL | SPEC_RANDOM_WALK));

TEST(VarLikelihood, CurrentCacheIsUsedUntilThetaChanges) {
  TStateModel *model = CreateVarModel(TwoStateSpec(0), 5);
  T_VAR_Parameters *p = VarTheta(model);
  InitializeForwardRecursion_VAR(model);
  double before = LogConditionalProbability_VAR(1, 2, model);
  // A change the model is not told about leaves the cached products in use.
  for (int i = 0; i < p->npre; i++) p->Aplus[0][1]->v[i] += 1.0;
  EXPECT_EQ(LogConditionalProbability_VAR(1, 2, model), before);
  ThetaChanged(model);
  EXPECT_NEAR(LogConditionalProbability_VAR(1, 2, model), ReferenceLogDensity(p, 1, 2), 1e-10);
  EXPECT_NE(LogConditionalProbability_VAR(1, 2, model), before);
  FreeStateModel(model);
}

TEST(VarLikelihood, OneVariableClosedForm) {
  // nvars = 1, A0 = (2), A+ = 0, zeta = 1, y_t = 1: -0.5 ln 2pi + ln 2 - 0.5 * 4.
  VarSpec spec;
  spec.nvars = 1;
  spec.nlags = 0;
  spec.nexg = 1;
  spec.nstates = 1;
  spec.nobs = 1;
  spec.coef_states = {{0}};
  spec.var_states = {{0}};
  spec.dim_b0 = {1};
  spec.dim_bplus = {1};
  TStateModel *model = CreateVarModel(spec, 3);
  T_VAR_Parameters *p = VarTheta(model);
  p->A0[0][0]->v[0] = 2.0;
  p->Aplus[0][0]->v[0] = 0.0;
  p->Zeta[0][0] = 1.0;
  p->Y[1]->v[0] = 1.0;
  ThetaChanged(model);
  EXPECT_NEAR(LogConditionalProbability_VAR(0, 1, model), -0.5 * std::log(2.0 * M_PI) + std::log(2.0) - 2.0, 1e-14);
  FreeStateModel(model);
}

TEST(VarLikelihood, NonPositivePrecisionScaleIsLogOfZero) {
  const double values[] = {0.0, -1.0, NAN};
  for (double zeta : values) {
    TStateModel *model = CreateVarModel(TwoStateSpec(0), 9);
    T_VAR_Parameters *p = VarTheta(model);
    p->Zeta[1][1] = zeta;  // equation 1, variance state 1, used by Markov state 1 only
    for (int cached = 0; cached < 2; cached++) {
      if (cached) InitializeForwardRecursion_VAR(model);
      EXPECT_EQ(LogConditionalProbability_VAR(1, 3, model), -DBL_MAX) << zeta;
      EXPECT_GT(LogConditionalProbability_VAR(0, 3, model), -DBL_MAX) << zeta;
    }
    FreeStateModel(model);
  }
}

TEST(VarLikelihood, SharedColumnUpdatesEveryA0StateThatUsesIt) {
  VarSpec spec = TwoStateSpec(0);
  spec.nstates = 4;
  // A0 states: (0,0) (1,0) (0,1), and state 3 shares (0,0) with state 0.
  spec.coef_states = {{0, 1, 0, 0}, {0, 0, 1, 0}};
  spec.var_states = {{0, 0, 0, 1}, {0, 0, 0, 0}};
  TStateModel *model = CreateVarModel(spec, 21);
  T_VAR_Parameters *p = VarTheta(model);
  ASSERT_EQ(p->n_A0_states, 3);
  EXPECT_EQ(p->A0_states[3], p->A0_states[0]);
  ComputeLogAbsDetA0_All(p);
  std::vector<double> old(p->log_abs_det_A0->v, p->log_abs_det_A0->v + 3);
  p->A0[0][0]->v[1] += 0.75;
  ComputeLogAbsDetA0(0, 0, p);
  for (int a = 0; a < 3; a++) {
    int s = a;  // Markov states 0, 1, 2 carry A0 states 0, 1, 2
    double expected = DenseLogAbsDeterminant(Assemble(p, s).A0);
    if (a == 1)
      EXPECT_EQ(p->log_abs_det_A0->v[a], old[a]) << "A0 state 1 does not use column 0 in state 0";
    else
      EXPECT_NEAR(p->log_abs_det_A0->v[a], expected, 1e-12) << a;
  }
  FreeStateModel(model);
}

TEST(VarLikelihood, SingularA0GivesMostNegativeDeterminant) {
  TStateModel *model = CreateVarModel(TwoStateSpec(0), 4);
  T_VAR_Parameters *p = VarTheta(model);
  for (int i = 0; i < 2; i++) p->A0[1][0]->v[i] = 0.0;
  ThetaChanged(model);
  EXPECT_LT(LogConditionalProbability_VAR(0, 1, model), -1e300);
  EXPECT_EQ(p->log_abs_det_A0->v[0], -DBL_MAX);
  FreeStateModel(model);
}

uint64_t Bits(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// Four variables (so that the order of the sum over the equations shows), three states, the
// equations switching with different states and sharing (coefficient, variance) pairs.
VarSpec FourVariableSpec(int flag) {
  VarSpec spec;
  spec.flag = flag;
  spec.nvars = 4;
  spec.nstates = 3;
  spec.coef_states = {{0, 1, 1}, {0, 0, 0}, {0, 1, 2}, {0, 0, 1}};
  spec.var_states = {{0, 1, 0}, {0, 0, 1}, {0, 0, 0}, {1, 0, 1}};
  spec.dim_b0 = {4, 3, 2, 4};
  spec.dim_bplus = {5, 5, 5, 5};
  spec.w_given = {0, 1, 0, 1};
  return spec;
}

// The recursion's per-date kernel returns the density to the bit, for every specification,
// with a precision scale that is 0 or NaN in one variance state and with a singular A0 state;
// it writes only the entries of reachable states, and with a stale cache it still agrees.
TEST_P(VarLikelihood, PerDateKernelIsTheDensityBitForBit) {
  const double zetas[] = {0.8, 0.0, NAN};
  for (const VarSpec &spec : {TwoStateSpec(GetParam()), FourVariableSpec(GetParam())})
    for (double zeta : zetas)
      for (int singular = 0; singular < 2; singular++) {
        SCOPED_TRACE(::testing::Message() << spec.nvars << " variables, zeta " << zeta << ", singular " << singular);
        TStateModel *model = CreateVarModel(spec, 31);
        T_VAR_Parameters *p = VarTheta(model);
        int n = p->nstates;
        p->Zeta[0][1] = zeta;  // equation 0, variance state 1, used by Markov state 1
        if (singular)
          for (int i = 0; i < p->nvars; i++) p->A0[1][0]->v[i] = 0.0;
        ThetaChanged(model);
        for (int stale = 0; stale < 2; stale++) {
          if (stale)
            ThetaChanged(model);
          else
            InitializeForwardRecursion_VAR(model);
          for (int t = 1; t <= p->nobs; t++) {
            std::vector<double> z(n, 0.25), u(n, 7.0);
            if (t % 2) z[1] = 0.0;  // state 1 unreachable at odd dates
            DateLogConditionalProbabilities_VAR(t, z.data(), u.data(), model);
            for (int s = 0; s < n; s++)
              if (z[s] > 0.0)
                EXPECT_EQ(Bits(u[s]), Bits(LogConditionalProbability_VAR(s, t, model))) << "t " << t << " s " << s;
              else
                EXPECT_EQ(u[s], 7.0) << "t " << t << " s " << s;
          }
        }
        FreeStateModel(model);
      }
}

// The draws set precision scales without a change notification; the next recursion's kernel
// must see them, as the density does.
TEST(VarLikelihood, PerDateKernelSeesPrecisionScalesSetWithoutNotice) {
  TStateModel *model = CreateVarModel(TwoStateSpec(0), 12);
  T_VAR_Parameters *p = VarTheta(model);
  const double z[] = {0.5, 0.5};
  double u[2];
  InitializeForwardRecursion_VAR(model);
  DateLogConditionalProbabilities_VAR(1, z, u, model);
  p->Zeta[1][1] *= 3.0;
  InitializeForwardRecursion_VAR(model);
  DateLogConditionalProbabilities_VAR(1, z, u, model);
  EXPECT_EQ(Bits(u[1]), Bits(LogConditionalProbability_VAR(1, 1, model)));
  FreeStateModel(model);
}

// A caller's tempered density in slot 0 is what the recursion integrates, although the
// table's per-date kernel still computes the VAR's own density.
double TemperedDensity(int s, int t, TStateModel *model) { return 0.5 * LogConditionalProbability_VAR(s, t, model); }

TEST(VarLikelihood, RecursionIntegratesAReplacedDensity) {
  TStateModel *model = CreateVarModel(TwoStateSpec(0), 23);
  T_VAR_Parameters *p = VarTheta(model);
  model->routines->pLogConditionalLikelihood = TemperedDensity;
  PathSums expected = BruteForcePathSums(p->nstates, p->nobs, TransitionMatrixOf(model), InitialDistributionOf(model),
                                         [p](int s, int t) { return 0.5 * ReferenceLogDensity(p, s, t); });
  EXPECT_NEAR(LogLikelihood_StatesIntegratedOut(model), expected.log_likelihood, 1e-9);
  FreeStateModel(model);
}

// Moving one free parameter at a time (as a numerical gradient does) and refilling the cache
// gives every dot product as DotProduct forms it from the current columns, and the kernel
// the density.
TEST_P(VarLikelihood, RefilledDotProductsFollowEveryColumnChange) {
  VarSpec spec = TwoStateSpec(GetParam());
  spec.nobs = 9;  // the four-date blocks and a remainder
  TStateModel *model = CreateVarModel(spec, 44);
  T_VAR_Parameters *p = VarTheta(model);
  std::vector<double> f(NumberFreeParametersVAR(model));
  VARToFreeParameters(model, f.data());
  InitializeForwardRecursion_VAR(model);
  for (size_t i = 0; i <= f.size(); i++) {
    std::vector<double> g = f;
    if (i < f.size()) g[i] += 0.125;  // and at the end, back to the start
    FreeParametersToVAR(model, g.data());
    ASSERT_EQ(p->valid_dot_products, 0);
    InitializeForwardRecursion_VAR(model);
    for (int t = 1; t <= p->nobs; t++)
      for (int j = 0; j < p->nvars; j++)
        for (int k = 0; k < p->n_coef_states[j]; k++) {
          ASSERT_EQ(Bits(p->A0_dot_products[t][j][k]), Bits(DotProduct(p->Y[t], p->A0[j][k])))
              << "parameter " << i << " t " << t << " j " << j << " k " << k;
          ASSERT_EQ(Bits(p->Aplus_dot_products[t][j][k]), Bits(DotProduct(p->X[t], p->Aplus[j][k])))
              << "parameter " << i << " t " << t << " j " << j << " k " << k;
        }
    // The kernel reads the residuals kept beside the products.
    const double z[] = {1.0, 1.0};
    for (int t = 1; t <= p->nobs; t++) {
      double u[2];
      DateLogConditionalProbabilities_VAR(t, z, u, model);
      for (int s = 0; s < 2; s++)
        ASSERT_EQ(Bits(u[s]), Bits(LogConditionalProbability_VAR(s, t, model))) << "parameter " << i << " t " << t;
    }
  }
  FreeStateModel(model);
}

// Per-state sums of the data, brute force.
void ExpectSumsMatch(const T_VAR_Parameters *p, const std::vector<int> &S) {
  for (int s = 0; s < p->nstates; s++) {
    Dense yy(p->nvars, p->nvars), xy(p->npre, p->nvars), xx(p->npre, p->npre);
    int count = 0;
    for (int t = 1; t <= p->nobs; t++) {
      if (S[t] != s) continue;
      count++;
      for (int i = 0; i < p->nvars; i++)
        for (int k = 0; k < p->nvars; k++) yy(i, k) += p->Y[t]->v[i] * p->Y[t]->v[k];
      for (int i = 0; i < p->npre; i++)
        for (int k = 0; k < p->nvars; k++) xy(i, k) += p->X[t]->v[i] * p->Y[t]->v[k];
      for (int i = 0; i < p->npre; i++)
        for (int k = 0; k < p->npre; k++) xx(i, k) += p->X[t]->v[i] * p->X[t]->v[k];
    }
    EXPECT_EQ(p->T[s], count);
    EXPECT_LT(MaxAbsDifference(DenseFromMatrix(p->YY[s]), yy), 1e-12);
    EXPECT_LT(MaxAbsDifference(DenseFromMatrix(p->XY[s]), xy), 1e-12);
    EXPECT_LT(MaxAbsDifference(DenseFromMatrix(p->XX[s]), xx), 1e-12);
  }
}

TEST(VarLikelihood, IncrementalStateSumsMatchFullRebuild) {
  TStateModel *model = CreateVarModel(TwoStateSpec(0), 8);
  T_VAR_Parameters *p = VarTheta(model);
  int *S = static_cast<int *>(kb_CreateArray(&kb_IntSpecs, p->nobs + 1));
  std::vector<std::vector<int>> paths = {{0, 0, 1, 1, 0, 1, 0}, {0, 0, 1, 0, 0, 1, 0}, {1, 1, 1, 1, 1, 1, 1}};
  for (const auto &path : paths) {
    for (int t = 0; t <= p->nobs; t++) S[t] = path[t];
    StatesChanged(model);
    EXPECT_EQ(p->valid_state_dependent_fields, 0);
    UpdateStateDependentFields(p, S);
    EXPECT_EQ(p->valid_state_dependent_fields, 1);
    EXPECT_EQ(p->valid_state_dependent_fields_previous, 1);
    ExpectSumsMatch(p, path);
  }
  kb_FreeArray(S);
  FreeStateModel(model);
}

TEST(VarLikelihood, OutOfRangeStateOrObservationIsRefused) {
  TStateModel *model = CreateVarModel(TwoStateSpec(0), 2);
  int old = kb_SetTerminalErrors(0), verbose = kb_SetVerboseErrors(0);
  const int cases[][2] = {{-1, 1}, {2, 1}, {0, 0}, {0, 7}};
  for (const auto &c : cases) {
    kb_ClearError();
    EXPECT_EQ(LogConditionalProbability_VAR(c[0], c[1], model), -DBL_MAX);
    EXPECT_EQ(kb_GetError(), ERR_ARGUMENT);
  }
  kb_SetTerminalErrors(old);
  kb_SetVerboseErrors(verbose);
  FreeStateModel(model);
}

}  // namespace
