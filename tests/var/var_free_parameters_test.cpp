/*
 * Checks how the coefficients of a VAR model are packed into a flat vector of free parameters,
 * unpacked again and derived from one another. One table of specifications drives the first three
 * tests, which cover the vector's length and round trip, the relations tying A0 and A+ to the
 * smaller parameter blocks, and the way back from A0 and A+. The other tests build their own
 * models for the reset values, the choice of lambda and the error exit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/child_process.h"
#include "support/var_fixtures.h"
#include "var/var_parameters.h"

namespace {

// The number of states comes from the first row of coef, so coef must not be empty. Each row
// belongs to one equation and maps a regime to that equation's own state: {0, 0} means both
// regimes share one state.
VarSpec WithStates(VarSpec spec, std::vector<std::vector<int>> coef, std::vector<std::vector<int>> var) {
  spec.nstates = static_cast<int>(coef[0].size());
  spec.coef_states = coef;
  spec.var_states = var;
  return spec;
}

struct CountCase {
  const char *name;
  VarSpec spec;
  int expected;
};

// Expected counts are worked out by hand, block by block. In the last case equation 1 has one
// state of each kind, giving b0 2*2 + 2, b+ 2*3 + 3 and a single zeta, 16 in all.
std::vector<CountCase> CountCases() {
  VarSpec no_v = TwoStateSpec(0);
  // A zero dimension leaves equation 1 with no b+, so b+ adds only 2*3 + 0 = 6 to the count.
  no_v.dim_bplus = {3, 0};
  no_v.w_given = {1, 1};
  VarSpec partial = TwoStateSpec(SPEC_RANDOM_WALK);
  partial.dim_bplus = {1, 2};
  partial.dim_b0 = {1, 2};
  return {
      // 2*2*2 b0, 2*1*2 lambda, 2*(2 + 2) psi.
      {"Orne-Kel, one variance state", WithStates(TwoStateSpec(SPEC_ORN_KEL), {{0, 1}, {0, 1}}, {{0, 0}, {0, 0}}), 20},
      {"Orne-Kel, two variance states", TwoStateSpec(SPEC_ORN_KEL), 22},
      // 8 b0, 2*2*3 b+, 2 zeta.
      {"general", TwoStateSpec(0), 22},
      {"general, equation 1 without V", no_v, 8 + 6 + 2},
      // b0 2*1 + 2*2, b+ 2*1 + 2*2, zeta 2.
      {"random walk, partial V", partial, 6 + 6 + 2},
      {"general, one coefficient state in equation 1",
       WithStates(TwoStateSpec(0), {{0, 1}, {0, 0}}, {{0, 1}, {0, 0}}), 4 + 2 + 6 + 3 + 1},
  };
}

TEST(VarFreeParameters, CountAndRoundTripPerSpecification) {
  unsigned seed = 60;
  for (const CountCase &c : CountCases()) {
    TStateModel *model = CreateVarModel(c.spec, seed++);
    T_VAR_Parameters *p = VarTheta(model);
    int n = NumberFreeParametersVAR(model);
    EXPECT_EQ(n, c.expected) << c.name;
    // Zeta must be the last block of the vector; the loop below relies on this to shift scales
    // only.
    EXPECT_EQ(ZetaIndex(p) + ZetaLength(p), n) << c.name;
    Dense f = RandomDense(n, 1, seed);
    for (int i = ZetaIndex(p); i < n; i++) f.a[i] = 2.0 + f.a[i];
    FreeParametersToVAR(model, f.a.data());
    std::vector<double> g(n);
    VARToFreeParameters(model, g.data());
    // Equality is exact because unpacking and packing must carry the values through without
    // rounding.
    EXPECT_EQ(g, f.a) << c.name;
    FreeStateModel(model);
  }
}

// A0 and A+ of every equation and coefficient state satisfy the specification's relations.
void ExpectCoefficientsFollowRelations(const T_VAR_Parameters *p, const char *name) {
  int nvars = p->nvars, npre = p->npre, c = nvars * p->nlags;
  for (int j = 0; j < nvars; j++)
    for (int k = 0; k < p->n_coef_states[j]; k++) {
      Dense b0(p->dim_b0[j], 1);
      b0.a = VectorValues(p->b0[j][k]);
      Dense a0 = NaiveProduct(DenseFromMatrix(p->U[j]), b0);
      for (int i = 0; i < nvars; i++) EXPECT_NEAR(p->A0[j][k]->v[i], a0.a[i], 1e-14) << name;
      std::vector<double> bplus(npre, 0.0);
      if (p->Specification & SPEC_ORN_KEL) {
        // Lambda has one entry per variable, reused at every lag through m % nvars, while psi has
        // one per lag coefficient.
        for (int m = 0; m < c; m++) bplus[m] = p->lambda[j][k]->v[m % nvars] * p->psi[j]->v[m];
        // Constants are not scaled by lambda: psi holds one per coefficient state after the lag
        // terms. With npre 3, state 1 reads psi[3].
        bplus[c] = p->psi[j]->v[npre - 1 + k];
        EXPECT_EQ(p->constant[j]->v[k], bplus[c]) << name;
      }
      std::vector<double> aplus(npre, 0.0);
      // Without b+ the V term is zero, and A+ comes from the A0 part alone.
      if (p->bplus[j]) {
        if (p->Specification & SPEC_ORN_KEL) {
          for (int m = 0; m < npre; m++) EXPECT_NEAR(p->bplus[j][k]->v[m], bplus[m], 1e-15) << name;
        }
        Dense V = DenseFromMatrix(p->V[j]);
        for (int i = 0; i < npre; i++)
          for (int m = 0; m < V.cols; m++) aplus[i] += V(i, m) * p->bplus[j][k]->v[m];
      }
      // The random walk adds a0 to the first nvars entries, which equals a W of minus the identity
      // there; otherwise A+ = V b+ - W a0.
      if (p->Specification & SPEC_RANDOM_WALK) {
        for (int i = 0; i < nvars; i++) aplus[i] += a0.a[i];
      } else if (p->W[j]) {
        Dense W = DenseFromMatrix(p->W[j]);
        for (int i = 0; i < npre; i++)
          for (int m = 0; m < nvars; m++) aplus[i] -= W(i, m) * a0.a[m];
      }
      for (int i = 0; i < npre; i++) EXPECT_NEAR(p->Aplus[j][k]->v[i], aplus[i], 1e-14) << name << " j " << j;
    }
}

TEST(VarFreeParameters, CoefficientsFollowTheRestrictions) {
  unsigned seed = 80;
  for (const CountCase &c : CountCases()) {
    TStateModel *model = CreateVarModel(c.spec, seed++);
    ExpectCoefficientsFollowRelations(VarTheta(model), c.name);
    FreeStateModel(model);
  }
}

TEST(VarFreeParameters, DerivingFromA0AndAplusRecoversTheFreeParameters) {
  // Orthonormal U and V: b0 = U'a0 and b+ = V'(a+ + W a0) invert the forward maps exactly;
  // under Orne-Kel lambda and psi come back wherever psi is not zero.
  unsigned seed = 90;
  for (const CountCase &c : CountCases()) {
    TStateModel *model = CreateVarModel(c.spec, seed++);
    T_VAR_Parameters *p = VarTheta(model);
    int n = NumberFreeParametersVAR(model);
    std::vector<double> f(n), g(n);
    VARToFreeParameters(model, f.data());
    Update_b0_bplus_from_A0_Aplus(p);
    // Under Orne-Kel the free vector holds lambda and psi instead of b+, so they must be derived
    // after b+ has been updated.
    if (p->Specification & SPEC_ORN_KEL) Update_lambda_psi_from_bplus(p);
    VARToFreeParameters(model, g.data());
    for (int i = 0; i < n; i++) EXPECT_NEAR(g[i], f[i], 1e-13) << c.name << " element " << i;
    FreeStateModel(model);
  }
}

TEST(VarFreeParameters, RoundTripResetsReferenceScaleAndLambda) {
  TStateModel *model = CreateVarModel(TwoStateSpec(SPEC_ORN_KEL), 5);
  T_VAR_Parameters *p = VarTheta(model);
  // The scale and lambda of state 0 are fixed at 1 and left out of the vector, so 3 and 7 are lost
  // on the way back.
  p->Zeta[0][0] = 3.0;
  p->lambda[1][0]->v[0] = 7.0;
  std::vector<double> f(NumberFreeParametersVAR(model));
  VARToFreeParameters(model, f.data());
  FreeParametersToVAR(model, f.data());
  EXPECT_EQ(p->Zeta[0][0], 1.0);
  EXPECT_EQ(p->lambda[1][0]->v[0], 1.0);
  EXPECT_EQ(p->valid_dot_products, 0);
  EXPECT_EQ(model->ValidForwardRecursion, 0);
  FreeStateModel(model);
}

// Lambda is state 1's coefficient divided by psi, at the lag where psi is largest in magnitude. In
// the tie, position 1 gives 3 / -0.5 = -6, where position 0 would give 1 / 0.5 = 2.
TEST(VarFreeParameters, LambdaFromBplusTakesLargestLagHigherOnTies) {
  // One variable, two lags, a constant: lag positions 0 and 1 of variable 0.
  VarSpec spec;
  spec.flag = SPEC_ORN_KEL;
  spec.nvars = 1;
  spec.nlags = 2;
  spec.nexg = 1;
  spec.nstates = 2;
  spec.coef_states = {{0, 1}};
  spec.var_states = {{0, 0}};
  spec.dim_b0 = {1};
  spec.dim_bplus = {3};
  const struct {
    double psi0, psi1, b0, b1, lambda;
  } cases[] = {
      {0.5, -0.5, 1.0, 3.0, -6.0},  // tie: position 1
      {0.25, -0.5, 1.0, 3.0, -6.0}, // larger magnitude at position 1
      {-2.0, 0.5, 4.0, 1.0, -2.0},  // larger magnitude at position 0
      {0.0, 0.0, 1.0, 3.0, 0.0},    // all lag coefficients zero
  };
  for (const auto &c : cases) {
    TStateModel *model = CreateVarModel(spec, 1);
    T_VAR_Parameters *p = VarTheta(model);
    double *b = p->bplus[0][0]->v;
    // State 0 has lambda 1, so its lag coefficients serve directly as psi.
    b[0] = c.psi0;
    b[1] = c.psi1;
    b[2] = 0.3;
    b = p->bplus[0][1]->v;
    b[0] = c.b0;
    b[1] = c.b1;
    b[2] = -0.7;
    Update_lambda_psi_from_bplus(p);
    EXPECT_EQ(p->lambda[0][1]->v[0], c.lambda) << c.psi0 << " " << c.psi1;
    EXPECT_EQ(p->constant[0]->v[0], 0.3);
    EXPECT_EQ(p->constant[0]->v[1], -0.7);
    EXPECT_EQ(p->lambda[0][0]->v[0], 1.0);
    FreeStateModel(model);
  }
}

TEST(VarFreeParameters, BplusFromLambdaPsiNeedsOrneKel) {
  // The call ends its process with status 1, so it runs in a child to keep the test runner alive.
  ChildResult r = RunInChild([] {
    TStateModel *model = CreateVarModel(TwoStateSpec(0), 2);
    Update_bplus_from_lambda_psi(VarTheta(model));
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  // The message is compared in full, including the newline, so rewording it means changing this
  // line too.
  EXPECT_EQ(r.err, "Udate_psi_delta_to_bplus() called without Orne-Kel specification\n");
}

}  // namespace
