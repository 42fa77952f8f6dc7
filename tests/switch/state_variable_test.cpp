// Markov state variables: builders against independent constructions, checks, lag and
// composite index tables, prior constants, and the builders' stops.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "arrays/array.h"
#include "error/error.h"
#include "matrix/matrix.h"
#include "support/child_process.h"
#include "support/dense_reference.h"
#include "support/state_fixtures.h"
#include "switch/state_variable.h"

namespace {

// With no restrictions each column of Q gets its own Dirichlet vector, and the parameters are
// numbered down the columns: column 0 holds parameters 0 and 1, column 1 holds 2 and 3. That
// numbering fixes the offsets of the views on B checked further down.
TEST(StateVariable, UnrestrictedTwoStateChainWithFlatPrior) {
  StateVariablePtr sv(CreateMarkovStateVariable_NoRestrictions(2, 5, ConstantMatrix(2, 2, 1.0).get()));
  ASSERT_EQ(kb_DimA(sv->FreeDim), 2);
  EXPECT_EQ(sv->FreeDim[0], 2);
  EXPECT_EQ(sv->FreeDim[1], 2);
  EXPECT_EQ(sv->NonZeroIndex[0][0], 0);
  EXPECT_EQ(sv->NonZeroIndex[0][1], 2);
  EXPECT_EQ(sv->NonZeroIndex[1][0], 1);
  EXPECT_EQ(sv->NonZeroIndex[1][1], 3);
  for (int k = 0; k < 4; k++) {
    // Q starts at the prior mean, 1 / (1 + 1) = 0.5 per entry. The value is exact in binary, so
    // plain equality is enough here.
    EXPECT_EQ(sv->Q->M[k], 0.5);
    EXPECT_EQ(sv->Prior_B->v[k], 1.0);
  }
  // Each vector contributes lgamma(2) - 2 lgamma(1) = 0 to the constant.
  EXPECT_NEAR(sv->LogPriorConstant, 0.0, 1e-9);
  // The path has one more element than the 5 observations, because date 0 holds the initial state.
  EXPECT_EQ(kb_DimA(sv->S), 6);
  for (int t = 0; t <= 5; t++) EXPECT_EQ(sv->S[t], 0);
  // A variable that is not a composite is its own parent and its own first child. QA, SA and ba
  // hold the same pointers as Q, S and b, so the tests compare addresses, not values.
  EXPECT_EQ(sv->parent, sv.get());
  EXPECT_EQ(sv->state_variable[0], sv.get());
  EXPECT_EQ(sv->QA[0], sv->Q);
  EXPECT_EQ(sv->SA[0], sv->S);
  EXPECT_EQ(sv->ba[1], sv->b[1]);
  // The offset 2 is FreeDim[0], the length of the vector before it.
  EXPECT_EQ(sv->b[1]->v, sv->B->v + 2);  // views on B
  EXPECT_EQ(sv->UseErgodic, 0);
  EXPECT_EQ(TotalNumberStateVariables_SV(sv.get()), 1);
}

TEST(StateVariable, PriorMeanAndPriorParametersFollowTheRestrictions) {
  // Column j of Q is Restriction[j] times the j-th Dirichlet vector.
  MatrixPtr prior = MatrixFromRows(3, 3, {2, 1.5, 3, 4, 2.5, 1, 1, 1, 2});
  MatrixPtr r0 = MatrixFromRows(3, 2, {1, 0, 0, 0.5, 0, 0.5});  // Q(1,0) = Q(2,0) = b1 / 2
  MatrixPtr r1 = MatrixFromRows(3, 1, {1, 0, 0});              // Q(0,1) = 1
  MatrixPtr r2 = MatrixFromRows(3, 2, {0.5, 0, 0.5, 0, 0, 1});  // Q(0,2) = Q(1,2) = b3 / 2
  // The array gets its own copies, since r0 to r2 stay owned by their smart pointers. It is freed
  // as soon as the builder returns, so the state variable checked below must not depend on it.
  TMatrix *restriction = static_cast<TMatrix *>(kb_CreateArray(&kb_MatrixSpecs, 3));
  restriction[0] = EquateMatrix(nullptr, r0.get());
  restriction[1] = EquateMatrix(nullptr, r1.get());
  restriction[2] = EquateMatrix(nullptr, r2.get());
  StateVariablePtr sv(CreateMarkovStateVariable_SimpleRestrictions(3, 4, prior.get(), restriction));
  kb_FreeArray(restriction);

  // The vectors have lengths 2, 1 and 2, so column 0 uses parameters 0 and 1, column 1 uses 2, and
  // column 2 uses 3 and 4. An index of -1 marks a structural zero, and its multiplier in MQ must
  // be 0 as well.
  std::vector<std::vector<int>> index = {{0, 2, 3}, {1, -1, 3}, {1, -1, 4}};
  std::vector<std::vector<double>> mq = {{1, 1, 0.5}, {0.5, 0, 0.5}, {0.5, 0, 1}};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      EXPECT_EQ(sv->NonZeroIndex[i][j], index[i][j]) << i << "," << j;
      EXPECT_EQ(Element(sv->MQ, i, j), mq[i][j]) << i << "," << j;
    }
  // Prior_B[k] = 1 + the sum of (Prior - 1) over the entries of parameter k.
  std::vector<double> prior_b = {2, 1 + 3 + 0, 1.5, 1 + 2 + 0, 2};
  // The multipliers do not enter the prior: parameter 1 gets 1 + (4 - 1) + (1 - 1) = 4 although
  // both of its entries carry weight 0.5. The prior 2.5 at the structural zero (1,1) is ignored.
  for (int k = 0; k < 5; k++) EXPECT_DOUBLE_EQ(sv->Prior_B->v[k], prior_b[k]) << k;
  // Each vector at its prior mean, mapped through the restrictions.
  Dense expected(3, 3);
  // Vector 0 has prior parameters 2 and 4, hence the means 2/6 and 4/6. Vector 2 has 3 and 2,
  // hence 0.6 and 0.4.
  expected(0, 0) = 2.0 / 6.0, expected(1, 0) = 0.5 * 4.0 / 6.0, expected(2, 0) = 0.5 * 4.0 / 6.0;
  expected(0, 1) = 1.0;
  expected(0, 2) = 0.5 * 0.6, expected(1, 2) = 0.5 * 0.6, expected(2, 2) = 0.4;
  EXPECT_LT(MaxAbsDifference(DenseOf(sv->Q), expected), 1e-15);
  // Each vector adds lgamma of its parameter sum minus the lgamma of each parameter: sums 2 + 4 =
  // 6 and 3 + 2 = 5. The vector of length one contributes zero whatever its prior.
  double constant = std::lgamma(6.0) - std::lgamma(2.0) - std::lgamma(4.0) + std::lgamma(1.5) - std::lgamma(1.5) +
                    std::lgamma(5.0) - std::lgamma(3.0) - std::lgamma(2.0);
  EXPECT_NEAR(sv->LogPriorConstant, constant, 1e-9);
}

