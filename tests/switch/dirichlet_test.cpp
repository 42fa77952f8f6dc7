// Dirichlet parameters from Q, base and lag-encoded matrices, label swaps, and the log
// densities of the Dirichlet prior against closed forms.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>

#include "arrays/array.h"
#include "error/error.h"
#include "matrix/matrix.h"
#include "support/child_process.h"
#include "support/dense_reference.h"
#include "support/state_fixtures.h"
#include "switch/dirichlet.h"
#include "switch/state_variable.h"

namespace {

// With no prior_rows all Dirichlet parameters are 1, a flat prior. Given rows are in row order, so
// {2, 3, 4, 1.5} puts (2, 4) on column 0 and (3, 1.5) on column 1.
TMarkovStateVariable *Unrestricted(int n, const std::vector<double> &prior_rows = {}) {
  MatrixPtr prior = prior_rows.empty() ? ConstantMatrix(n, n, 1.0) : MatrixFromRows(n, n, prior_rows);
  return CreateMarkovStateVariable_NoRestrictions(n, 3, prior.get());
}

// Writes Q alone. The free parameters in B keep their old values until Update_B_from_Q_SV is
// called.
void SetQ(TMarkovStateVariable *sv, const std::vector<double> &rows) {
  MatrixPtr Q = MatrixFromRows(sv->nstates, sv->nstates, rows);
  EquateMatrix(sv->Q, Q.get());
}

// Brackets the tolerance from both sides: a column sum off by 5e-9 passes and one off by 2e-8
// fails, a structural zero read as 1e-9 passes and one read as 1e-7 fails.
TEST(UpdateBFromQ, AcceptsAndSnapsWithinTolerance) {
  StateVariablePtr chain(Unrestricted(2));
  // Both columns of Q are (1, 0) but for the structural zero's reading.
  MatrixPtr exclusion = MatrixFromRows(2, 2, {1, 1, 1, 0});
  // Element (1, 1) is excluded, which leaves column 1 with the single free entry (0, 1), so that
  // entry has to be 1. Column 0 remains free.
  StateVariablePtr excl(CreateMarkovStateVariable_Exclusion(2, 3, ConstantMatrix(2, 2, 1.0).get(), exclusion.get()));
  struct {
    const char *why;
    TMarkovStateVariable *sv;
    std::vector<double> rows;
    int result;
  } cases[] = {
      {"probability columns", chain.get(), {0.9, 0.2, 0.1, 0.8}, 1},
      {"first vector sums to 1 + 5e-9", chain.get(), {0.900000005, 0.2, 0.1, 0.8}, 1},
      {"first vector off by 2e-8", chain.get(), {0.90000002, 0.2, 0.1, 0.8}, 0},
      {"negative element", chain.get(), {1.1, 0.2, -0.1, 0.8}, 0},
      {"NaN element", chain.get(), {NAN, 0.2, 0.1, 0.8}, 0},
      {"structural zero read as 1e-9", excl.get(), {0.9, 1.0 - 1e-9, 0.1, 1e-9}, 1},
      {"structural zero read as 1e-7", excl.get(), {0.9, 1.0 - 1e-7, 0.1, 1e-7}, 0},
  };
  // The cases share two variables, but SetQ replaces the whole of Q, so a refused matrix does not
  // carry over into the next case.
  for (auto &c : cases) {
    SetQ(c.sv, c.rows);
    EXPECT_EQ(Update_B_from_Q_SV(c.sv), c.result) << c.why;
  }
  // The last chain case in the table is a refused one, so a valid matrix is loaded again before B
  // is inspected.
  SetQ(chain.get(), {0.9, 0.2, 0.1, 0.8});
  ASSERT_EQ(Update_B_from_Q_SV(chain.get()), 1);
  // B stacks the columns of Q, (0.9, 0.1) and then (0.2, 0.8), whereas the rows given to SetQ run
  // across the columns.
  double b[] = {0.9, 0.1, 0.2, 0.8};
  for (int k = 0; k < 4; k++) EXPECT_DOUBLE_EQ(chain->B->v[k], b[k]);

  SetQ(excl.get(), {0.9, 1.0 - 1e-9, 0.1, 1e-9});
  ASSERT_EQ(Update_B_from_Q_SV(excl.get()), 1);
  // Success also rewrites Q: the excluded entry becomes exactly 0, while its neighbour keeps 1 -
  // 1e-9 and is not rescaled to 1.
  EXPECT_EQ(Element(excl->Q, 1, 1), 0.0);
  EXPECT_EQ(Element(excl->Q, 0, 1), 1.0 - 1e-9);
}

TEST(UpdateBFromQ, SharedParameterTakesTheLeastSquaresValue) {
  StateVariablePtr mixture(CreateMarkovStateVariable_Mixture(2, 3, ConstantMatrix(2, 2, 1.0).get()));
  SetQ(mixture.get(), {0.6, 0.6 + 4e-9, 0.4, 0.4 - 4e-9});
  ASSERT_EQ(Update_B_from_Q_SV(mixture.get()), 1);
  // Both columns of a mixture are the same parameter vector, so the least squares value is their
  // average, 0.6 + 2e-9 for the first element.
  EXPECT_DOUBLE_EQ(mixture->B->v[0], (0.6 + (0.6 + 4e-9)) / 2);
  EXPECT_EQ(Element(mixture->Q, 0, 0), Element(mixture->Q, 0, 1));  // snapped onto the restriction

  StateVariablePtr composite(CompositeOf(3, {Unrestricted(2), Unrestricted(2)}));
  // A composite gets the result 0 here, the same answer as a matrix that breaks the restrictions.
  EXPECT_EQ(Update_B_from_Q_SV(composite.get()), 0);
}

// A base of n states with L lags is encoded in n^(L+1) states, so the cases cover 4, 16, 9 and 27.
// The encoded matrix is checked against the reference, then mapped back to the base.
TEST(BaseTransitionMatrix, LagEncodingAgreesWithTheLagDigitsAndRoundTrips) {
  struct {
    int n, L;
  } cases[] = {{2, 1}, {2, 3}, {3, 1}, {3, 2}};
  for (auto c : cases) {
    SCOPED_TRACE("n " + std::to_string(c.n) + " L " + std::to_string(c.L));
    Dense base = RandomDense(c.n, c.n, 11);
    for (int j = 0; j < c.n; j++) {  // a column-stochastic base matrix
      double sum = 0.0;
      // The shift by 1.5 is stored and summed in one step, so the sum belongs to the shifted
      // entries and the division below makes the column add up to 1.
      for (int i = 0; i < c.n; i++) sum += (base(i, j) += 1.5);
      for (int i = 0; i < c.n; i++) base(i, j) /= sum;
    }
    MatrixPtr bQ = MatrixFrom(base);
    TMatrix Q = ConvertBaseTransitionMatrix(nullptr, bQ.get(), c.L);
    ASSERT_NE(Q, nullptr);
    EXPECT_LT(MaxAbsDifference(DenseOf(Q), LagEncodedReference(base, c.n, c.L)), 1e-15);

    StateVariablePtr chain(Unrestricted(c.n));
    StateVariablePtr lag(CreateMarkovStateVariable_Lags(c.L, chain.get()));
    EquateMatrix(lag->Q, Q);
    // The encoded matrix must satisfy the restrictions of the lag variable, otherwise the result
    // would be 0. The base is then read back from that variable.
    EXPECT_EQ(Update_B_from_Q_SV(lag.get()), 1);
    TMatrix back = GetBaseTransitionMatrix_SV(nullptr, lag.get());
    EXPECT_LT(MaxAbsDifference(DenseOf(back), base), 1e-15);
    FreeMatrix(back);
    FreeMatrix(Q);
  }
}

TEST(BaseTransitionMatrix, CompositeBaseIsTheKroneckerProductOfTheChildrensBases) {
  // Declared before sv, so it is destroyed after the composite that contains the lag variable
  // built on it.
  StateVariablePtr base(Unrestricted(2, {3, 1, 1, 2}));
  TMarkovStateVariable *lag = CreateMarkovStateVariable_Lags(2, base.get());
  TMarkovStateVariable *plain = Unrestricted(3, {2, 1, 1, 1, 3, 1, 1, 1, 4});
  // Uses the 2 x 2 base and not the 8-state lag matrix, so the result is 6 x 6. It is formed
  // before CompositeOf runs, which therefore has to leave the children at the same values.
  Dense expected = NaiveKronecker(DenseOf(base->Q), DenseOf(plain->Q));
  StateVariablePtr sv(CompositeOf(3, {lag, plain}));
  TMatrix Q = GetBaseTransitionMatrix_SV(nullptr, sv.get());
  EXPECT_LT(MaxAbsDifference(DenseOf(Q), expected), 1e-15);
  FreeMatrix(Q);
}

// Each error code is read right after the call that should set it, before another call can replace
// it.
TEST(BaseTransitionMatrix, RefusesMisshapenMatrices) {
  QuietErrors quiet;
  MatrixPtr bQ = MatrixFromRows(2, 2, {0.9, 0.2, 0.1, 0.8});
  // With no lags the encoding is the base matrix itself, so a plain copy is expected.
  TMatrix copy = ConvertBaseTransitionMatrix(nullptr, bQ.get(), 0);
  EXPECT_EQ(MaxAbsDifference(DenseOf(copy), DenseOf(bQ.get())), 0.0);
  FreeMatrix(copy);
  MatrixPtr wide = ConstantMatrix(2, 3, 0.5);
  EXPECT_EQ(ConvertBaseTransitionMatrix(nullptr, wide.get(), 1), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
  // One lag on two states needs a 4 x 4 target; a supplied matrix of another size is refused, not
  // resized.
  MatrixPtr small = ConstantMatrix(2, 2, 0.5);
  EXPECT_EQ(ConvertBaseTransitionMatrix(small.get(), bQ.get(), 1), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
  EXPECT_EQ(ConvertBaseTransitionMatrix(nullptr, nullptr, 1), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NULL_POINTER);
  EXPECT_EQ(ConvertBaseTransitionMatrix(nullptr, bQ.get(), -1), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_ARGUMENT);
  EXPECT_EQ(ConvertBaseTransitionMatrix(nullptr, bQ.get(), 40), nullptr);  // 2^41 states
  EXPECT_EQ(kb_GetError(), ERR_OUT_OF_MEMORY);
  StateVariablePtr chain(Unrestricted(2));
  StateVariablePtr lag(CreateMarkovStateVariable_Lags(1, chain.get()));
  // The base of this lag variable is 2 x 2, although its own Q is 4 x 4, so a 3 x 3 target does
  // not fit.
  MatrixPtr three = ConstantMatrix(3, 3, 0.5);
  EXPECT_EQ(GetBaseTransitionMatrix_SV(three.get(), lag.get()), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
}

// The closed form: sum over vectors of lgamma(sum a) - sum lgamma(a) + sum (a - 1) log x.
double ClosedFormLogPrior(TMarkovStateVariable *sv) {
  // Walks ba and Prior_ba in parallel, one free probability vector per step, so the same loop
  // serves plain, lagged and composite variables. The elements of x must be positive for the
  // logarithm.
  double sum = 0.0;
  for (int q = 0; q < kb_DimA(sv->ba); q++) {
    TVector x = sv->ba[q], a = sv->Prior_ba[q];
    double total = 0.0;
    for (int k = 0; k < a->n; k++) {
      total += a->v[k];
      sum += (a->v[k] - 1.0) * std::log(x->v[k]) - std::lgamma(a->v[k]);
    }
    sum += std::lgamma(total);
  }
  return sum;
}

TEST(LogPrior, EqualsTheClosedForm) {
  StateVariablePtr chain(Unrestricted(2, {2, 3, 4, 1.5}));
  // Column 0 is (0.3, 0.7) with parameters (2, 4), so it contributes ln 20 + ln 0.3 + 3 ln 0.7,
  // where 20 is 5! / (1! * 3!).
  SetQ(chain.get(), {0.3, 0.6, 0.7, 0.4});
  ASSERT_EQ(Update_B_from_Q_SV(chain.get()), 1);
  EXPECT_NEAR(LogPrior_SV(chain.get()), ClosedFormLogPrior(chain.get()), 1e-9);

  StateVariablePtr base(Unrestricted(3, {2, 1, 1.5, 1, 3, 1, 0.8, 1, 4}));
  StateVariablePtr composite(CompositeOf(3, {Unrestricted(2, {2, 3, 4, 1.5}), CreateMarkovStateVariable_Lags(1, base.get())}));
  EXPECT_NEAR(LogPrior_SV(composite.get()), ClosedFormLogPrior(composite.get()), 1e-9);

  // A flat prior gives the constant alone: lgamma(d) for each vector of dimension d.
  StateVariablePtr flat(Unrestricted(3));
  SetQ(flat.get(), {0.1, 0.3, 0.5, 0.2, 0.3, 0.25, 0.7, 0.4, 0.25});
  ASSERT_EQ(Update_B_from_Q_SV(flat.get()), 1);
  // Three columns of dimension 3 each give lgamma(3) = ln 2.
  EXPECT_NEAR(LogPrior_SV(flat.get()), 3 * std::log(2.0), 1e-9);
  // Exact equality is meant: with all parameters 1 every exponent a - 1 is 0, so Q adds nothing to
  // the constant.
  EXPECT_EQ(LogPrior_SV(flat.get()), flat->LogPriorConstant);
}

TEST(LogPrior, BoundaryOfTheSimplex) {
  // Column 0 has prior parameters (1, 2), column 1 (1, 0.5).
  StateVariablePtr chain(Unrestricted(2, {1, 1, 2, 0.5}));
  // A zero element gives a density of 0 when its parameter exceeds 1 and an unbounded one when it
  // is below 1, reported as -DBL_MAX and DBL_MAX. At exactly 1 the exponent is 0 and the element
  // must drop out, since 0 * log(0) would be NaN.
  struct {
    const char *why;
    std::vector<double> rows;
    double expected;  // NAN: the closed form without the zero element
  } cases[] = {
      {"zero element with parameter 2", {1, 0.5, 0, 0.5}, -DBL_MAX},
      {"zero element with parameter 0.5", {0.5, 1, 0.5, 0}, DBL_MAX},
      {"zero element with parameter 1", {0, 0.5, 1, 0.5}, NAN},
  };
  for (auto &c : cases) {
    SetQ(chain.get(), c.rows);
    ASSERT_EQ(Update_B_from_Q_SV(chain.get()), 1) << c.why;
    if (std::isnan(c.expected)) {
      double x = 0.5, a = 0.5;  // the only non-flat term left: column 1, element 1
      // Column 1 adds -0.5 * ln 0.5, about 0.347. The last term belongs to the element 1 of column
      // 0 and is zero.
      double expected = chain->LogPriorConstant + (a - 1.0) * std::log(x) + (2.0 - 1.0) * std::log(1.0);
      EXPECT_NEAR(LogPrior_SV(chain.get()), expected, 1e-12) << c.why;
    } else {
      EXPECT_EQ(LogPrior_SV(chain.get()), c.expected) << c.why;
    }
  }
}

TEST(LogDirichletPdf, EqualsTheClosedFormAndItsBoundaryValues) {
  struct {
    const char *why;
    std::vector<double> x, a;
    double expected;  // NAN: the closed form
  } cases[] = {
      {"interior point", {0.2, 0.5, 0.3}, {2, 3.5, 0.7}, NAN},
      {"flat", {0.2, 0.5, 0.3}, {1, 1, 1}, std::log(2.0)},
      {"zero with parameter 1", {0, 0.5, 0.5}, {1, 3.5, 0.7}, NAN},
      {"zero with parameter 2", {0, 0.5, 0.5}, {2, 3.5, 0.7}, -DBL_MAX},
      {"zero with parameter 0.5", {0.5, 0.5, 0}, {2, 3.5, 0.5}, DBL_MAX},
  };
  for (auto &c : cases) {
    VectorPtr x = VectorFrom(c.x), a = VectorFrom(c.a);
    double expected = c.expected;
    // The boundary values are compared exactly. A NAN marker fails this test and goes on to the
    // closed form below.
    if (std::fabs(expected) == DBL_MAX) {
      EXPECT_EQ(LogDirichlet_pdf(x.get(), a.get()), expected) << c.why;
      continue;
    }
    if (std::isnan(expected)) {
      double total = 0.0;
      expected = 0.0;
      for (size_t k = 0; k < c.a.size(); k++) {
        total += c.a[k];
        expected -= std::lgamma(c.a[k]);
        // A zero element gets this far only with parameter 1, where its term vanishes, so it can
        // be left out of the sum.
        if (c.x[k] > 0) expected += (c.a[k] - 1.0) * std::log(c.x[k]);
      }
      expected += std::lgamma(total);
    }
    EXPECT_NEAR(LogDirichlet_pdf(x.get(), a.get()), expected, 1e-9) << c.why;
  }
}

TEST(LogDirichletPdf, IndependentVectorsAndArgumentErrors) {
  VectorPtr x1 = VectorFrom({0.2, 0.8}), a1 = VectorFrom({2, 3}), x2 = VectorFrom({0.1, 0.3, 0.6}),
            a2 = VectorFrom({1.5, 1, 4});
  // The four vectors stay owned by their VectorPtrs, so freeing X and A at the end has to release
  // the arrays alone.
  TVector *X = static_cast<TVector *>(kb_CreateArray(CreateArraySpecification_pointer(nullptr), 2));
  TVector *A = static_cast<TVector *>(kb_CreateArray(CreateArraySpecification_pointer(nullptr), 2));
  X[0] = x1.get(), X[1] = x2.get(), A[0] = a1.get(), A[1] = a2.get();
  // Independent vectors have a product density, hence the sum of the logs.
  EXPECT_DOUBLE_EQ(LogIndependentDirichlet_pdf(X, A),
                   LogDirichlet_pdf(x1.get(), a1.get()) + LogDirichlet_pdf(x2.get(), a2.get()));

  QuietErrors quiet;
  // Errors return the same -DBL_MAX as a density of 0, so only the error code tells the two apart.
  EXPECT_EQ(LogDirichlet_pdf(nullptr, a1.get()), -DBL_MAX);
  EXPECT_EQ(kb_GetError(), ERR_NULL_POINTER);
  EXPECT_EQ(LogDirichlet_pdf(x1.get(), a2.get()), -DBL_MAX);
  EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
  TVector *short_a = static_cast<TVector *>(kb_CreateArray(CreateArraySpecification_pointer(nullptr), 1));
  short_a[0] = a1.get();
  EXPECT_EQ(LogIndependentDirichlet_pdf(X, short_a), -DBL_MAX);
  EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
  kb_FreeArray(short_a);
  kb_FreeArray(X);
  kb_FreeArray(A);
}

// Q with base states i and j exchanged in rows and columns.
Dense Relabelled(const Dense &Q, int i, int j) {
  // Exchanging two labels is its own inverse, so one map serves rows and columns. With i = 0 and j
  // = 2, R(0, 1) is Q(2, 1) and R(1, 1) stays Q(1, 1).
  auto pi = [&](int k) { return k == i ? j : k == j ? i : k; };
  Dense R(Q.rows, Q.cols);
  for (int r = 0; r < Q.rows; r++)
    for (int c = 0; c < Q.cols; c++) R(r, c) = Q(pi(r), pi(c));
  return R;
}

TEST(Swap, RelabelsStatesAndPropagatesToTheParents) {
  TMarkovStateVariable *three = Unrestricted(3, {2, 1, 1.5, 1, 3, 1, 0.8, 1, 4});
  StateVariablePtr base(Unrestricted(2, {3, 1, 1, 2}));
  TMarkovStateVariable *lag = CreateMarkovStateVariable_Lags(1, base.get());
  StateVariablePtr sv(CompositeOf(3, {three, lag}));  // sets the children to their prior means
  // Set after the composite is built, because building it would overwrite these values.
  SetQ(three, {0.5, 0.2, 0.3, 0.25, 0.6, 0.3, 0.25, 0.2, 0.4});
  ASSERT_EQ(Update_B_from_Q_SV(three), 1);
  // Copies taken before the swaps, which change the matrices in place.
  Dense q3 = DenseOf(three->Q), qbase = DenseOf(base->Q);

  Swap_SV(three, 0, 2);
  EXPECT_LT(MaxAbsDifference(DenseOf(three->Q), Relabelled(q3, 0, 2)), 1e-15);
  // The indices name the two base states, not the four encoded ones, so the expected matrix is the
  // encoding of the relabelled base.
  Swap_SV(lag, 0, 1);
  EXPECT_LT(MaxAbsDifference(DenseOf(lag->Q), LagEncodedReference(Relabelled(qbase, 0, 1), 2, 1)), 1e-15);
  // B follows Q, and the parent is re-formed.
  TMatrix rebuilt = EquateMatrix(nullptr, three->Q);
  // Rebuilds Q from B. Had the swap exchanged Q alone, the old labels would come back here and the
  // comparison would fail.
  Update_Q_from_B_SV(three);
  EXPECT_LT(MaxAbsDifference(DenseOf(three->Q), DenseOf(rebuilt)), 1e-15);
  FreeMatrix(rebuilt);
  EXPECT_LT(MaxAbsDifference(DenseOf(sv->Q), NaiveKronecker(DenseOf(three->Q), DenseOf(lag->Q))), 1e-15);
}

TEST(Swap, PropagateTransitionMatricesReformsEveryComposite) {
  TMarkovStateVariable *a = Unrestricted(2), *b = Unrestricted(2), *c = Unrestricted(3);
  StateVariablePtr sv(CompositeOf(3, {CompositeOf(3, {a, b}), c}));
  // Only two leaves are changed, and B is not updated, so the propagation has to start from the
  // children's Q. The inner composite must be re-formed before the outer one, which is built on
  // it.
  SetQ(a, {0.9, 0.2, 0.1, 0.8});
  SetQ(c, {0.5, 0.2, 0.3, 0.25, 0.6, 0.3, 0.25, 0.2, 0.4});
  PropagateTransitionMatrices_SV(sv.get());
  Dense expected = NaiveKronecker(NaiveKronecker(DenseOf(a->Q), DenseOf(b->Q)), DenseOf(c->Q));
  EXPECT_LT(MaxAbsDifference(DenseOf(sv->Q), expected), 1e-15);
}

// These swaps end the process with status 1 instead of returning an error, so each body runs
// through RunStopping and its exit status and full error text are compared.
TEST(Swap, StopsOnImpossibleSwaps) {
  struct {
    const char *why;
    std::function<void()> body;
    const char *err;
  } cases[] = {
      {"composite", [] { Swap_SV(CompositeOf(3, {Unrestricted(2), Unrestricted(2)}), 0, 1); },
       "Swap(): Can only swap indices for terminal state variables.\n"},
      {"index out of range", [] { Swap_SV(Unrestricted(2), 0, 2); }, "Swap(): Indicies out of range.\n"},
      {"negative index", [] { Swap_SV(Unrestricted(2), -1, 1); }, "Swap(): Indicies out of range.\n"},
      {"restrictions violated",
       [] {
         MatrixPtr exclusion = MatrixFromRows(2, 2, {1, 1, 1, 0});
         // Exchanging the labels would carry the zero from (1, 1) to (0, 0), while the exclusion
         // pattern still demands it at (1, 1).
         Swap_SV(CreateMarkovStateVariable_Exclusion(2, 3, ConstantMatrix(2, 2, 1.0).get(), exclusion.get()), 0, 1);
       },
       "Swap(): Restrictions violated.\n"},
  };
  for (auto &c : cases) {
    ChildResult r = RunStopping(c.body);
    EXPECT_TRUE(r.exited) << c.why;
    EXPECT_EQ(r.status, 1) << c.why;
    EXPECT_EQ(r.err, c.err) << c.why;
  }
}

}  // namespace
