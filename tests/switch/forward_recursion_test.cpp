// The forward recursion against a brute-force sum over every state path, its caching, its
// degenerate dates, and the ergodic distribution.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "arrays/array.h"
#include "error/error.h"
#include "matrix/decompositions.h"
#include "matrix/matrix.h"
#include "support/brute_force.h"
#include "support/mock_model.h"
#include "support/state_fixtures.h"
#include "switch/state_model.h"
#include "switch/state_variable.h"

namespace {

// A smooth, state- and date-dependent table of log conditional likelihoods.
std::vector<double> SomeTable(int n, int T) {
  std::vector<double> table(n * T);
  for (int t = 1; t <= T; t++)
    for (int s = 0; s < n; s++) table[(t - 1) * n + s] = -1.0 - 0.35 * s * t + 0.8 * std::sin(1.3 * t + 2.1 * s);
  return table;
}

TMarkovStateVariable *Unrestricted(int n, int T) {
  return CreateMarkovStateVariable_NoRestrictions(n, T, ConstantMatrix(n, n, 1.0).get());
}

TMarkovStateVariable *Composite(int T) { return CompositeOf(T, {Unrestricted(2, T), Unrestricted(2, T)}); }

TMarkovStateVariable *LagEncoded(int T) {
  StateVariablePtr base(Unrestricted(2, T));
  return CreateMarkovStateVariable_Lags(1, base.get());
}

// Three states; state 1 is entered only from states 0 and 2, and state 2 never.
TMarkovStateVariable *WithStructuralZeros(int T) {
  MatrixPtr exclusion = MatrixFromRows(3, 3, {1, 1, 1, 1, 0, 1, 0, 0, 0});
  return CreateMarkovStateVariable_Exclusion(3, T, ConstantMatrix(3, 3, 1.0).get(), exclusion.get());
}

// Two states, both columns of Q (1, 0): from date 1 on, the chain stays in state 0.
TMarkovStateVariable *OnePath(int T) {
  MatrixPtr exclusion = MatrixFromRows(2, 2, {1, 1, 0, 0});
  return CreateMarkovStateVariable_Exclusion(2, T, ConstantMatrix(2, 2, 1.0).get(), exclusion.get());
}

struct RecursionCase {
  const char *name;
  std::function<TMarkovStateVariable *(int T)> build;
  int T;
  bool ergodic;
};

TEST(ForwardRecursion, EqualsBruteForceSumOverStatePaths) {
  const RecursionCase cases[] = {
      {"three unrestricted states, uniform start", [](int T) { return Unrestricted(3, T); }, 6, false},
      {"three unrestricted states, ergodic start", [](int T) { return Unrestricted(3, T); }, 6, true},
      {"composite of two two-state chains", Composite, 5, false},
      {"two-state chain with one lag encoded", LagEncoded, 5, false},
      {"three states with structural zeros", WithStructuralZeros, 6, false},
  };
  for (const RecursionCase &c : cases) {
    SCOPED_TRACE(c.name);
    TMarkovStateVariable *sv = c.build(c.T);
    int n = sv->nstates;
    sv->UseErgodic = c.ergodic;
    TStateModel *model = CreateMockModel(sv, CreateMockTheta(n, c.T, SomeTable(n, c.T)));
    std::vector<double> f = SomeFreeParametersQ(model, 2);
    ConvertFreeParametersToQ(model, f.data());

    double L = LogLikelihood_StatesIntegratedOut(model);

    std::vector<double> initial(n, 1.0 / n);
    if (c.ergodic) {
      initial = StationaryDistribution(n, TransitionMatrixOf(model));
      for (int s = 0; s < n; s++) EXPECT_NEAR(model->V[0]->v[s], initial[s], 1e-12);
    }
    MockTheta *mock = Mock(model);
    PathSums expected = BruteForcePathSums(n, c.T, TransitionMatrixOf(model), initial,
                                           [mock](int s, int t) { return mock->LogConditional(s, t); });
    EXPECT_NEAR(L, expected.log_likelihood, 1e-12);
    for (int t = 1; t <= c.T; t++)
      for (int s = 0; s < n; s++) {
        EXPECT_NEAR(model->V[t]->v[s], expected.filtered[t][s], 1e-12) << "t " << t << " s " << s;
        EXPECT_NEAR(model->Z[t]->v[s], expected.predicted[t][s], 1e-12) << "t " << t << " s " << s;
        // Evaluated once exactly where the state can be reached.
        EXPECT_EQ(mock->Calls(s, t), expected.predicted[t][s] > 0.0 ? 1 : 0) << "t " << t << " s " << s;
      }
    FreeStateModel(model);
  }
}

// The recursion's arithmetic step by step: Z[t] = Q V[t-1], each element summed over the
// columns in order (a plain loop: a BLAS product may sum in another order), the running log
// sum over the states from the last down, the filtered probabilities from exp of the log
// terms (plain exp, whatever its underflow).
struct Recursion {
  double L = 0.0;
  std::vector<std::vector<double>> V, Z;
};

Recursion LogDomainRecursion(TStateModel *model, const std::function<double(int, int)> &u_of) {
  const double MIN = -DBL_MAX;
  int n = model->sv->nstates, T = model->sv->nobs;
  Recursion r;
  r.V.assign(T + 1, std::vector<double>(n, 1.0 / n));
  r.Z.assign(T + 1, std::vector<double>(n, 0.0));
  TMatrix Q = model->sv->Q;  // column major
  for (int t = 1; t <= T; t++) {
    std::vector<double> &z = r.Z[t];
    for (int s = 0; s < n; s++)
      for (int l = 0; l < n; l++) z[s] += Q->M[s + static_cast<size_t>(l) * n] * r.V[t - 1][l];
    double scale = MIN;
    for (int s = n - 1; s >= 0; s--) {
      if (z[s] > 0.0) {
        double u = u_of(s, t);
        if (scale > u)
          scale = scale + std::log(std::exp(u - scale) * z[s] + 1.0);
        else
          scale = u + std::log(std::exp(scale - u) + z[s]);
        r.V[t][s] = u + std::log(z[s]);
      } else {
        r.V[t][s] = MIN;
      }
    }
    r.L = r.L + scale;
    for (int s = n - 1; s >= 0; s--)
      r.V[t][s] = (r.V[t][s] == MIN || std::isnan(r.V[t][s])) ? 0.0 : std::exp(r.V[t][s] - scale);
  }
  return r;
}

TEST(ForwardRecursion, ArithmeticIsTheLogDomainRecursionBitForBit) {
  const int T = 6;
  // One state per date far below the others: exp of its terms subnormal, at the edge of
  // underflow or past it; and moderate spreads.
  auto spread = [](int n) {
    const double below[T] = {720.0, 30.0, 745.5, 800.0, 740.0, 5.0};
    std::vector<double> table = SomeTable(n, T);
    for (int t = 1; t <= T; t++) table[(t - 1) * n + (t % n)] -= below[t - 1];
    return table;
  };
  const RecursionCase cases[] = {
      {"three unrestricted states", [](int T) { return Unrestricted(3, T); }, T, false},
      {"composite of two two-state chains", Composite, T, false},
      {"two-state chain with one lag encoded", LagEncoded, T, false},
      {"three states with structural zeros", WithStructuralZeros, T, false},
  };
  for (const RecursionCase &c : cases) {
    SCOPED_TRACE(c.name);
    TMarkovStateVariable *sv = c.build(c.T);
    int n = sv->nstates;
    TStateModel *model = CreateMockModel(sv, CreateMockTheta(n, c.T, spread(n)));
    std::vector<double> f = SomeFreeParametersQ(model, 3);
    ConvertFreeParametersToQ(model, f.data());
    MockTheta *mock = Mock(model);
    Recursion expected = LogDomainRecursion(model, [mock](int s, int t) { return mock->LogConditional(s, t); });
    EXPECT_EQ(LogLikelihood_StatesIntegratedOut(model), expected.L);
    for (int t = 1; t <= c.T; t++)
      for (int s = 0; s < n; s++) {
        EXPECT_EQ(model->Z[t]->v[s], expected.Z[t][s]) << "t " << t << " s " << s;
        EXPECT_EQ(model->V[t]->v[s], expected.V[t][s]) << "t " << t << " s " << s;
      }
    FreeStateModel(model);
  }
}

// Bits of a double, so that NaNs and signed zeros compare as they are.
uint64_t Bits(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// One date of the recursion as its formulas read, with plain exp and log and no shortcut:
// scale from the running log sum over the states from the last down, then the filtered
// probabilities. z and u are the date's predicted probabilities and conditional likelihoods.
double LiteralDate(const double *z, const std::vector<double> &u, std::vector<double> &v) {
  const double MIN = -DBL_MAX;
  int n = static_cast<int>(u.size());
  double scale = MIN;
  for (int s = n - 1; s >= 0; s--) {
    if (z[s] > 0.0) {
      if (scale > u[s])
        scale = scale + std::log(std::exp(u[s] - scale) * z[s] + 1.0);
      else
        scale = u[s] + std::log(std::exp(scale - u[s]) + z[s]);
      v[s] = u[s] + std::log(z[s]);
    } else {
      v[s] = MIN;
    }
  }
  for (int s = n - 1; s >= 0; s--) v[s] = (v[s] == MIN || std::isnan(v[s])) ? 0.0 : std::exp(v[s] - scale);
  return scale;
}

// Conditional likelihoods whose gaps straddle the points where the recursion may skip an exp
// or a log (a term below 2^-53 of the running sum, or below half an ulp of z, near e^-37 and
// e^-40; a state 800 below the sum) and where exp underflows (-745 to -746), over transition
// matrices with tiny and subnormal entries, at levels where rounding is fine and coarse; some
// cases end with an infinite, most-negative or NaN likelihood.
TEST(ForwardRecursion, SkippedCallsChangeNoBit) {
  const double gaps[] = {0.0,   0.5,   5.0,   36.0,  36.7,  36.8,  37.5,  39.9,  39.99, 40.0,  40.01,
                         40.1,  45.0,  300.0, 700.0, 708.5, 745.0, 745.2, 746.0, 746.5, 799.0, 800.0,
                         800.5, 801.0, 802.0, 900.0, 1e4,   1e13};
  const double tiny[] = {0.3, 1e-3, 1e-20, 1e-300, 4e-310, 0.0};
  const int T = 400;
  struct {
    const char *name;
    int n;
    double last;    // the last state's likelihood at the last date (0: an ordinary value)
    double weight;  // the columns of Q sum to this (the recursion does not ask for 1)
    double level;   // the likelihoods lie around this
    bool infinite;  // Q(0, 1) infinite, and state 1 out of reach at the start: 0 inf is NaN
  } cases[] = {
      {"two states", 2, 0.0, 1.0, -3.0, false},
      {"three states", 3, 0.0, 1.0, -3.0, false},
      {"five states", 5, 0.0, 1.0, -3.0, false},
      {"eleven states", 11, 0.0, 1.0, -3.0, false},
      {"columns summing to 1e18", 3, 0.0, 1e18, -3.0, false},
      {"likelihoods near -1e18, where an ulp is 128", 3, 0.0, 1.0, -1e18, false},
      {"likelihoods near -1e12", 3, 0.0, 1.0, -1e12, false},
      {"an infinite transition probability", 3, 0.0, 1.0, -3.0, true},
      {"ends with minus infinity", 3, -INFINITY, 1.0, -3.0, false},
      {"ends with the most negative double", 3, -DBL_MAX, 1.0, -3.0, false},
      {"ends with plus infinity", 3, INFINITY, 1.0, -3.0, false},
      {"ends with NaN", 3, NAN, 1.0, -3.0, false},
  };
  unsigned seed = 11;
  auto next = [&seed](int m) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<unsigned>(m));
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    int n = c.n;
    std::vector<double> table(static_cast<size_t>(n) * T);
    for (int t = 0; t < T; t++)
      for (int s = 0; s < n; s++) {
        double gap = gaps[next(sizeof gaps / sizeof gaps[0])] + 1e-3 * next(7);
        table[t * n + s] = c.level - (next(2) ? gap : -gap) * (s > 0);
      }
    if (c.last != 0.0) table[(T - 1) * n + n - 1] = c.last;
    TStateModel *model = CreateMockModel(Unrestricted(n, T), CreateMockTheta(n, T, table));
    double *Q = model->sv->Q->M;
    for (int j = 0; j < n; j++) {  // column j: tiny entries off the diagonal, the rest on it
      double off = 0.0;
      for (int i = 0; i < n; i++)
        if (i != j) off += Q[i + j * n] = tiny[next(sizeof tiny / sizeof tiny[0])];
      Q[j + j * n] = 1.0 - off;
      for (int i = 0; i < n; i++) Q[i + j * n] *= c.weight;
    }
    if (c.infinite) {
      Q[0 + 1 * n] = INFINITY;
      InitializeVector(model->V[0], 0.0);
      model->V[0]->v[0] = 1.0;
    }
    ForwardRecursion(model);

    MockTheta *mock = Mock(model);
    double L = 0.0;
    std::vector<double> u(n), v(n);
    for (int t = 1; t <= T; t++) {
      for (int i = 0; i < n; i++) {  // Z[t] = Q V[t-1], each row summed over the columns in order
        double z = 0.0;
        for (int l = 0; l < n; l++) z += model->V[t - 1]->v[l] * Q[i + l * n];
        ASSERT_EQ(Bits(model->Z[t]->v[i]), Bits(z)) << "Z, t " << t << " s " << i;
      }
      for (int s = 0; s < n; s++) u[s] = mock->LogConditional(s, t);
      L = L + LiteralDate(model->Z[t]->v, u, v);
      for (int s = 0; s < n; s++) ASSERT_EQ(Bits(model->V[t]->v[s]), Bits(v[s])) << "V, t " << t << " s " << s;
    }
    EXPECT_EQ(Bits(model->L), Bits(L));
    FreeStateModel(model);
  }
}