TEST(StateVariable, MixtureAndExclusionBuilders) {
  MatrixPtr prior = MatrixFromRows(3, 3, {2, 2, 2, 3, 3, 3, 1, 1, 1});
  StateVariablePtr mixture(CreateMarkovStateVariable_Mixture(3, 2, prior.get()));
  ASSERT_EQ(kb_DimA(mixture->FreeDim), 1);
  EXPECT_EQ(mixture->FreeDim[0], 3);
  // A mixture draws the next state independently of the current one, so every column must repeat
  // column 0.
  for (int j = 0; j < 3; j++)
    for (int i = 0; i < 3; i++) EXPECT_DOUBLE_EQ(Element(mixture->Q, i, j), Element(mixture->Q, i, 0));
  // One vector of parameters 1 + 3 (2 - 1), 1 + 3 (3 - 1), 1: its mean.
  EXPECT_DOUBLE_EQ(Element(mixture->Q, 0, 0), 4.0 / 12.0);
  EXPECT_DOUBLE_EQ(Element(mixture->Q, 1, 0), 7.0 / 12.0);

  // A zero removes the transition. The entries left are numbered down the columns, so column 0
  // keeps rows 0 and 1 as parameters 0 and 1, column 1 keeps rows 1 and 2 as 2 and 3, and column 2
  // keeps rows 0 and 2 as 4 and 5.
  MatrixPtr exclusion = MatrixFromRows(3, 3, {1, 0, 1, 1, 1, 0, 0, 1, 1});
  StateVariablePtr excl(CreateMarkovStateVariable_Exclusion(3, 2, ConstantMatrix(3, 3, 1.0).get(), exclusion.get()));
  std::vector<std::vector<int>> index = {{0, -1, 4}, {1, 2, -1}, {-1, 3, 5}};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) EXPECT_EQ(excl->NonZeroIndex[i][j], index[i][j]) << i << "," << j;
  for (int j = 0; j < 3; j++) EXPECT_EQ(excl->FreeDim[j], 2);
}

