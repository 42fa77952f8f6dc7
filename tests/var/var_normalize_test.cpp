#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "arrays/array.h"
#include "matrix/matrix.h"
#include "support/var_fixtures.h"
#include "var/var_parameters.h"

namespace {

struct Snapshot {
  std::vector<double> densities;  // every (state, observation)
  double prior;
  std::vector<std::vector<double>> A0, Aplus;  // per (j, k)
};

Snapshot Take(TStateModel *model) {
  T_VAR_Parameters *p = VarTheta(model);
  Snapshot s;
  for (int st = 0; st < p->nstates; st++)
    for (int t = 1; t <= p->nobs; t++) s.densities.push_back(LogConditionalProbability_VAR(st, t, model));
  s.prior = LogPrior_VAR(model);
  for (int j = 0; j < p->nvars; j++)
    for (int k = 0; k < p->n_coef_states[j]; k++) {
      s.A0.push_back(VectorValues(p->A0[j][k]));
      s.Aplus.push_back(VectorValues(p->Aplus[j][k]));
    }
  return s;
}

// The normalised record: unchanged likelihood and prior (read without telling the model),
// and free parameters that reproduce its A0 and A+.
void ExpectConsistentAfter(TStateModel *model, const Snapshot &before, const char *name) {
  Snapshot after = Take(model);
  ASSERT_EQ(after.densities.size(), before.densities.size());
  for (size_t i = 0; i < after.densities.size(); i++) EXPECT_NEAR(after.densities[i], before.densities[i], 1e-11) << name;
  // Under Orne-Kel the prior of psi couples the shared lag coefficients with each state's
  // constant, so a sign change of one state moves the prior; elsewhere it is symmetric.
  if (!(VarTheta(model)->Specification & SPEC_ORN_KEL)) {
    EXPECT_NEAR(after.prior, before.prior, 1e-11) << name;
  }
  std::vector<double> f(NumberFreeParametersVAR(model));
  VARToFreeParameters(model, f.data());
  FreeParametersToVAR(model, f.data());
  Snapshot rebuilt = Take(model);
  for (size_t i = 0; i < after.A0.size(); i++)
    for (size_t m = 0; m < after.A0[i].size(); m++) EXPECT_NEAR(rebuilt.A0[i][m], after.A0[i][m], 1e-13) << name;
  for (size_t i = 0; i < after.Aplus.size(); i++)
    for (size_t m = 0; m < after.Aplus[i].size(); m++)
      EXPECT_NEAR(rebuilt.Aplus[i][m], after.Aplus[i][m], 1e-13) << name;
}

const int kSpecifications[] = {0, SPEC_RANDOM_WALK, SPEC_ORN_KEL};

VarSpec ThreeStateSpec(int flag) {
  VarSpec spec = TwoStateSpec(flag);
  spec.nstates = 3;
  spec.coef_states = {{0, 1, 0}, {0, 0, 1}};
  spec.var_states = {{0, 1, 1}, {0, 1, 0}};
  return spec;
}

TEST(VarNormalize, DiagonalAndTraditionalKeepLikelihoodPriorAndFreeParameters) {
  unsigned seed = 100;
  for (int flag : kSpecifications)
    for (int traditional = 0; traditional < 2; traditional++) {
      TStateModel *model = CreateVarModel(ThreeStateSpec(flag), seed++);
      T_VAR_Parameters *p = VarTheta(model);
      // Make column 0 in coefficient state 1 need a flip: b0[0][1] sits after b0[0][0].
      std::vector<double> f(NumberFreeParametersVAR(model));
      VARToFreeParameters(model, f.data());
      if (p->A0[0][1]->v[0] > 0.0)
        for (int i = 0; i < p->dim_b0[0]; i++) f[p->dim_b0[0] + i] = -f[p->dim_b0[0] + i];
      FreeParametersToVAR(model, f.data());
      ASSERT_LT(p->A0[0][1]->v[0], 0.0);
      Snapshot before = Take(model);
      if (traditional) {
        TVector *ref = static_cast<TVector *>(kb_CreateArray(&kb_VectorSpecs, p->nvars));
        for (int j = 0; j < p->nvars; j++) {
          ref[j] = InitializeVector(CreateVector(p->nvars), 0.0);
          ref[j]->v[j] = 1.0;
        }
        Normalize_Traditional(p, ref);
        kb_FreeArray(ref);
      } else {
        Normalize_Diagonal(p);
      }
      for (int j = 0; j < p->nvars; j++)
        for (int k = 0; k < p->n_coef_states[j]; k++) EXPECT_GE(p->A0[j][k]->v[j], 0.0);
      ExpectConsistentAfter(model, before, traditional ? "traditional" : "diagonal");
      FreeStateModel(model);
    }
}

TEST(VarNormalize, PQAgainstReferenceAndTargets) {
  unsigned seed = 120;
  for (int flag : kSpecifications)
    for (int targets = 0; targets < 2; targets++) {
      TStateModel *model = CreateVarModel(TwoStateSpec(flag), seed++);
      T_VAR_Parameters *p = VarTheta(model);
      Snapshot before = Take(model);
      if (targets) {
        // Targets of minus the columns: inv(A0(a)) Target(a) = -I, every column flips once.
        for (int j = 0; j < p->nvars; j++)
          for (int k = 0; k < p->n_coef_states[j]; k++) MinusV(p->Target[j][k], p->A0[j][k]);
        PQ_Normalization(p);
        EXPECT_EQ(p->PQ_inconsistancies, 0);
        for (int j = 0; j < p->nvars; j++)
          for (int k = 0; k < p->n_coef_states[j]; k++) EXPECT_EQ(p->flipped[j][k], 1);
      } else {
        // Reference -A0(0): every diagonal of inv(A0(a)) Ref is negative for a = 0.
        TMatrix ref = CreateA0_from_determinant_state(nullptr, 0, p);
        MinusM(ref, ref);
        Normalize_PQ(p, ref);
        FreeMatrix(ref);
      }
      for (size_t i = 0; i < 2; i++)  // coefficient state 0 of both equations is negated
        for (size_t m = 0; m < before.A0[2 * i].size(); m++)
          EXPECT_EQ(VarTheta(model)->A0[i][0]->v[m], -before.A0[2 * i][m]);
      ExpectConsistentAfter(model, before, targets ? "targets" : "reference");
      FreeStateModel(model);
    }
}

TEST(VarNormalize, UnsetTargetsFlipNothing) {
  TStateModel *model = CreateVarModel(TwoStateSpec(0), 3);
  Snapshot before = Take(model);
  PQ_Normalization(VarTheta(model));
  Snapshot after = Take(model);
  EXPECT_EQ(after.A0, before.A0);
  EXPECT_EQ(VarTheta(model)->PQ_inconsistancies, 0);
  FreeStateModel(model);
}

}  // namespace