// A per-date slot that, against its contract, puts NaN where no state can be reached: the
// recursion must read only the entries it asked for.
int per_date_calls = 0;
void MockDateLogConditionals(int t, const double *z, double *u, TStateModel *model) {
  per_date_calls++;
  for (int s = Mock(model)->nstates - 1; s >= 0; s--) u[s] = z[s] > 0.0 ? Mock(model)->LogConditional(s, t) : NAN;
}

// The per-date slot over the mock's own slot 0, which it reproduces.
void AddPerDateSlot(TStateModel *model) {
  model->routines->pDateLogConditionalLikelihoods = MockDateLogConditionals;
  model->routines->pDateLogConditionalLikelihoodsReproduce = model->routines->pLogConditionalLikelihood;
}

// The chains of the per-date slot's tests: every state reachable, and one never reached.
const RecursionCase kPerDateCases[] = {
    {"three unrestricted states", [](int T) { return Unrestricted(3, T); }, 6, false},
    {"three states with structural zeros", WithStructuralZeros, 6, false},
};

TEST(ForwardRecursion, PerDateSlotGivesThePerStateRecursion) {
  for (const RecursionCase &c : kPerDateCases) {
    SCOPED_TRACE(c.name);
    TStateModel *models[2];
    for (TStateModel *&m : models) {
      TMarkovStateVariable *sv = c.build(c.T);
      m = CreateMockModel(sv, CreateMockTheta(sv->nstates, c.T, SomeTable(sv->nstates, c.T)));
      std::vector<double> f = SomeFreeParametersQ(m, 5);
      ConvertFreeParametersToQ(m, f.data());
    }
    AddPerDateSlot(models[1]);
    per_date_calls = 0;
    double L = LogLikelihood_StatesIntegratedOut(models[0]);
    EXPECT_EQ(Bits(LogLikelihood_StatesIntegratedOut(models[1])), Bits(L));
    EXPECT_EQ(per_date_calls, c.T);
    EXPECT_EQ(Mock(models[1])->likelihood_calls, 0);
    EXPECT_EQ(Mock(models[1])->initialize_calls, 1);
    int n = models[0]->sv->nstates;
    for (int t = 1; t <= c.T; t++)
      for (int s = 0; s < n; s++) {
        EXPECT_EQ(Bits(models[1]->Z[t]->v[s]), Bits(models[0]->Z[t]->v[s])) << "t " << t << " s " << s;
        EXPECT_EQ(Bits(models[1]->V[t]->v[s]), Bits(models[0]->V[t]->v[s])) << "t " << t << " s " << s;
      }
    for (TStateModel *m : models) FreeStateModel(m);
  }
}