TEST(StateVariable, LagIndexTable) {
  // Row k lists the base-2 digits of k, most significant first, so row 6 is 1, 1, 0. Two lags need
  // three digits, and 2^3 = 8 rows cover each combination once.
  IntTablePtr lag(CreateLagIndex(2, 2, 8));
  for (int k = 0; k < 8; k++) {
    std::vector<int> d = Digits(k, 2, 2);
    for (int l = 0; l < 3; l++) EXPECT_EQ(lag.get()[k][l], d[l]) << k;
  }
  IntTablePtr wrap(CreateLagIndex(2, 1, 6));  // rows beyond 2^2 wrap back to zero
  EXPECT_EQ(wrap.get()[4][0], 0);
  // Row 5 wraps to 5 - 4 = 1, whose digits are 0, 1.
  EXPECT_EQ(wrap.get()[5][1], 1);

  QuietErrors quiet;
  for (auto args : {std::vector<int>{0, 1, 4}, {2, -1, 4}, {2, 1, 0}, {2, 2147483647, 1}}) {
    // Clearing first ties the error code to this call, not to the one before it. The last argument
    // set asks for INT_MAX lags, where the column count, lags + 1, would overflow an int.
    kb_ClearError();
    EXPECT_EQ(CreateLagIndex(args[0], args[1], args[2]), nullptr);
    EXPECT_EQ(kb_GetError(), ERR_ARGUMENT);
  }
}

TEST(StateVariable, LagEncodedChainsAgreeWithTheLagDigits) {
  struct {
    int n, L;
  } cases[] = {{2, 1}, {2, 2}, {3, 2}};
  for (auto c : cases) {
    SCOPED_TRACE("n " + std::to_string(c.n) + " L " + std::to_string(c.L));
    Dense p = RandomDense(c.n, c.n, 7);
    for (double &x : p.a) x = 1.5 + x;  // prior entries in (0.5, 2.5)
    MatrixPtr prior = MatrixFrom(p);
    StateVariablePtr base(CreateMarkovStateVariable_NoRestrictions(c.n, 3, prior.get()));
    StateVariablePtr lag(CreateMarkovStateVariable_Lags(c.L, base.get()));
    EXPECT_EQ(lag->nlags_encoded, c.L);
    EXPECT_EQ(lag->nbasestates, c.n);
    int N = lag->nstates;
    // An encoded state is a history of L + 1 base states, which gives 4, 8 and 27 states for the
    // three cases. Rounding keeps a pow result just below the integer from being truncated.
    EXPECT_EQ(N, static_cast<int>(std::lround(std::pow(c.n, c.L + 1))));
    EXPECT_LT(MaxAbsDifference(DenseOf(lag->Q), LagEncodedReference(DenseOf(base->Q), c.n, c.L)), 1e-15);
    // The same Dirichlet vectors and prior parameters as the base.
    ASSERT_EQ(lag->B->n, base->B->n);
    // Encoding lags enlarges Q but adds no free parameters: for n = 3 and L = 2, Q is 27 by 27
    // while B still has 3 * 3 = 9 elements.
    for (int k = 0; k < base->B->n; k++) {
      EXPECT_NEAR(lag->Prior_B->v[k], base->Prior_B->v[k], 1e-12);
      EXPECT_NEAR(lag->B->v[k], base->B->v[k], 1e-12);
    }
    EXPECT_NEAR(lag->LogPriorConstant, base->LogPriorConstant, 1e-9);
    for (int k = 0; k < N; k++) {
      std::vector<int> d = Digits(k, c.n, c.L);
      for (int l = 0; l <= c.L; l++) EXPECT_EQ(lag->lag_index[k][l], d[l]);
    }
  }
}

