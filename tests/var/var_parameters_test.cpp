/*
 * Builds VAR parameter records from chosen arguments and checks the layout, state numbering and
 * refusals that result. Arguments holds a valid default set; a test alters some fields, and Call
 * turns them into the library's arrays, runs the constructor and hands back a record the test must
 * free. Tests that need a full state model take one from CreateVarModel and read its record
 * through VarTheta. Calls expected to end the process run in a child, while calls expected to
 * return an error run with both error masks set to zero and restored afterwards.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "arrays/array.h"
#include "error/error.h"
#include "matrix/matrix.h"
#include "support/child_process.h"
#include "support/var_fixtures.h"
#include "switch/state_variable.h"
#include "var/var_parameters.h"

namespace {

// Constructor arguments as vectors; Call builds the generic arrays and the record.
struct Arguments {
  // The defaults give npre = 2 * 1 + 1 = 3 predetermined variables, which is why the V matrices
  // below have three rows. A test that changes nlags or nexg must replace V to match, or the
  // constructor refuses its row count.
  int flag = 0, nvars = 2, nlags = 1, nexg = 1, nstates = 2, nobs = 3;
  std::vector<std::vector<int>> coef = {{0, 1}, {0, 0}}, var = {{0, 1}, {0, 1}};
  std::vector<Dense> U = {IdentityDense(2), IdentityDense(2)};
  std::vector<Dense> V = {RandomDense(3, 2, 1), RandomDense(3, 3, 2)};
  std::vector<int> v_given = {1, 1}, w_given = {0, 1};
  bool u_given = true;
  int y_cols = -1, x_cols = -1;  // -1: the right number
  // Passed to the constructor in place of nvars, nlags, nexg (the arguments keep their sizes).
  int pass_nvars = -100, pass_nlags = -100, pass_nexg = -100;

  // Arrays are sized from nvars, nlags and nexg; the pass_ overrides reach just the three counts
  // in the constructor call. The inputs are released before returning, so tests read the record
  // after its inputs are gone. The caller releases the record with FreeTheta_VAR.
  T_VAR_Parameters *Call() const {
    int npre = nvars * nlags + nexg;
    TMatrix *u = nullptr, *v = static_cast<TMatrix *>(kb_CreateArray(&kb_MatrixSpecs, nvars));
    TMatrix *w = static_cast<TMatrix *>(kb_CreateArray(&kb_MatrixSpecs, nvars));
    // Without u_given the whole array stays null, whereas v_given and w_given leave out single
    // entries of an array that exists.
    if (u_given) {
      u = static_cast<TMatrix *>(kb_CreateArray(&kb_MatrixSpecs, nvars));
      for (int j = 0; j < nvars; j++) u[j] = CreateMatrixFromDense(U[j]);
    }
    for (int j = 0; j < nvars; j++) {
      if (v_given[j]) v[j] = CreateMatrixFromDense(V[j]);
      if (w_given[j]) w[j] = CreateMatrixFromDense(RandomDense(npre, nvars, 5 + j));
    }
    TMatrix Y = CreateMatrixFromDense(RandomDense(nobs, y_cols < 0 ? nvars : y_cols, 3));
    TMatrix X = CreateMatrixFromDense(RandomDense(nobs, x_cols < 0 ? npre : x_cols, 4));
    int **c = CreateIntTable(coef), **r = CreateIntTable(var);
    T_VAR_Parameters *p = CreateTheta_VAR(flag, pass_nvars == -100 ? nvars : pass_nvars,
                                          pass_nlags == -100 ? nlags : pass_nlags,
                                          pass_nexg == -100 ? nexg : pass_nexg, nstates, nobs, c, r, u, v, w, Y, X);
    kb_FreeArray(c);
    kb_FreeArray(r);
    kb_FreeArray(u);
    kb_FreeArray(v);
    kb_FreeArray(w);
    FreeMatrix(Y);
    FreeMatrix(X);
    return p;
  }
};

// Each case departs from the valid defaults, and the child must exit with status 1 and the same
// message. The exited flag is checked as well, so that a crash is not taken for a refusal.
TEST(VarParameters, ConstructorRefusesArgumentsThatWouldWriteOutOfBounds) {
  const struct {
    const char *name;
    std::function<void(Arguments &)> change;
  } cases[] = {
      {"no variables", [](Arguments &a) { a.pass_nvars = 0; }},
      {"negative lags", [](Arguments &a) { a.pass_nlags = -1; }},
      {"negative exogenous count", [](Arguments &a) { a.pass_nexg = -1; }},
      {"random walk with fewer predetermined than variables",
       [](Arguments &a) {
         // With no lags npre is 2 * 0 + 1 = 1, below nvars = 2. V shrinks to 1 x 1 so that its
         // shape still fits and the count is what gets refused.
         a.flag = SPEC_RANDOM_WALK;
         a.nlags = 0;
         a.V = {RandomDense(1, 1, 1), RandomDense(1, 1, 2)};
       }},
      {"V with more columns than predetermined", [](Arguments &a) { a.V[0] = RandomDense(3, 4, 1); }},
      {"V with the wrong row count", [](Arguments &a) { a.V[0] = RandomDense(2, 2, 1); }},
      {"Orne-Kel with two exogenous variables",
       [](Arguments &a) {
         // npre becomes 2 * 1 + 2 = 4, and the 4 x 4 identities keep V full, leaving the second
         // exogenous variable as the reason for refusal.
         a.flag = SPEC_ORN_KEL;
         a.nexg = 2;
         a.V = {IdentityDense(4), IdentityDense(4)};
       }},
      {"Orne-Kel with a V that is not full", [](Arguments &a) { a.flag = SPEC_ORN_KEL; }},
      {"Orne-Kel without V",
       [](Arguments &a) {
         // V[1] is full here, so the refusal comes from the missing V[0].
         a.flag = SPEC_ORN_KEL;
         a.V[1] = IdentityDense(3);
         a.v_given = {0, 1};
       }},
      {"negative coefficient state", [](Arguments &a) { a.coef[1][1] = -1; }},
      {"negative variance state", [](Arguments &a) { a.var[0][0] = -2; }},
      {"coefficient table of the wrong width", [](Arguments &a) { a.coef[0] = {0, 1, 0}; }},
      {"null U", [](Arguments &a) { a.u_given = false; }},
      {"U with the wrong row count", [](Arguments &a) { a.U[1] = IdentityDense(3); }},
      {"Y with the wrong width", [](Arguments &a) { a.y_cols = 3; }},
      {"X with the wrong width", [](Arguments &a) { a.x_cols = 2; }},
  };
  for (const auto &c : cases) {
    Arguments a;
    c.change(a);
    ChildResult r = RunInChild([&] { a.Call(); });
    EXPECT_TRUE(r.exited) << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, "CreateTheta_VAR():  Invalid arguments passed.\n") << c.name;
  }
  FreeTheta_VAR(Arguments().Call());  // the unchanged arguments are valid
}

// An A0 state is a distinct combination of the equations' coefficient states. In the third case
// the Markov states give the pairs (1,0), (0,1), (1,0), (0,0), hence A0 states 0, 1, 0, 2.
TEST(VarParameters, A0StatesInOrderOfFirstAppearance) {
  const struct {
    std::vector<std::vector<int>> coef, var;
    std::vector<int> a0_states;
    // Entry [j][k] is the coefficient state that equation j uses in A0 state k.
    std::vector<std::vector<int>> columns;
  } cases[] = {
      {{{0, 1}, {0, 0}}, {{0, 0}, {0, 0}}, {0, 1}, {{0, 1}, {0, 0}}},
      // States that differ only in a variance state share an A0 state.
      {{{0, 0, 1}, {0, 0, 0}}, {{0, 1, 1}, {1, 0, 0}}, {0, 0, 1}, {{0, 1}, {0, 0}}},
      {{{1, 0, 1, 0}, {0, 1, 0, 0}}, {{0, 0, 0, 0}, {0, 0, 0, 0}}, {0, 1, 0, 2}, {{1, 0, 0}, {0, 1, 0}}},
  };
  for (const auto &c : cases) {
    Arguments a;
    // The state count follows the table width because the constructor refuses a coefficient table
    // of another width.
    a.nstates = static_cast<int>(c.coef[0].size());
    a.coef = c.coef;
    a.var = c.var;
    T_VAR_Parameters *p = a.Call();
    // Asserted rather than expected, because the loop below indexes the expected columns up to
    // n_A0_states.
    ASSERT_EQ(p->n_A0_states, static_cast<int>(c.columns[0].size()));
    for (int s = 0; s < a.nstates; s++) EXPECT_EQ(p->A0_states[s], c.a0_states[s]);
    for (int j = 0; j < 2; j++)
      for (int k = 0; k < p->n_A0_states; k++) EXPECT_EQ(p->A0_column_states[j][k], c.columns[j][k]);
    // The log determinants are kept per A0 state, not per Markov state: the second case has 2
    // entries for 3 Markov states.
    EXPECT_EQ(p->log_abs_det_A0->n, p->n_A0_states);
    FreeTheta_VAR(p);
  }
}

// A square V of full rank restricts nothing, so the identity can stand in for it. V[1] goes in as
// a random 3 x 3 matrix, so it equals the identity afterwards only if it was replaced.
TEST(VarParameters, FullVIsReplacedByIdentityPartialVIsCopied) {
  Arguments a;  // V[0] 3 x 2 (copied), V[1] 3 x 3 (identity)
  T_VAR_Parameters *p = a.Call();
  EXPECT_EQ(p->IsIdentity_V[0], 0);
  EXPECT_EQ(p->IsIdentity_V[1], 1);
  EXPECT_EQ(MaxAbsDifference(DenseFromMatrix(p->V[0]), a.V[0]), 0.0);
  EXPECT_EQ(MaxAbsDifference(DenseFromMatrix(p->V[1]), IdentityDense(3)), 0.0);
  EXPECT_EQ(p->dim_bplus[0], 2);
  EXPECT_EQ(p->dim_bplus[1], 3);
  EXPECT_EQ(p->npre, 3);
  FreeTheta_VAR(p);
}

TEST(VarParameters, NoLagsWithConstantHasOnePredetermined) {
  Arguments a;
  a.nlags = 0;
  a.V = {RandomDense(1, 1, 1), RandomDense(1, 1, 2)};
  T_VAR_Parameters *p = a.Call();
  EXPECT_EQ(p->npre, 1);
  // X is read at 1 because observations are numbered from 1.
  EXPECT_EQ(p->X[1]->n, 1);
  FreeTheta_VAR(p);
}

// psi[j] holds npre - 1 = 2 lag coefficients, then one constant per coefficient state of equation
// j. Equation 0 has two states, so its constants sit at indexes 2 and 3; equation 1 has one, at
// index 2. The vectors share storage, so a write through either must show in the other.
TEST(VarParameters, OrneKelConstantsViewTheTailOfPsi) {
  Arguments a;
  a.flag = SPEC_ORN_KEL;
  a.V = {IdentityDense(3), IdentityDense(3)};
  T_VAR_Parameters *p = a.Call();
  // Only the Orne-Kel flag was passed; the constructor adds the random-walk flag itself.
  EXPECT_EQ(p->Specification, SPEC_ORN_KEL | SPEC_RANDOM_WALK);
  ASSERT_EQ(p->psi[0]->n, 2 + 2);
  ASSERT_EQ(p->constant[0]->n, 2);
  p->psi[0]->v[2 + 1] = 4.5;
  EXPECT_EQ(p->constant[0]->v[1], 4.5);
  p->constant[1]->v[0] = -1.25;
  EXPECT_EQ(p->psi[1]->v[2], -1.25);
  // Random-walk W = -[I; 0] whatever was given.
  Dense W(3, 2);
  W(0, 0) = W(1, 1) = -1.0;
  EXPECT_EQ(MaxAbsDifference(DenseFromMatrix(p->W[0]), W), 0.0);
  // Equation 1 was passed a random W and equation 0 none, yet both must end up the same.
  EXPECT_EQ(MaxAbsDifference(DenseFromMatrix(p->W[1]), W), 0.0);
  FreeTheta_VAR(p);
}

// A null first argument asks for a new matrix, which the test then owns. Storage is by column and
// column j belongs to equation j, so entry (i, j) of the three-row Aplus is at i + 3 * j.
TEST(VarParameters, StateMatricesAndTheirSizeChecks) {
  TStateModel *model = CreateVarModel(TwoStateSpec(0), 4);
  T_VAR_Parameters *p = VarTheta(model);
  TMatrix A0 = MakeA0(nullptr, 1, p), Aplus = MakeAplus(nullptr, 1, p), Zeta = MakeZeta(nullptr, 1, p);
  for (int j = 0; j < 2; j++) {
    for (int i = 0; i < 2; i++) EXPECT_EQ(A0->M[i + 2 * j], p->A0[j][1]->v[i]);
    for (int i = 0; i < 3; i++) EXPECT_EQ(Aplus->M[i + 3 * j], p->Aplus[j][1]->v[i]);
    for (int i = 0; i < 2; i++) EXPECT_EQ(Zeta->M[i + 2 * j], i == j ? p->Zeta[j][1] : 0.0);
  }
  // With both masks at zero an error is recorded and the call returns, instead of ending the test
  // process.
  int old = kb_SetTerminalErrors(0), verbose = kb_SetVerboseErrors(0);
  // Aplus is 3 x 2, so it cannot receive the 2 x 2 A0 or Zeta.
  EXPECT_EQ(MakeA0(Aplus, 0, p), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
  EXPECT_EQ(MakeZeta(Aplus, 0, p), nullptr);
  // The model's states are 0 and 1, so 2 is just past the end.
  EXPECT_EQ(MakeAplus(nullptr, 2, p), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_ARGUMENT);
  kb_SetTerminalErrors(old);
  kb_SetVerboseErrors(verbose);
  FreeMatrix(A0);
  FreeMatrix(Aplus);
  FreeMatrix(Zeta);
  FreeStateModel(model);
}

TEST(VarParameters, MatrixFromColumnsFallsBackToFirstState) {
  VarSpec spec = TwoStateSpec(0);
  spec.coef_states = {{0, 1}, {0, 0}};  // equation 1 has one coefficient state
  TStateModel *model = CreateVarModel(spec, 6);
  T_VAR_Parameters *p = VarTheta(model);
  // State 1 exists for equation 0 but not for equation 1, whose column must then come from its
  // state 0.
  TMatrix X = ConstructMatrixFromColumns(nullptr, p->A0, 1);
  ASSERT_NE(X, nullptr);
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(X->M[i], p->A0[0][1]->v[i]);
    EXPECT_EQ(X->M[i + 2], p->A0[1][0]->v[i]);
  }
  int old = kb_SetTerminalErrors(0), verbose = kb_SetVerboseErrors(0);
  TMatrix wrong = CreateMatrix(3, 2);
  EXPECT_EQ(ConstructMatrixFromColumns(wrong, p->A0, 0), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
  EXPECT_EQ(ConstructMatrixFromColumns(X, nullptr, 0), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NULL_POINTER);
  kb_SetTerminalErrors(old);
  kb_SetVerboseErrors(verbose);
  FreeMatrix(wrong);
  FreeMatrix(X);
  FreeStateModel(model);
}

// The expected count is the row's largest entry plus one, and at least 1. Negative entries add
// nothing: {-1, -3, 0} gives 1, while {2, 0, 1} gives 3.
TEST(VarParameters, NumberOfStatesFromTranslationRow) {
  int **table = CreateIntTable({{0, 0, 0}, {-1, -3, 0}, {2, 0, 1}});
  EXPECT_EQ(GetNumberStatesFromTranslationMatrix(0, table), 1);
  EXPECT_EQ(GetNumberStatesFromTranslationMatrix(1, table), 1);
  EXPECT_EQ(GetNumberStatesFromTranslationMatrix(2, table), 3);
  kb_FreeArray(table);
}

// A composite of a 2-state and a 3-state chain: state k = 3 i + m.
TMarkovStateVariable *TwoByThree(int nobs) {
  // The list is not freed here: the composite takes it over, and the callers free just the
  // composite.
  TMarkovStateVariable **list = static_cast<TMarkovStateVariable **>(
      kb_CreateArray(CreateArraySpecification_pointer(FreeMarkovStateVariable), 2));
  const int sizes[] = {2, 3};
  for (int c = 0; c < 2; c++) {
    TMatrix prior = InitializeMatrix(CreateMatrix(sizes[c], sizes[c]), 1.0);
    list[c] = CreateMarkovStateVariable_NoRestrictions(sizes[c], nobs, prior);
    FreeMatrix(prior);
  }
  return CreateMarkovStateVariable_Multiple(nobs, 2, list);
}

TEST(VarParameters, TranslationTablesFromStateVariables) {
  TMarkovStateVariable *sv = TwoByThree(4);
  TMarkovStateVariable *first = sv->state_variable[0], *second = sv->state_variable[1];
  // No element destructor is given, because these lists merely refer to chains that belong to sv.
  // Freeing the lists must leave sv usable for the child run and its own release below.
  TElementSpecification *specs = CreateArraySpecification_pointer(nullptr);
  TMarkovStateVariable ***list = static_cast<TMarkovStateVariable ***>(kb_CreateArray(&kb_ArraySpecs, 4));
  TMarkovStateVariable **both = static_cast<TMarkovStateVariable **>(kb_CreateArray(specs, 2));
  both[0] = second;  // the first listed is the most significant
  both[1] = first;
  TMarkovStateVariable **one = static_cast<TMarkovStateVariable **>(kb_CreateArray(CreateArraySpecification_pointer(nullptr), 1));
  one[0] = first;
  list[0] = one;
  list[1] = both;
  list[2] = nullptr;
  TMarkovStateVariable **whole = static_cast<TMarkovStateVariable **>(kb_CreateArray(CreateArraySpecification_pointer(nullptr), 1));
  whole[0] = sv;
  list[3] = whole;
  int **table = CreateTranslationMatrix(list, sv);
  int **flags = CreateIntTable({{1, 0}, {0, 1}, {0, 0}, {1, 1}});
  int **flat = CreateTranslationMatrix_Flat(flags, sv);
  for (int k = 0; k < 6; k++) {
    // For k = 4, i = 1 and m = 1: the row listing the second chain first gives 1 * 2 + 1 = 3,
    // while the row holding the composite itself gives 4. An empty row maps every state to 0.
    int i = k / 3, m = k % 3;
    EXPECT_EQ(table[0][k], i);
    EXPECT_EQ(table[1][k], m * 2 + i);
    EXPECT_EQ(table[2][k], 0);
    EXPECT_EQ(table[3][k], k);
    EXPECT_EQ(flat[0][k], i);
    EXPECT_EQ(flat[1][k], m);
    EXPECT_EQ(flat[2][k], 0);
    EXPECT_EQ(flat[3][k], k);
  }
  kb_FreeArray(flat);
  kb_FreeArray(flags);
  kb_FreeArray(table);
  kb_FreeArray(list);

  // The other composite has the same shape as sv but is a different object, so the lookup must go
  // by identity and fail.
  ChildResult r = RunInChild([&] {
    TMarkovStateVariable *other = TwoByThree(4);
    CreateStateIndex(sv, &other, 1);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "CreateStateIndex():  Unable to find required state variable.\n");
  FreeMarkovStateVariable(sv);
}

// The source is a random-walk model, yet the constant model has Specification 0. W must therefore
// be carried over as data, since the flag no longer implies it.
TEST(VarParameters, ConstantModelKeepsDataAndRestrictions) {
  TStateModel *model = CreateVarModel(TwoStateSpec(SPEC_RANDOM_WALK), 12);
  T_VAR_Parameters *p = VarTheta(model);
  TStateModel *constant = CreateConstantModel(model);
  T_VAR_Parameters *c = VarTheta(constant);
  EXPECT_EQ(c->nstates, 1);
  EXPECT_EQ(c->Specification, 0);
  EXPECT_EQ(c->npre, p->npre);
  EXPECT_EQ(c->nobs, p->nobs);
  for (int t = 1; t <= p->nobs; t++) {
    EXPECT_EQ(VectorValues(c->Y[t]), VectorValues(p->Y[t]));
    EXPECT_EQ(VectorValues(c->X[t]), VectorValues(p->X[t]));
  }
  for (int j = 0; j < 2; j++) {
    EXPECT_EQ(c->n_coef_states[j], 1);
    EXPECT_EQ(MaxAbsDifference(DenseFromMatrix(c->U[j]), DenseFromMatrix(p->U[j])), 0.0);
    EXPECT_EQ(MaxAbsDifference(DenseFromMatrix(c->W[j]), DenseFromMatrix(p->W[j])), 0.0);
  }
  FreeStateModel(constant);
  FreeStateModel(model);
}

}  // namespace