// A tempered density put in slot 0 of a table whose per-date slot reproduces the mock's own:
// the per-date slot no longer stands for slot 0, and the recursion evaluates the tempered
// density at every date, as LogLikelihood along a state path does.
const double kTemper = 0.375;
double TemperedLikelihood(int s, int t, TStateModel *model) { return kTemper * Mock(model)->LogConditional(s, t); }

TStateModel *TemperedModel(TMarkovStateVariable *sv, int T) {
  TStateModel *model = CreateMockModel(sv, CreateMockTheta(sv->nstates, T, SomeTable(sv->nstates, T)));
  std::vector<double> f = SomeFreeParametersQ(model, 6);
  ConvertFreeParametersToQ(model, f.data());
  AddPerDateSlot(model);
  model->routines->pLogConditionalLikelihood = TemperedLikelihood;
  per_date_calls = 0;
  return model;
}

TEST(ForwardRecursion, ReplacedSlotZeroIsUsedDespiteThePerDateSlot) {
  for (const RecursionCase &c : kPerDateCases) {
    SCOPED_TRACE(c.name);
    TStateModel *model = TemperedModel(c.build(c.T), c.T);
    int n = model->sv->nstates;
    double L = LogLikelihood_StatesIntegratedOut(model);
    EXPECT_EQ(per_date_calls, 0);
    MockTheta *mock = Mock(model);
    PathSums expected = BruteForcePathSums(n, c.T, TransitionMatrixOf(model), InitialDistributionOf(model),
                                           [mock](int s, int t) { return kTemper * mock->LogConditional(s, t); });
    EXPECT_NEAR(L, expected.log_likelihood, 1e-12);
    for (int t = 1; t <= c.T; t++)
      for (int s = 0; s < n; s++) EXPECT_NEAR(model->V[t]->v[s], expected.filtered[t][s], 1e-12) << "t " << t << " s " << s;
    FreeStateModel(model);
  }

  // Along the one path that carries the whole probability, the likelihood given the states is
  // the likelihood with the states integrated out.
  const int T = 5;
  TStateModel *model = TemperedModel(OnePath(T), T);
  for (int t = 0; t <= T; t++) model->sv->S[t] = 0;
  EXPECT_NEAR(LogLikelihood_StatesIntegratedOut(model), LogLikelihood(model), 1e-12);
  EXPECT_EQ(per_date_calls, 0);
  FreeStateModel(model);
}