TEST(StateVariable, CompositeIsTheKroneckerProductOfItsChildren) {
  MatrixPtr p2 = MatrixFromRows(2, 2, {3, 1, 1, 2});
  MatrixPtr p3 = MatrixFromRows(3, 3, {2, 1, 1, 1, 3, 1, 1, 1, 4});
  // Raw pointers, because the composite takes ownership of its children. Freeing a or b here as
  // well would release them twice.
  TMarkovStateVariable *a = CreateMarkovStateVariable_NoRestrictions(2, 4, p2.get());
  TMarkovStateVariable *b = CreateMarkovStateVariable_NoRestrictions(3, 4, p3.get());
  Dense qa = DenseOf(a->Q), qb = DenseOf(b->Q);
  StateVariablePtr sv(CompositeOf(4, {a, b}));
  EXPECT_EQ(sv->nstates, 6);
  EXPECT_EQ(sv->n_state_variables, 2);
  // The first child is the slow digit: state 4 = 1 * 3 + 1 and state 5 = 1 * 3 + 2. This order
  // must match that of the Kronecker product, or Q and Index would describe different states.
  EXPECT_EQ(sv->Index[4][0], 1);
  EXPECT_EQ(sv->Index[4][1], 1);
  EXPECT_EQ(sv->Index[5][0], 1);
  EXPECT_EQ(sv->Index[5][1], 2);
  for (int k = 0; k < 6; k++) EXPECT_EQ(sv->Index[k][0] * 3 + sv->Index[k][1], k);
  EXPECT_LT(MaxAbsDifference(DenseOf(sv->Q), NaiveKronecker(qa, qb)), 1e-15);
  EXPECT_EQ(a->parent, sv.get());
  EXPECT_EQ(b->parent, sv.get());
  EXPECT_EQ(sv->QA[1], b->Q);
  EXPECT_EQ(sv->SA[0], a->S);
  // The children's vectors are joined in order, 2 from a and then 3 from b, so ba[2] is b's first
  // vector and element 4 its last.
  ASSERT_EQ(kb_DimA(sv->ba), 5);
  EXPECT_EQ(sv->ba[2], b->ba[0]);
  EXPECT_EQ(sv->Prior_ba[4], b->Prior_ba[2]);
  // The children's priors are independent, so their densities multiply and the log constants add.
  EXPECT_NEAR(sv->LogPriorConstant, a->LogPriorConstant + b->LogPriorConstant, 1e-12);
  EXPECT_EQ(sv->b, nullptr);
  EXPECT_EQ(sv->FreeFlag, MSV_FREE_Q);

  // release() hands the inner composite to the outer one, which then owns the whole tree. The
  // count of 3 below covers a, b and the new chain, not the inner composite itself.
  StateVariablePtr nested(CompositeOf(4, {sv.release(), CreateMarkovStateVariable_NoRestrictions(2, 4, p2.get())}));
  EXPECT_EQ(TotalNumberStateVariables_SV(nested.get()), 3);
  EXPECT_EQ(nested->nstates, 12);
}

struct RestrictionCase {
  const char *why;
  std::vector<int> free_dim;
  std::vector<std::vector<int>> index;
  std::vector<double> mq;  // row by row
  int valid;
};

