// Import of the prepared input file: translation tables from the controlling-states tables,
// the starting values in every state, agreement of the two builders, the round trip through
// the initialisation-file sections, and the loaders' stops.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "arrays/array.h"
#include "switch/state_files.h"
#include "switch/state_model.h"
#include "var/var_io.h"
#include "var/var_io_matlab.h"
#include "var/var_parameters.h"
#include "support/child_process.h"
#include "support/prepared_file.h"
#include "support/var_text_reference.h"

namespace {

T_VAR_Parameters *Theta(TStateModel *model) { return static_cast<T_VAR_Parameters *>(model->theta); }

std::vector<int> Row(int **table, int j) { return std::vector<int>(table[j], table[j] + kb_DimA(table[j])); }

struct Files {
  ScratchDirectory dir;
  std::string prepared, states;
  Files(const SectionFile &p, const SectionFile &s) : prepared(dir.File("prepared.txt")), states(dir.File("states.txt")) {
    WriteTextFile(prepared, p.Text());
    WriteTextFile(states, s.Text());
  }
};

TStateModel *Import(const Files &files) {
  TStateModel *model = Combine_matlab_standard(files.prepared.c_str(), files.states.c_str());
  ReadConstantParameters(files.prepared.c_str(), model);
  return model;
}

// Chains of 2 and 3 states. Equation 0: coefficients driven by both chains, variance by the
// second; equation 1: coefficients by neither, variance by the first. The composite state i
// is (i / 3, i % 3), the first listed chain most significant.
TEST(MatlabImport, TranslationTablesOfTwoChains) {
  Files files(PreparedFile(2, 1, 8, 7), FlatStateFile({2, 3}, {{1, 1}, {0, 0}}, {{0, 1}, {1, 0}}));
  TStateModel *model = Import(files);
  T_VAR_Parameters *p = Theta(model);

  EXPECT_EQ(p->nstates, 6);  // the flat file's, not the prepared file's nStates of 7
  EXPECT_EQ(p->nobs, 8);
  EXPECT_EQ(p->npre, 3);
  EXPECT_EQ(p->Specification, SPEC_ORN_KEL | SPEC_RANDOM_WALK);
  EXPECT_EQ(Row(p->coef_states, 0), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(Row(p->var_states, 0), (std::vector<int>{0, 1, 2, 0, 1, 2}));
  EXPECT_EQ(Row(p->coef_states, 1), (std::vector<int>{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Row(p->var_states, 1), (std::vector<int>{0, 0, 0, 1, 1, 1}));
  EXPECT_EQ(p->n_coef_states[0], 6);
  EXPECT_EQ(p->n_var_states[0], 3);
  EXPECT_EQ(p->n_coef_states[1], 1);
  EXPECT_EQ(p->n_var_states[1], 2);
  EXPECT_DOUBLE_EQ(p->lambda_prior, 0.25);
  FreeStateModel(model);
}

// Every coefficient state holds the estimates, every Zeta is 1, and Q is the Kronecker
// product of the chains' prior means (counts 9 on the diagonal, 1 off it).
TEST(MatlabImport, StartingValuesInEveryState) {
  Files files(PreparedFile(2, 2, 9, 2), FlatStateFile({2, 3}, {{1, 0}, {1, 1}}, {{1, 1}, {0, 1}}));
  TStateModel *model = Import(files);
  T_VAR_Parameters *p = Theta(model);
  for (int j = 0; j < p->nvars; j++) {
    for (int k = 0; k < p->n_coef_states[j]; k++) {
      for (int i = 0; i < p->nvars; i++) EXPECT_EQ(p->A0[j][k]->v[i], StartingA0(i, j));
      for (int i = 0; i < p->npre; i++) EXPECT_EQ(p->Aplus[j][k]->v[i], StartingAplus(i, j));
    }
    for (int k = 0; k < p->n_var_states[j]; k++) EXPECT_EQ(p->Zeta[j][k], 1.0);
  }
  auto mean = [](int n, int i, int j) { return (i == j ? 9.0 : 1.0) / (9.0 + (n - 1)); };
  TMatrix Q = model->sv->Q;
  for (int i = 0; i < 6; i++)
    for (int j = 0; j < 6; j++)
      EXPECT_NEAR(Q->M[i + 6 * j], mean(2, i / 3, j / 3) * mean(3, i % 3, j % 3), 1e-15) << i << "," << j;
  EXPECT_EQ(model->ValidTransitionMatrix, 1);
  FreeStateModel(model);
}

// The sections regimeseed writes read back into the same model with the same values.
TEST(MatlabImport, InitialisationSectionsReadBack) {
  Files files(PreparedFile(2, 1, 10, 2), FlatStateFile({2, 3}, {{1, 1}, {0, 0}}, {{0, 1}, {1, 0}}));
  TStateModel *model = Import(files);
  std::string init = files.dir.File("init.dat");
  FILE *f = std::fopen(init.c_str(), "w");
  ASSERT_NE(f, nullptr);
  Write_VAR_Specification(f, nullptr, model);
  WriteTransitionMatrices(f, nullptr, "Initial: ", model);
  Write_VAR_Parameters(f, nullptr, "Initial: ", model);
  std::fclose(f);

  TStateModel *back = Read_VAR_Specification(nullptr, init.c_str());
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(ReadTransitionMatrices(nullptr, init.c_str(), "Initial: ", back), 1);
  ASSERT_EQ(Read_VAR_Parameters(nullptr, init.c_str(), "Initial: ", back), 1);
  T_VAR_Parameters *p = Theta(model), *q = Theta(back);
  for (int j = 0; j < p->nvars; j++) {
    EXPECT_EQ(Row(q->coef_states, j), Row(p->coef_states, j));
    EXPECT_EQ(Row(q->var_states, j), Row(p->var_states, j));
  }
  EXPECT_EQ(q->Specification, p->Specification);
  for (int k = 0; k < 36; k++) EXPECT_NEAR(back->sv->Q->M[k], model->sv->Q->M[k], 1e-14);
  double L = LogLikelihood_StatesIntegratedOut(model);
  EXPECT_TRUE(std::isfinite(L) && L > -1e300) << L;
  EXPECT_NEAR(LogLikelihood_StatesIntegratedOut(back), L, 1e-10);
  EXPECT_NEAR(LogPrior_VAR(back), LogPrior_VAR(model), 1e-10);
  FreeStateModel(back);
  FreeStateModel(model);
}

// The single-file builder with every equation of type 2 is the model of one chain that drives
// every variance and no coefficient.
TEST(MatlabImport, SingleFileBuilderAgreesWithTheFlatFile) {
  Files files(PreparedFile(2, 1, 12, 2), FlatStateFile({2}, {{0}, {0}}, {{1}, {1}}));
  TStateModel *flat = Import(files);
  TStateModel *single = CreateStateModel_VAR_matlab(files.prepared.c_str());
  ReadConstantParameters(files.prepared.c_str(), single);
  T_VAR_Parameters *p = Theta(flat), *q = Theta(single);
  for (int j = 0; j < 2; j++) {
    EXPECT_EQ(Row(q->coef_states, j), (std::vector<int>{0, 0}));
    EXPECT_EQ(Row(q->var_states, j), (std::vector<int>{0, 1}));
  }
  EXPECT_EQ(q->Specification, p->Specification);
  for (int k = 0; k < 4; k++) EXPECT_NEAR(single->sv->Q->M[k], flat->sv->Q->M[k], 1e-15);
  EXPECT_NEAR(LogLikelihood_StatesIntegratedOut(single), LogLikelihood_StatesIntegratedOut(flat), 1e-12);
  EXPECT_NEAR(LogPrior_VAR(single), LogPrior_VAR(flat), 1e-12);
  FreeStateModel(single);
  FreeStateModel(flat);
}

TEST(MatlabImport, SingleFileBuilderEquationTypes) {
  SectionFile prepared = PreparedFile(2, 1, 6, 3);
  prepared.Set("//== indxEqnTv_m: nvar-by-2 ==//", "1 1\n2 3\n");
  Files files(prepared, SectionFile());
  TStateModel *model = CreateStateModel_VAR_matlab(files.prepared.c_str());
  T_VAR_Parameters *p = Theta(model);
  EXPECT_EQ(Row(p->coef_states, 0), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(Row(p->var_states, 0), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(Row(p->coef_states, 1), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(Row(p->var_states, 1), (std::vector<int>{0, 0, 0}));
  FreeStateModel(model);
}

// Stops of the loaders that the programs' table does not reach.
TEST(MatlabImport, Stops) {
  SectionFile type4 = PreparedFile(1, 1, 5, 2), type7 = PreparedFile(1, 1, 5, 2);
  type4.Set("//== indxEqnTv_m: nvar-by-2 ==//", "1 4\n");
  type7.Set("//== indxEqnTv_m: nvar-by-2 ==//", "1 7\n");
  Files four(type4, SectionFile()), seven(type7, SectionFile());
  Files ok(PreparedFile(1, 1, 5, 2), FlatStateFile({2}, {{0}}, {{1}}));
  SectionFile sizes = PreparedFile(2, 1, 5, 2);
  sizes.Set("//== npconst: nvar-by-1 ==//", "4\n4\n");
  Files npconst(sizes, FlatStateFile({2}, {{0}, {0}}, {{1}, {1}}));
  const std::string missing = four.dir.File("nosuch.txt");
  const struct {
    const char *why;
    std::function<void()> body;
    std::string out, err;
  } cases[] = {
      {"starting values: file missing",
       [&] { ReadConstantParameters(missing.c_str(), Import(ok)); },
       "Unable to read the input data file: " + missing + "\n", ""},
      {"single-file builder: file missing", [&] { CreateStateModel_VAR_matlab(missing.c_str()); },
       "Unable to read the input data file: " + missing + "\n", ""},
      {"npconst checked from the last equation", [&] { Import(npconst); }, "", "V[1] not 3 x 3\n"},
      {"single-file builder: type 4", [&] { CreateStateModel_VAR_matlab(four.prepared.c_str()); }, "",
       "Case 4 not implimented.\n"},
      {"single-file builder: unknown type", [&] { CreateStateModel_VAR_matlab(seven.prepared.c_str()); }, "",
       "Unknown type.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    ChildResult r = RunInChild(c.body);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