TEST(ForwardRecursion, ReadersRunItOnceUntilSomethingChanges) {
  const int n = 3, T = 4;
  TStateModel *model = CreateMockModel(Unrestricted(n, T), CreateMockTheta(n, T, SomeTable(n, T), 2));
  MockTheta *mock = Mock(model);
  for (int s = 0; s < n; s++) EXPECT_DOUBLE_EQ(model->V[0]->v[s], 1.0 / 3.0);
  EXPECT_EQ(model->ValidForwardRecursion, 0);

  double L = LogLikelihood_StatesIntegratedOut(model);
  EXPECT_EQ(mock->initialize_calls, 1);
  EXPECT_EQ(mock->likelihood_calls, n * T);
  EXPECT_EQ(LogLikelihood_StatesIntegratedOut(model), L);
  ProbabilityStateConditionalCurrent(1, 2, model);
  ProbabilityStateConditionalPrevious(1, 2, model);
  EXPECT_EQ(mock->initialize_calls, 1);
  EXPECT_EQ(mock->likelihood_calls, n * T);

  // Setting Q, then theta, then reading runs it once more.
  std::vector<double> f = SomeFreeParametersQ(model, 4);
  double theta[] = {0.3, -0.2};
  ConvertFreeParametersToQ(model, f.data());
  ConvertFreeParametersToTheta(model, theta);
  EXPECT_EQ(mock->theta_changed_calls, 1);
  EXPECT_NE(LogLikelihood_StatesIntegratedOut(model), L);
  EXPECT_EQ(mock->initialize_calls, 2);
  EXPECT_EQ(mock->likelihood_calls, 2 * n * T);
  FreeStateModel(model);
}