// A column of Q must sum to one for every value of the Dirichlet vectors. This holds only if,
// within a column, all parameters of a vector have the same total weight and these weights add up
// to one over the vectors. With weights 0.5 and 0.5 on a single vector the column sums to 0.5 and
// is refused, while a vector may serve several columns.
TEST(StateVariable, CheckRestrictions) {
  const RestrictionCase cases[] = {
      {"one vector per column", {2, 2}, {{0, 2}, {1, 3}}, {1, 1, 1, 1}, 1},
      {"weights within 1.06e-8", {2, 2}, {{0, 2}, {1, 3}}, {1, 1, 1 + 1e-9, 1}, 1},
      {"weights 1e-7 apart", {2, 2}, {{0, 2}, {1, 3}}, {1, 1, 1 + 1e-7, 1}, 0},
      {"structural zero with a multiplier", {1, 2}, {{0, 1}, {-1, 2}}, {1, 1, 1e-300, 1}, 0},
      {"index equal to the number of parameters", {2, 2}, {{0, 2}, {1, 4}}, {1, 1, 1, 1}, 0},
      {"index below -1", {2, 2}, {{0, 2}, {-2, 3}}, {1, 1, 1, 1}, 0},
      {"non-positive multiplier", {2, 2}, {{0, 2}, {1, 3}}, {1, 1, -1, 1}, 0},
      {"column weights not adding up to one", {2, 2}, {{0, 2}, {1, 3}}, {0.5, 1, 0.5, 1}, 0},
      {"Dirichlet dimension 0", {2, 0, 2}, {{0, 2}, {1, 3}}, {1, 1, 1, 1}, 0},
      {"parameter used by no entry", {2, 2, 1}, {{0, 2}, {1, 3}}, {1, 1, 1, 1}, 0},
      {"one vector shared by both columns", {2}, {{0, 0}, {1, 1}}, {1, 1, 1, 1}, 1},
  };
  for (const RestrictionCase &c : cases) {
    IntArrayPtr free_dim = IntArray(c.free_dim);
    IntTablePtr index = IntTable(c.index);
    MatrixPtr mq = MatrixFromRows(2, 2, c.mq);
    EXPECT_EQ(CheckRestrictions(free_dim.get(), index.get(), mq.get(), 2), c.valid) << c.why;
  }
  IntArrayPtr free_dim = IntArray({2, 2});
  IntTablePtr index = IntTable({{0, 2}, {1, 3}});
  MatrixPtr mq = ConstantMatrix(2, 2, 1.0);
  EXPECT_EQ(CheckRestrictions(free_dim.get(), index.get(), mq.get(), 3), 0) << "wrong number of states";
  EXPECT_EQ(CheckRestrictions(nullptr, index.get(), mq.get(), 2), 0);
  EXPECT_EQ(CheckRestrictions(free_dim.get(), nullptr, mq.get(), 2), 0);
  EXPECT_EQ(CheckRestrictions(free_dim.get(), index.get(), nullptr, 2), 0);
}

