// Smoothed and path probabilities against a sum over every state path, the prior of a path,
// ergodic distributions from singular values, and sums of logs.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>

#include "arrays/array.h"
#include "error/error.h"
#include "matrix/matrix.h"
#include "support/brute_force.h"
#include "support/mock_model.h"
#include "support/path_enumeration.h"
#include "support/state_fixtures.h"
#include "switch/framework_util.h"
#include "switch/smoothing.h"
#include "switch/state_model.h"

namespace {

// Minus infinity serves as the true log of zero in the sums at the end, next to the finite
// -DBL_MAX.
const double kInf = std::numeric_limits<double>::infinity();

// Log densities laid out by date, then state: with n = 2, state 1 at date 3 sits at index (3 - 1)
// * 2 + 1 = 5. Dates start at 1, as date 0 has no observation. The values vary with both s and t,
// so swapping states or shifting dates changes the result.
std::vector<double> SomeTable(int n, int T) {
  std::vector<double> table(n * T);
  for (int t = 1; t <= T; t++)
    for (int s = 0; s < n; s++) table[(t - 1) * n + s] = -0.7 - 0.3 * s * t + 0.9 * std::cos(1.1 * t + 1.7 * s);
  return table;
}

TMarkovStateVariable *Unrestricted(int n, int T) {
  return CreateMarkovStateVariable_NoRestrictions(n, T, ConstantMatrix(n, n, 1.0).get());
}

// Three states; state 2 is never entered, so its predicted probability is 0 at every date.
TMarkovStateVariable *WithUnreachableState(int T) {
  // Rows are the state entered and columns the state left. The zero last row bars every move into
  // state 2, and the zero in the middle bars staying in state 1, so state 1 must move to state 0
  // with probability one. A path may still start in state 2.
  MatrixPtr exclusion = MatrixFromRows(3, 3, {1, 1, 1, 1, 0, 1, 0, 0, 0});
  return CreateMarkovStateVariable_Exclusion(3, T, ConstantMatrix(3, 3, 1.0).get(), exclusion.get());
}

// The builder takes T so that the chain and the table of log densities are made for the same
// number of dates.
struct ModelCase {
  const char *name;
  std::function<TMarkovStateVariable *(int T)> build;
  int T;
};

// Sizes stay small because the tests enumerate n^(T + 1) paths: 3^7 = 2187 for the third case and
// 4^5 = 1024 for the composite. Order matters: one test looks for impossible paths at index 2, and
// another needs two states at index 0.
const ModelCase kModels[] = {
    {"two states, T = 6", [](int T) { return Unrestricted(2, T); }, 6},
    {"three states, T = 5", [](int T) { return Unrestricted(3, T); }, 5},
    {"three states, one never entered, T = 6", WithUnreachableState, 6},
    {"composite of two two-state chains, T = 4",
     [](int T) { return CompositeOf(T, {Unrestricted(2, T), Unrestricted(2, T)}); }, 4},
    {"one state, T = 3", [](int T) { return Unrestricted(1, T); }, 3},
};

// The caller must release the result with FreeStateModel. The number of states is read from the
// built chain, since the composite has 4 states though its parts have 2. The transition matrices
// are filled from free parameters before the model is returned.
TStateModel *ModelOf(const ModelCase &c) {
  TMarkovStateVariable *sv = c.build(c.T);
  int n = sv->nstates;
  TStateModel *model = CreateMockModel(sv, CreateMockTheta(n, c.T, SomeTable(n, c.T)));
  std::vector<double> f = SomeFreeParametersQ(model, 3);
  ConvertFreeParametersToQ(model, f.data());
  return model;
}

TEST(Smoothing, SmoothedMarginalsEqualSumOverPaths) {
  for (const ModelCase &c : kModels) {
    SCOPED_TRACE(c.name);
    TStateModel *model = ModelOf(c);
    int n = model->sv->nstates;
    MockTheta *mock = Mock(model);
    // The reference takes its matrices, initial distribution and densities from the same model, so
    // a difference can only come from how the probabilities are combined.
    PathSums expected = BruteForcePathSums(n, c.T, TransitionMatrixOf(model), InitialDistributionOf(model),
                                           [mock](int s, int t) { return mock->LogConditional(s, t); });
    for (int s = 0; s < n; s++) {
      // A null first argument asks for a new vector, which the VectorPtr then owns. It has T + 1
      // elements because date 0 is smoothed too.
      VectorPtr S(ProbabilityStateGivenAllData(nullptr, s, model));
      ASSERT_TRUE(S);
      ASSERT_EQ(S->n, c.T + 1);
      for (int t = 0; t <= c.T; t++) EXPECT_NEAR(S->v[t], expected.smoothed[t][s], 1e-12) << "s " << s << " t " << t;
    }
    // Into a given vector, which must have nobs + 1 elements.
    VectorPtr given(CreateVector(c.T + 1));
    EXPECT_EQ(ProbabilityStateGivenAllData(given.get(), n - 1, model), given.get());
    EXPECT_NEAR(given->v[0], expected.smoothed[0][n - 1], 1e-12);
    {
      QuietErrors quiet;
      VectorPtr wrong(CreateVector(c.T));
      EXPECT_EQ(ProbabilityStateGivenAllData(wrong.get(), 0, model), nullptr);
      EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
      // States run from 0 to n - 1, so n is the first one out of range.
      EXPECT_EQ(ProbabilityStateGivenAllData(nullptr, n, model), nullptr);
      EXPECT_EQ(kb_GetError(), ERR_ARGUMENT);
    }
    FreeStateModel(model);
  }
}

TEST(Smoothing, PathProbabilitiesEqualEnumerationAndSumToOne) {
  for (const ModelCase &c : kModels) {
    SCOPED_TRACE(c.name);
    TStateModel *model = ModelOf(c);
    int n = model->sv->nstates;
    MockTheta *mock = Mock(model);
    std::vector<std::vector<int>> paths = AllStatePaths(n, c.T);
    std::vector<double> expected = PathPosteriors(n, c.T, TransitionMatrixOf(model), InitialDistributionOf(model),
                                                  [mock](int s, int t) { return mock->LogConditional(s, t); });
    double total = 0.0;
    int impossible = 0;
    for (size_t p = 0; p < paths.size(); p++) {
      IntArrayPtr S = IntArray(paths[p]);
      double r = LogConditionalProbabilityStates(S.get(), model);
      // An impossible path must give the exact marker for a log of zero. It is skipped afterwards
      // because std::log(0) has no finite value to compare and the path adds nothing to the total.
      if (expected[p] == 0.0) {
        EXPECT_EQ(r, MSV_MINUS_INFINITY) << "path " << p;  // the log of zero, not NaN
        impossible++;
        continue;
      }
      // Both scales are checked: for a path of probability 1e-13 the absolute tolerance would
      // accept almost any tiny value, while the comparison of logs bounds the relative error.
      EXPECT_NEAR(std::exp(r), expected[p], 1e-12) << "path " << p;
      EXPECT_NEAR(r, std::log(expected[p]), 1e-10) << "path " << p;
      total += std::exp(r);
    }
    EXPECT_NEAR(total, 1.0, 1e-12);
    // Comparing addresses works only because the loop takes c by reference. The check makes sure
    // that the branch for impossible paths really ran in the case with a state that is never
    // entered.
    if (&c == &kModels[2]) {
      EXPECT_GT(impossible, 0);
    }
    FreeStateModel(model);
  }
}

TEST(Smoothing, PathProbabilityIsZeroUnderInvalidTransitionMatrices) {
  TStateModel *model = ModelOf(kModels[0]);
  IntArrayPtr S = IntArray(std::vector<int>(kModels[0].T + 1, 1));
  EXPECT_LT(LogConditionalProbabilityStates(S.get(), model), 0.0);
  {
    QuietErrors quiet;
    // In a two-state model state 2 does not exist, so the path is refused with an error and not
    // just given probability zero.
    IntArrayPtr outside = IntArray(std::vector<int>(kModels[0].T + 1, 2));
    EXPECT_EQ(LogConditionalProbabilityStates(outside.get(), model), MSV_MINUS_INFINITY);
    EXPECT_EQ(kb_GetError(), ERR_ARGUMENT);
  }
  // Only the flag changes, the matrices keep their values, so the move from a negative result to
  // 0.0 for the same path comes from the flag alone.
  model->ValidTransitionMatrix = 0;
  EXPECT_EQ(LogConditionalProbabilityStates(S.get(), model), 0.0);
  FreeStateModel(model);
}

TEST(Smoothing, PriorOfPathsSumsToOne) {
  for (const ModelCase &c : kModels) {
    SCOPED_TRACE(c.name);
    TStateModel *model = ModelOf(c);
    int n = model->sv->nstates;
    std::vector<double> Q = TransitionMatrixOf(model);
    double total = 0.0;
    for (const std::vector<int> &path : AllStatePaths(n, c.T)) {
      // LogConditionalPrior_S takes no path argument and reads the one stored in the state
      // variable, so every element from date 0 to T is set before the call.
      for (int t = 0; t <= c.T; t++) model->sv->S[t] = path[t];
      double expected = 1.0 / n;
      // The element for a move is at [to + from * n]. With n = 2 the path 0, 1, 1 has prior 1/2 *
      // Q[1] * Q[3]. Each initial state has weight 1/n and the columns sum to one, so the priors
      // of all paths sum to one.
      for (int t = 1; t <= c.T; t++) expected *= Q[path[t] + path[t - 1] * n];
      double r = LogConditionalPrior_S(model);
      if (expected == 0.0) {
        EXPECT_EQ(r, MSV_MINUS_INFINITY);
      } else {
        EXPECT_NEAR(r, std::log(expected), 1e-12);
        total += std::exp(r);
      }
    }
    EXPECT_NEAR(total, 1.0, 1e-12);
    FreeStateModel(model);
  }
}

// Checks that v is non-negative, that P v = v and that the elements sum to one. The sum is needed
// because a zero vector also satisfies P v = v. A NaN element fails too, since the final
// comparison is then false.
bool IsStationaryDistribution(TVector v, TMatrix P, double tol) {
  double sum = 0.0;
  for (int i = 0; i < v->n; i++) {
    if (v->v[i] < 0.0) return false;
    sum += v->v[i];
    double Pv = 0.0;
    for (int j = 0; j < v->n; j++) Pv += Element(P, i, j) * v->v[j];
    if (std::fabs(Pv - v->v[i]) > tol) return false;
  }
  return std::fabs(sum - 1.0) < tol;
}

TEST(Smoothing, ErgodicBySingularValues) {
  // Columns sum to one. Here balance requires 0.1 * v0 = 0.2 * v1, which gives (2/3, 1/3).
  MatrixPtr two = MatrixFromRows(2, 2, {0.9, 0.2, 0.1, 0.8});
  MatrixPtr three = MatrixFromRows(3, 3, {0.5, 0.1, 0.3, 0.2, 0.8, 0.3, 0.3, 0.1, 0.4});
  // States 0 and 2 are never left and state 1 drains into state 0, so any mixture of the two
  // absorbing states is stationary and no single answer exists.
  MatrixPtr absorbing = MatrixFromRows(3, 3, {1.0, 0.5, 0.0, 0.0, 0.5, 0.0, 0.0, 0.0, 1.0});
  MatrixPtr identity(IdentityMatrix(nullptr, 2)), half(ProductSM(nullptr, 0.5, identity.get()));
  struct Case {
    const char *name;
    TMatrix P;
    bool found;
  } cases[] = {
      {"two states", two.get(), true},
      {"three states", three.get(), true},
      {"identity: two closed classes", identity.get(), false},
      {"half the identity: no unit eigenvalue", half.get(), false},
      {"two absorbing states", absorbing.get(), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QuietErrors quiet;
    VectorPtr v(Ergodic_SVD(nullptr, c.P));
    // A chain without a unique stationary distribution must give a null pointer.
    EXPECT_EQ(static_cast<bool>(v), c.found);
    if (v) {
      int n = c.P->nrows;
      std::vector<double> Pvalues(n * n);
      for (int k = 0; k < n * n; k++) Pvalues[k] = c.P->M[k];
      std::vector<double> expected = StationaryDistribution(n, Pvalues);
      for (int i = 0; i < n; i++) EXPECT_NEAR(v->v[i], expected[i], 1e-12);
      VectorPtr given(CreateVector(n));
      EXPECT_EQ(Ergodic_SVD(given.get(), c.P), given.get());
      // Exact equality: supplying the vector must not alter a single bit of the result.
      EXPECT_EQ(ValuesOf(given.get()), ValuesOf(v.get()));
    }
  }
  QuietErrors quiet;
  MatrixPtr rectangular(CreateMatrix(2, 3));
  EXPECT_EQ(Ergodic_SVD(nullptr, rectangular.get()), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
  VectorPtr short_v(CreateVector(1));
  EXPECT_EQ(Ergodic_SVD(short_v.get(), two.get()), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
  EXPECT_EQ(Ergodic_SVD(nullptr, nullptr), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NULL_POINTER);
}

// Every element of ErgodicAll_SVD is an invariant distribution; together they cover every
// closed class.
TEST(Smoothing, EveryErgodicDistributionOfReducibleChains) {
  MatrixPtr three = MatrixFromRows(3, 3, {0.5, 0.1, 0.3, 0.2, 0.8, 0.3, 0.3, 0.1, 0.4});
  // Closed classes {0, 1} and {3}; state 2 is transient.
  MatrixPtr reducible = MatrixFromRows(4, 4, {0.6, 0.3, 0.2, 0.0,  //
                                              0.4, 0.7, 0.3, 0.0,  //
                                              0.0, 0.0, 0.1, 0.0,  //
                                              0.0, 0.0, 0.4, 1.0});
  MatrixPtr identity(IdentityMatrix(nullptr, 3));
  struct Case {
    const char *name;
    TMatrix P;
    // The closed classes of the chain, each as a list of its states.
    std::vector<std::vector<int>> classes;
  } cases[] = {
      {"irreducible", three.get(), {{0, 1, 2}}},
      {"two closed classes and a transient state", reducible.get(), {{0, 1}, {3}}},
      {"identity", identity.get(), {{0}, {1}, {2}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TVector *all = ErgodicAll_SVD(c.P);
    ASSERT_TRUE(all);
    int m = kb_DimA(all);
    // More distributions than classes are allowed. Each must be stationary, and the loop below
    // checks that no class is missed.
    EXPECT_GE(m, static_cast<int>(c.classes.size()));
    for (int e = 0; e < m; e++) EXPECT_TRUE(IsStationaryDistribution(all[e], c.P, 1e-12)) << "element " << e;
    // Positive weight on one state of a closed class is enough, as a stationary distribution with
    // weight there has weight on the whole class. The threshold keeps rounding noise from
    // counting.
    for (const std::vector<int> &cls : c.classes) {
      bool covered = false;
      for (int e = 0; e < m; e++)
        for (int i : cls) covered |= all[e]->v[i] > 1e-6;
      EXPECT_TRUE(covered);
    }
    kb_FreeArray(all);
  }
  QuietErrors quiet;
  MatrixPtr half(ProductSM(nullptr, 0.5, identity.get()));
  // Columns summing to 0.5 leave no eigenvalue of one, hence no distribution to return.
  EXPECT_EQ(ErgodicAll_SVD(half.get()), nullptr);
  MatrixPtr rectangular(CreateMatrix(3, 2));
  EXPECT_EQ(ErgodicAll_SVD(rectangular.get()), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
  EXPECT_EQ(ErgodicAll_SVD(nullptr), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NULL_POINTER);
}

// Equal (infinities included) or within a few rounding errors of a value of order 1000.
bool Close(double x, double expected) { return x == expected || std::fabs(x - expected) < 1e-12; }

// The expected values factor out the larger exponent, because exp(1000) exceeds the range of a
// double: log(e^800 + e^799) = 800 + log(1 + e^-1), about 800.313. Adding log 2 to -DBL_MAX is
// lost in rounding, so that value stays as it is.
TEST(Smoothing, SumsOfLogs) {
  struct Case {
    double a, b, expected;
    const char *why;
  } logs[] = {
      {1000.0, 1000.0, 1000.0 + std::log(2.0), "large equal exponents do not overflow"},
      {800.0, 799.0, 800.0 + std::log1p(std::exp(-1.0)), "larger first"},
      {799.0, 800.0, 800.0 + std::log1p(std::exp(-1.0)), "larger second"},
      {1.0, 2.0, std::log(std::exp(1.0) + std::exp(2.0)), "ordinary"},
      {-kInf, 3.0, 3.0, "log of zero plus a number"},
      {3.0, -kInf, 3.0, "a number plus the log of zero"},
      {-kInf, -kInf, -kInf, "two logs of zero"},
      {-DBL_MAX, -DBL_MAX, -DBL_MAX, "two of the framework's logs of zero"},
  };
  for (const Case &c : logs) EXPECT_TRUE(Close(AddLogs(c.a, c.b), c.expected)) << c.why;
  // NaN equals nothing, itself included, so Close cannot test for it.
  EXPECT_TRUE(std::isnan(AddLogs(std::nan(""), 1.0)));

  // Each case expects log(x * e^a + y * e^b). For 2, 700, 3, 701 this is 701 + log(2 * e^-1 + 3),
  // about 702.318. A term whose exponent is minus infinity drops out whatever its factor.
  struct ScaledCase {
    double x, a, y, b, expected;
    const char *why;
  } scaled[] = {
      {0.5, 0.0, 0.5, 0.0, 0.0, "halves of one"},
      {2.0, 700.0, 3.0, 701.0, 701.0 + std::log(2.0 * std::exp(-1.0) + 3.0), "larger second"},
      {2.0, 701.0, 3.0, 700.0, 701.0 + std::log(2.0 + 3.0 * std::exp(-1.0)), "larger first"},
      {2.0, -kInf, 3.0, 1.0, 1.0 + std::log(3.0), "log of zero first"},
      {2.0, -kInf, 3.0, -kInf, -kInf, "two logs of zero"},
  };
  for (const ScaledCase &c : scaled) EXPECT_TRUE(Close(AddScaledLogs(c.x, c.a, c.y, c.b), c.expected)) << c.why;
}

}  // namespace