TEST(ForwardRecursion, LargeNegativeLogLikelihoodsDoNotUnderflow) {
  TStateModel *model = CreateMockModel(Unrestricted(2, 1), CreateMockTheta(2, 1, {-1000.0, -1001.0}));
  double e = std::exp(-1.0);
  EXPECT_NEAR(LogLikelihood_StatesIntegratedOut(model), -1000.0 + std::log(0.5 + 0.5 * e), 1e-12);
  EXPECT_NEAR(model->V[1]->v[0], 1.0 / (1.0 + e), 1e-12);
  EXPECT_NEAR(model->V[1]->v[1], e / (1.0 + e), 1e-12);
  FreeStateModel(model);
}

TEST(ForwardRecursion, AllZeroPredictedDistributionIsDegenerate) {
  const int T = 2;
  TStateModel *model = CreateMockModel(Unrestricted(2, T), CreateMockTheta(2, T, SomeTable(2, T)));
  InitializeVector(model->V[0], 0.0);
  ForwardRecursion(model);
  EXPECT_EQ(Mock(model)->likelihood_calls, 0);
  // One degenerate date adds the most negative double, the second overflows to minus infinity.
  EXPECT_EQ(model->L, -INFINITY);
  for (int t = 1; t <= T; t++)
    for (int s = 0; s < 2; s++) {
      EXPECT_EQ(model->Z[t]->v[s], 0.0);
      EXPECT_EQ(model->V[t]->v[s], 0.0);
    }
  FreeStateModel(model);

  model = CreateMockModel(Unrestricted(2, 1), CreateMockTheta(2, 1, {-3.0, -4.0}));
  InitializeVector(model->V[0], 0.0);
  ForwardRecursion(model);
  EXPECT_EQ(model->L, -DBL_MAX);
  FreeStateModel(model);
}