// Dimensions and indices from a file may be anything an int holds: the checks refuse or
// accept them without work arrays sized by them (a child measures its resident memory).
TEST(StateVariable, ChecksSizeNoWorkByUntrustedCounts) {
  ChildResult r = RunInChild([] {
    // One int per parameter would already take 1.6 GB here, far above the limit checked at the
    // end. The two dimensions on the next line sum to 2000000000, which still fits in an int, so
    // overflow alone does not refuse them.
    IntArrayPtr huge_dim = IntArray({400000000});
    IntArrayPtr two_huge = IntArray({1000000000, 1000000000});
    IntTablePtr index = IntTable({{0, 0}, {0, 0}});
    MatrixPtr mq = ConstantMatrix(2, 2, 1.0);
    EXPECT_EQ(CheckRestrictions(huge_dim.get(), index.get(), mq.get(), 2), 0);
    EXPECT_EQ(CheckRestrictions(two_huge.get(), index.get(), mq.get(), 2), 0);
    // An index no entry uses has the parameter 1; the one used twice here sums two entries.
    IntTablePtr far = IntTable({{INT_MAX, 0}, {INT_MAX, 1}});
    MatrixPtr ones = ConstantMatrix(2, 2, 1.0);
    MatrixPtr small = MatrixFromRows(2, 2, {0.2, 1, 0.2, 1});
    EXPECT_EQ(CheckPriorOnFreeParameters(ones.get(), far.get(), 2), 1);
    // Both entries of column 0 belong to parameter INT_MAX, giving 1 - 0.8 - 0.8 = -0.6. The check
    // has to find that pair without a table indexed by parameter.
    EXPECT_EQ(CheckPriorOnFreeParameters(small.get(), far.get(), 2), 0);
    // Expectations that fail in the child are not recorded in the parent's test, so they are
    // passed on through the exit status.
    if (::testing::Test::HasFailure()) std::exit(2);
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_LT(r.max_rss_kb, 100 * 1024);
}

TEST(StateVariable, CheckPriors) {
  IntTablePtr index = IntTable({{0, 2}, {1, 3}});
  IntTablePtr shared = IntTable({{0, 1}, {0, 2}});
  MatrixPtr good = MatrixFromRows(2, 2, {1, 0.5, 2, 3});
  MatrixPtr zero = MatrixFromRows(2, 2, {1, 0, 2, 3});
  MatrixPtr small = MatrixFromRows(2, 2, {0.2, 1, 0.2, 1});
  EXPECT_EQ(CheckPrior(good.get(), 2), 1);
  EXPECT_EQ(CheckPrior(zero.get(), 2), 0);
  EXPECT_EQ(CheckPrior(good.get(), 3), 0);
  EXPECT_EQ(CheckPrior(nullptr, 2), 0);
  EXPECT_EQ(CheckPriorOnFreeParameters(good.get(), index.get(), 2), 1);
  // The same entries pass when each has its own parameter, since 1 + (0.2 - 1) = 0.2 is still
  // positive.
  EXPECT_EQ(CheckPriorOnFreeParameters(small.get(), index.get(), 2), 1);
  // 1 + (0.2 - 1) + (0.2 - 1) < 0 for the shared parameter 0.
  EXPECT_EQ(CheckPriorOnFreeParameters(small.get(), shared.get(), 2), 0);
  EXPECT_EQ(CheckPriorOnFreeParameters(good.get(), nullptr, 2), 0);
  // An infinite (or NaN) entry would make the log prior constant and the prior mean NaN; two
  // finite entries of one parameter whose sum overflows likewise.
  MatrixPtr infinite = MatrixFromRows(2, 2, {1, 0.5, 2, HUGE_VAL});
  MatrixPtr not_a_number = MatrixFromRows(2, 2, {1, NAN, 2, 3});
  MatrixPtr huge = MatrixFromRows(2, 2, {1e308, 1, 1e308, 1});
  EXPECT_EQ(CheckPrior(infinite.get(), 2), 0);
  EXPECT_EQ(CheckPrior(not_a_number.get(), 2), 0);
  EXPECT_EQ(CheckPrior(huge.get(), 2), 1);
  EXPECT_EQ(CheckPriorOnFreeParameters(huge.get(), index.get(), 2), 1);
  // 1e308 + 1e308 exceeds the largest double, about 1.8e308, so the shared parameter becomes
  // infinite although each entry is finite.
  EXPECT_EQ(CheckPriorOnFreeParameters(huge.get(), shared.get(), 2), 0);
}

// Expected result of a builder that ends the process: the complete text on each stream and the
// exit status. The composite builder reports on standard output and the others on standard error,
// so both are compared.
struct StopCase {
  const char *why;
  std::function<void()> body;
  const char *out, *err;
  int status;
};

TEST(StateVariable, BuildersStopOnImpossibleArguments) {
  auto bad_restrictions = [] {
    IntArrayPtr free_dim = IntArray({2, 2});
    IntTablePtr index = IntTable({{0, 2}, {1, 3}});
    MatrixPtr mq = MatrixFromRows(2, 2, {1, 1, 1 + 1e-7, 1});
    CreateMarkovStateVariable_Single(2, 3, ConstantMatrix(2, 2, 1.0).get(), free_dim.get(), index.get(), mq.get());
  };
  auto bad_prior = [] { CreateMarkovStateVariable_NoRestrictions(2, 3, ConstantMatrix(2, 2, 0.0).get()); };
  auto bad_nobs = [] { CreateMarkovStateVariable_NoRestrictions(2, 0, ConstantMatrix(2, 2, 1.0).get()); };
  auto one_child = [] { CompositeOf(3, {CreateMarkovStateVariable_NoRestrictions(2, 3, ConstantMatrix(2, 2, 1.0).get())}); };
  // The array carries its own length, so a count of 2 that disagrees with its 3 elements can be
  // detected.
  auto list_too_long = [] {
    auto list = static_cast<TMarkovStateVariable **>(
        kb_CreateArray(CreateArraySpecification_pointer(FreeMarkovStateVariable), 3));
    for (int c = 0; c < 3; c++) list[c] = CreateMarkovStateVariable_NoRestrictions(2, 3, ConstantMatrix(2, 2, 1.0).get());
    CreateMarkovStateVariable_Multiple(3, 2, list);
  };
  auto other_dates = [] {
    CompositeOf(3, {CreateMarkovStateVariable_NoRestrictions(2, 3, ConstantMatrix(2, 2, 1.0).get()),
                    CreateMarkovStateVariable_NoRestrictions(2, 4, ConstantMatrix(2, 2, 1.0).get())});
  };
  auto composite_base = [] {
    TMarkovStateVariable *sv = CompositeOf(3, {CreateMarkovStateVariable_NoRestrictions(2, 3, ConstantMatrix(2, 2, 1.0).get()),
                                               CreateMarkovStateVariable_NoRestrictions(2, 3, ConstantMatrix(2, 2, 1.0).get())});
    CreateMarkovStateVariable_Lags(1, sv);
  };
  // 2^41 states exceed the int range, so the size must be refused before it wraps to a small
  // number and too little is allocated.
  auto lag_overflow = [] {
    StateVariablePtr base(CreateMarkovStateVariable_NoRestrictions(2, 3, ConstantMatrix(2, 2, 1.0).get()));
    CreateMarkovStateVariable_Lags(40, base.get());  // 2^41 states
  };
  const StopCase cases[] = {
      {"restrictions", bad_restrictions, "", "CreateMarkovStateVariable_Single(): Error in restrictions\n", 1},
      {"prior", bad_prior, "", "CreateMarkovStateVariable_Single(): Error in priors\n", 1},
      {"nobs", bad_nobs, "", "CreateMarkovStateVariable(): improper argument values\n", 1},
      {"one child", one_child, "CreateMarkovStateVariable_Multiple(): invalid arguments\n", "", 1},
      {"list of 3 for 2", list_too_long, "CreateMarkovStateVariable_Multiple(): invalid arguments\n", "", 1},
      {"children over other dates", other_dates, "CreateMarkovStateVariable_Multiple(): invalid arguments\n", "", 1},
      {"composite base", composite_base, "", "CreateMarkovStateVariable_Lags():  multiple state variable for base.", 1},
      {"lag state count overflows int", lag_overflow, "", "Out of memory.\n", 1},
  };
  for (const StopCase &c : cases) {
    // Each body runs in a child process, because the builder's stop would otherwise end the whole
    // test program.
    ChildResult r = RunStopping(c.body);
    EXPECT_TRUE(r.exited) << c.why;
    EXPECT_EQ(r.status, c.status) << c.why;
    EXPECT_EQ(r.out, c.out) << c.why;
    EXPECT_EQ(r.err, c.err) << c.why;
  }
}

}  // namespace