TEST(ForwardRecursion, OneStateModelSumsTheConditionalLikelihoods) {
  const int T = 5;
  std::vector<double> table = SomeTable(1, T);
  TStateModel *model = CreateMockModel(Unrestricted(1, T), CreateMockTheta(1, T, table));
  double sum = 0.0;
  for (double u : table) sum += u;
  EXPECT_NEAR(LogLikelihood_StatesIntegratedOut(model), sum, 1e-12);
  for (int t = 0; t <= T; t++) EXPECT_EQ(model->V[t]->v[0], 1.0);
  EXPECT_EQ(NumberFreeParametersQ(model), 0);
  FreeStateModel(model);
}

TEST(ForwardRecursion, UnreachableStateIsNeverEvaluated) {
  const int T = 4;
  std::vector<double> table = SomeTable(2, T);
  TStateModel *model = CreateMockModel(OnePath(T), CreateMockTheta(2, T, table));
  double sum = 0.0;
  for (int t = 1; t <= T; t++) sum += table[(t - 1) * 2];
  EXPECT_NEAR(LogLikelihood_StatesIntegratedOut(model), sum, 1e-12);
  for (int t = 1; t <= T; t++) {
    EXPECT_EQ(Mock(model)->Calls(1, t), 0);
    EXPECT_EQ(model->Z[t]->v[0], 1.0);
    EXPECT_EQ(model->Z[t]->v[1], 0.0);
    EXPECT_EQ(model->V[t]->v[0], 1.0);
    EXPECT_EQ(model->V[t]->v[1], 0.0);
  }
  FreeStateModel(model);
}

TEST(ForwardRecursion, MinusInfiniteConditionalLikelihoodGivesZeroProbability) {
  TStateModel *model = CreateMockModel(Unrestricted(2, 1), CreateMockTheta(2, 1, {-2.0, -INFINITY}));
  EXPECT_NEAR(LogLikelihood_StatesIntegratedOut(model), -2.0 + std::log(0.5), 1e-15);
  EXPECT_EQ(model->V[1]->v[0], 1.0);
  EXPECT_EQ(model->V[1]->v[1], 0.0);
  FreeStateModel(model);
}

TEST(ForwardRecursion, ReadersOfAnInvalidModelReturnSentinels) {
  TStateModel *model = CreateMockModel(Unrestricted(2, 3), CreateMockTheta(2, 3, SomeTable(2, 3)));
  double f[] = {0.7, -0.1};
  ConvertFreeParametersToQ(model, f);
  EXPECT_EQ(LogLikelihood_StatesIntegratedOut(model), -DBL_MAX);
  EXPECT_EQ(ProbabilityStateConditionalCurrent(0, 1, model), -1.0);
  EXPECT_EQ(ProbabilityStateConditionalPrevious(0, 1, model), -1.0);
  EXPECT_EQ(Mock(model)->likelihood_calls, 0);
  {
    QuietErrors quiet;
    SetTransitionMatrixToPriorMean(model);
    EXPECT_EQ(ProbabilityStateConditionalCurrent(2, 1, model), -1.0);
    EXPECT_EQ(kb_GetError(), ERR_ARGUMENT);
    EXPECT_EQ(ProbabilityStateConditionalCurrent(0, 4, model), -1.0);
    EXPECT_EQ(kb_GetError(), ERR_ARGUMENT);
  }
  FreeStateModel(model);
}

TEST(ForwardRecursion, LogLikelihoodGivenStatePath) {
  const int T = 3;
  std::vector<double> table = SomeTable(2, T);
  TStateModel *model = CreateMockModel(Unrestricted(2, T), CreateMockTheta(2, T, table));
  int path[] = {0, 1, 0, 1};
  for (int t = 0; t <= T; t++) model->sv->S[t] = path[t];
  EXPECT_DOUBLE_EQ(LogLikelihood(model), table[5] + table[2] + table[1]);
  FreeStateModel(model);
}

TEST(ForwardRecursion, ErgodicStartWithoutAnErgodicDistributionStops) {
  ChildResult r = RunStopping([] {
    TStateModel *model = CreateMockModel(Unrestricted(2, 2), CreateMockTheta(2, 2, SomeTable(2, 2)));
    model->sv->UseErgodic = 1;
    InitializeMatrix(model->sv->Q, 0.0);  // P - I = -I has no zero pivot
    model->sv->Q->M[0] = model->sv->Q->M[3] = 0.5;
    ForwardRecursion(model);
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "ForwardRecursion():  Ergodic distribution does not exist.\n");
}

TEST(Ergodic, SolvesForTheStationaryDistribution) {
  struct {
    const char *name;
    int n;
    std::vector<double> rows;  // P row by row
    std::vector<double> expected;
  } cases[] = {
      {"two states", 2, {0.9, 0.2, 0.1, 0.8}, {2.0 / 3.0, 1.0 / 3.0}},
      {"identity: first zero pivot at 0", 2, {1, 0, 0, 1}, {1.0, 0.0}},
      {"three states", 3, {0.5, 0.2, 0.3, 0.25, 0.6, 0.3, 0.25, 0.2, 0.4}, {}},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    MatrixPtr P = MatrixFromRows(c.n, c.n, c.rows);
    if (c.expected.empty()) c.expected = StationaryDistribution(c.n, std::vector<double>(P->M, P->M + c.n * c.n));
    TVector v = Ergodic(nullptr, P.get());
    ASSERT_NE(v, nullptr);
    for (int s = 0; s < c.n; s++) EXPECT_NEAR(v->v[s], c.expected[s], 1e-14);
    FreeVector(v);
  }
}

// The back substitution's arithmetic: v[i] = (-U(i,j) - sum_{l=i+1}^{j-1} U(i,l) v[l]) / U(i,i),
// the sum formed first, over U of the same LU of P - I. With a zero pivot at the last state,
// v[0] takes a two-term sum, where subtracting term by term rounds differently.
std::vector<double> BackSubstituted(TMatrix P) {
  int n = P->nrows;
  MatrixPtr U = MatrixFromRows(n, n, std::vector<double>(n * n, 0.0));
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) U->M[i + j * n] = P->M[i + j * n] - (i == j ? 1.0 : 0.0);
  TPermutation perm = CreatePermutation(n);
  EXPECT_EQ(LU(perm, U.get(), U.get()), 1);
  FreePermutation(perm);
  int j = 0;
  while (j < n && !(std::fabs(U->M[j + j * n]) < 1.06e-8)) j++;
  if (j == n) return {};
  std::vector<double> v(n, 0.0);
  v[j] = 1.0;
  double total = 1.0;
  for (int i = j - 1; i >= 0; i--) {
    double sum = 0.0;
    for (int l = i + 1; l < j; l++) sum += U->M[i + l * n] * v[l];
    v[i] = (-U->M[i + j * n] - sum) / U->M[i + i * n];
  }
  for (int i = 0; i < j; i++) {
    if (!(v[i] >= 0.0)) v[i] = 0.0;
    total += v[i];
  }
  for (int i = 0; i <= j; i++) v[i] /= total;
  return v;
}

TEST(Ergodic, BackSubstitutionFormsTheSumBeforeSubtractingIt) {
  const double w[4][4] = {{9, 6, 7, 3}, {3, 5, 8, 2}, {1, 1, 5, 5}, {9, 1, 3, 9}};  // column weights
  MatrixPtr P = MatrixFromRows(4, 4, std::vector<double>(16, 0.0));
  for (int j = 0; j < 4; j++) {
    double sum = w[j][0] + w[j][1] + w[j][2] + w[j][3];
    for (int i = 0; i < 4; i++) P->M[i + j * 4] = w[j][i] / sum;
  }
  std::vector<double> expected = BackSubstituted(P.get());
  ASSERT_EQ(expected.size(), 4u);
  TVector v = Ergodic(nullptr, P.get());
  ASSERT_NE(v, nullptr);
  for (int s = 0; s < 4; s++) EXPECT_EQ(v->v[s], expected[s]) << "state " << s;
  FreeVector(v);
}

TEST(Ergodic, Failures) {
  QuietErrors quiet;
  MatrixPtr half = MatrixFromRows(2, 2, {0.5, 0, 0, 0.5});
  TVector given = CreateVector(2);
  InitializeVector(given, 7.0);
  EXPECT_EQ(Ergodic(given, half.get()), nullptr);  // no pivot below 1.06e-8
  EXPECT_EQ(given->v[0], 7.0);
  EXPECT_EQ(Ergodic(nullptr, nullptr), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NULL_POINTER);
  MatrixPtr wide = ConstantMatrix(2, 3, 0.5);
  EXPECT_EQ(Ergodic(nullptr, wide.get()), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
  MatrixPtr three = ConstantMatrix(3, 3, 1.0 / 3.0);
  EXPECT_EQ(Ergodic(given, three.get()), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
  FreeVector(given);
}

}  // namespace
