// State-path, transition-matrix and Dirichlet draws: their distributions against exact
// posteriors (enumerated paths, Dirichlet moments) within sampling error, their bookkeeping,
// and the stops of the model-level draws.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "arrays/array.h"
#include "error/error.h"
#include "matrix/matrix.h"
#include "matrix/random.h"
#include "support/brute_force.h"
#include "support/mock_model.h"
#include "support/path_enumeration.h"
#include "support/state_fixtures.h"
#include "switch/draws.h"
#include "switch/state_model.h"

namespace {

std::vector<double> SomeTable(int n, int T) {
  std::vector<double> table(n * T);
  for (int t = 1; t <= T; t++)
    for (int s = 0; s < n; s++) table[(t - 1) * n + s] = -0.5 - 0.4 * s * t + 1.1 * std::sin(0.9 * t + 2.3 * s);
  return table;
}

TMarkovStateVariable *Unrestricted(int n, int T) {
  return CreateMarkovStateVariable_NoRestrictions(n, T, ConstantMatrix(n, n, 1.0).get());
}

// Three states: 1 is never followed by 1 and 2 never entered from 0 (exclusion rows i, columns j).
const std::vector<double> kExclusion = {1, 1, 1, 1, 0, 1, 0, 1, 1};
TMarkovStateVariable *WithStructuralZeros(int T, const std::vector<double> &prior) {
  MatrixPtr exclusion = MatrixFromRows(3, 3, kExclusion);
  return CreateMarkovStateVariable_Exclusion(3, T, MatrixFromRows(3, 3, prior).get(), exclusion.get());
}

// Sampling tolerance of a frequency: five standard errors and a little more.
double Tolerance(double p, int N) { return 5.0 * std::sqrt(p * (1.0 - p) / N) + 1e-3; }

TEST(Draws, DiscreteDrawIsTheTailSumRule) {
  // The uniform the draw will see is the first one after seeding.
  VectorPtr p = VectorFrom({0.2, 0.3, 0.5});
  VectorPtr one = VectorFrom({1.0});
  int seen[3] = {0, 0, 0};
  for (int seed = 1; seed <= 400; seed++) {
    kb_initialize_generator(seed);
    double u = kb_uniform_rnd();
    kb_initialize_generator(seed);
    int expected = u < 0.5 ? 2 : u < 0.8 ? 1 : 0;
    EXPECT_EQ(DrawDiscrete(p.get()), expected) << "u " << u;
    seen[expected]++;
    EXPECT_EQ(DrawDiscrete(one.get()), 0);
  }
  for (int k = 0; k < 3; k++) EXPECT_GT(seen[k], 0);
  QuietErrors quiet;
  EXPECT_EQ(DrawDiscrete(nullptr), -1);
  EXPECT_EQ(kb_GetError(), ERR_NULL_POINTER);
}

TEST(Draws, DirichletMomentsAndErrors) {
  kb_initialize_generator(17);
  VectorPtr A = VectorFrom({0.7, 2.0, 3.5});
  const int N = 40000;
  double a0 = 0.7 + 2.0 + 3.5;
  std::vector<double> mean(3, 0.0), second(3, 0.0);
  VectorPtr Q(CreateVector(3));
  for (int d = 0; d < N; d++) {
    ASSERT_EQ(DrawDirichletVector(Q.get(), A.get()), Q.get());
    double sum = 0.0;
    for (int i = 0; i < 3; i++) {
      sum += Q->v[i];
      mean[i] += Q->v[i] / N;
      second[i] += Q->v[i] * Q->v[i] / N;
    }
    ASSERT_NEAR(sum, 1.0, 1e-14);
  }
  for (int i = 0; i < 3; i++) {
    double m = A->v[i] / a0, var = m * (1.0 - m) / (a0 + 1.0);
    EXPECT_NEAR(mean[i], m, 5.0 * std::sqrt(var / N)) << i;
    EXPECT_NEAR(second[i] - mean[i] * mean[i], var, 0.05 * var) << i;
  }

  // In place: the parameters are replaced by a draw.
  VectorPtr B = VectorFrom({1.0, 1.0});
  EXPECT_EQ(DrawDirichletVector(B.get(), B.get()), B.get());
  EXPECT_NEAR(B->v[0] + B->v[1], 1.0, 1e-15);
  EXPECT_GT(B->v[0], 0.0);

  // Every gamma variate 0 (shapes so small that they underflow): no draw.
  VectorPtr tiny = VectorFrom({1e-300, 1e-300});
  EXPECT_EQ(DrawDirichletVector(nullptr, tiny.get()), nullptr);

  QuietErrors quiet;
  EXPECT_EQ(DrawDirichletVector(Q.get(), nullptr), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NULL_POINTER);
  EXPECT_EQ(DrawDirichletVector(Q.get(), B.get()), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
}

TEST(Draws, IndependentDirichletVectors) {
  TVector *A = static_cast<TVector *>(kb_CreateArray(&kb_VectorSpecs, 2));
  A[0] = VectorFrom({1.0, 2.0}).release();
  A[1] = VectorFrom({3.0, 1.0, 1.0}).release();
  TVector *Q = DrawIndependentDirichletVector(nullptr, A);
  ASSERT_TRUE(Q);
  ASSERT_EQ(kb_DimA(Q), 2);
  for (int i = 0; i < 2; i++) {
    ASSERT_EQ(Q[i]->n, A[i]->n);
    double sum = 0.0;
    for (int k = 0; k < Q[i]->n; k++) sum += Q[i]->v[k];
    EXPECT_NEAR(sum, 1.0, 1e-15);
  }
  TVector first = Q[0];
  EXPECT_EQ(DrawIndependentDirichletVector(Q, A), Q);
  EXPECT_EQ(Q[0], first);  // drawn into the vectors given
  {
    QuietErrors quiet;
    TVector *three = static_cast<TVector *>(kb_CreateArray(&kb_VectorSpecs, 3));
    EXPECT_EQ(DrawIndependentDirichletVector(three, A), nullptr);
    EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
    EXPECT_EQ(DrawIndependentDirichletVector(Q, nullptr), nullptr);
    EXPECT_EQ(kb_GetError(), ERR_NULL_POINTER);
    kb_FreeArray(three);
  }
  kb_FreeArray(Q);
  kb_FreeArray(A);
}

struct StateDrawCase {
  const char *name;
  std::function<TMarkovStateVariable *(int T)> build;
  int T;
};

// Over many draws of the whole path, the frequencies of S[t] and of (S[t], S[t+1]) match the
// posterior from every path enumerated; a path never uses a structural zero.
TEST(Draws, StatePathsFollowTheirPosterior) {
  const StateDrawCase cases[] = {
      {"two states", [](int T) { return Unrestricted(2, T); }, 5},
      {"three states with structural zeros",
       [](int T) { return WithStructuralZeros(T, std::vector<double>(9, 1.0)); }, 4},
  };
  kb_initialize_generator(23);
  for (const StateDrawCase &c : cases) {
    SCOPED_TRACE(c.name);
    TMarkovStateVariable *sv = c.build(c.T);
    int n = sv->nstates, T = c.T;
    TStateModel *model = CreateMockModel(sv, CreateMockTheta(n, T, SomeTable(n, T)));
    std::vector<double> f = SomeFreeParametersQ(model, 1);
    ConvertFreeParametersToQ(model, f.data());
    MockTheta *mock = Mock(model);
    std::vector<double> Q = TransitionMatrixOf(model);
    std::vector<std::vector<int>> paths = AllStatePaths(n, T);
    PathMoments exact = MomentsOfPaths(n, T, paths,
                                       PathPosteriors(n, T, Q, InitialDistributionOf(model),
                                                      [mock](int s, int t) { return mock->LogConditional(s, t); }));

    const int N = 30000;
    PathMoments seen;
    seen.marginal.assign(T + 1, std::vector<double>(n, 0.0));
    seen.pair.assign(T, std::vector<double>(n * n, 0.0));
    int zero_transitions = 0;
    for (int d = 0; d < N; d++) {
      DrawStates(model);
      for (int t = 0; t <= T; t++) seen.marginal[t][sv->S[t]] += 1.0 / N;
      for (int t = 0; t < T; t++) {
        seen.pair[t][sv->S[t] * n + sv->S[t + 1]] += 1.0 / N;
        zero_transitions += Q[sv->S[t + 1] + sv->S[t] * n] == 0.0;
      }
    }
    EXPECT_EQ(zero_transitions, 0);
    for (int t = 0; t <= T; t++)
      for (int s = 0; s < n; s++)
        EXPECT_NEAR(seen.marginal[t][s], exact.marginal[t][s], Tolerance(exact.marginal[t][s], N)) << t << " " << s;
    for (int t = 0; t < T; t++)
      for (int ab = 0; ab < n * n; ab++)
        EXPECT_NEAR(seen.pair[t][ab], exact.pair[t][ab], Tolerance(exact.pair[t][ab], N)) << t << " " << ab;
    int total = 0;
    for (int s = 0; s < n; s++) total += model->states_count[s];
    EXPECT_EQ(total, N * (T + 1));
    EXPECT_EQ(mock->states_changed_calls, N);
    FreeStateModel(model);
  }
}

TEST(Draws, StatesOfOneStateAndCompositeModels) {
  TStateModel *one = CreateMockModel(Unrestricted(1, 4), CreateMockTheta(1, 4, SomeTable(1, 4)));
  DrawStates(one);
  for (int t = 0; t <= 4; t++) EXPECT_EQ(one->sv->S[t], 0);
  EXPECT_EQ(one->states_count[0], 5);
  FreeStateModel(one);

  int T = 6;
  TMarkovStateVariable *sv = CompositeOf(T, {Unrestricted(2, T), Unrestricted(3, T)});
  TStateModel *model = CreateMockModel(sv, CreateMockTheta(6, T, SomeTable(6, T)));
  kb_initialize_generator(5);
  for (int d = 0; d < 20; d++) {
    DrawStates(model);
    for (int t = 0; t <= T; t++) {
      // Last child fastest: state k is (k / 3, k % 3).
      EXPECT_EQ(sv->state_variable[0]->S[t], sv->S[t] / 3);
      EXPECT_EQ(sv->state_variable[1]->S[t], sv->S[t] % 3);
    }
  }
  FreeStateModel(model);
}

// With the path fixed, the posterior mean of every column of Q is the prior plus the path's
// transition counts, normalised over the entries the restrictions allow; from the prior, the
// prior normalised. A transition through a structural zero adds nothing.
TEST(Draws, TransitionMatricesFollowTheirDirichletPosterior) {
  const std::vector<double> prior = {2.0, 1.5, 1.0, 3.0, 1.0, 2.5, 1.0, 4.0, 1.2};
  const std::vector<int> path = {0, 0, 1, 0, 2, 2, 1, 1, 2, 0};  // 1 -> 1 is a structural zero
  const int T = static_cast<int>(path.size()) - 1, N = 20000;
  for (bool posterior : {true, false}) {
    SCOPED_TRACE(posterior ? "posterior" : "prior");
    TMarkovStateVariable *sv = WithStructuralZeros(T, prior);
    TStateModel *model = CreateMockModel(sv, CreateMockTheta(3, T, SomeTable(3, T)));
    for (int t = 0; t <= T; t++) sv->S[t] = path[t];

    std::vector<double> alpha(9, 0.0), expected(9, 0.0);
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++)
        if (kExclusion[i * 3 + j] > 0) alpha[i + 3 * j] = prior[i * 3 + j];
    if (posterior)
      for (int t = 1; t <= T; t++)
        if (kExclusion[path[t] * 3 + path[t - 1]] > 0) alpha[path[t] + 3 * path[t - 1]] += 1.0;
    for (int j = 0; j < 3; j++) {
      double col = alpha[3 * j] + alpha[3 * j + 1] + alpha[3 * j + 2];
      for (int i = 0; i < 3; i++) expected[i + 3 * j] = alpha[i + 3 * j] / col;
    }

    kb_initialize_generator(31);
    std::vector<double> mean(9, 0.0);
    for (int d = 0; d < N; d++) {
      model->ValidForwardRecursion = 1;
      model->ValidTransitionMatrix = 0;
      if (posterior)
        DrawTransitionMatrix(model);
      else
        DrawTransitionMatrixFromPrior(model);
      ASSERT_EQ(model->ValidTransitionMatrix, 1);
      ASSERT_EQ(model->ValidForwardRecursion, 0);
      for (int k = 0; k < 9; k++) {
        if (expected[k] == 0.0) {
          ASSERT_EQ(sv->Q->M[k], 0.0) << k;  // structural zeros stay exactly zero
        }
        mean[k] += sv->Q->M[k] / N;
      }
    }
    for (int j = 0; j < 3; j++) {
      double col = alpha[3 * j] + alpha[3 * j + 1] + alpha[3 * j + 2];
      for (int i = 0; i < 3; i++) {
        double m = expected[i + 3 * j], sd = std::sqrt(m * (1.0 - m) / (col + 1.0) / N);
        EXPECT_NEAR(mean[i + 3 * j], m, 5.0 * sd + 1e-12) << i << " " << j;
      }
    }
    FreeStateModel(model);
  }
}

TEST(Draws, CompositeTransitionMatrixIsTheProductOfItsChildren) {
  int T = 5;
  TMarkovStateVariable *sv = CompositeOf(T, {Unrestricted(2, T), Unrestricted(2, T)});
  TStateModel *model = CreateMockModel(sv, CreateMockTheta(4, T, SomeTable(4, T)));
  kb_initialize_generator(3);
  DrawStatesFromTransitionMatrix(model);
  DrawTransitionMatrix(model);
  MatrixPtr expected(KroneckerProduct(nullptr, sv->state_variable[0]->Q, sv->state_variable[1]->Q));
  EXPECT_EQ(ValuesOf(sv->Q), ValuesOf(expected.get()));
  EXPECT_NE(Element(sv->state_variable[0]->Q, 0, 0), 0.5);
  FreeStateModel(model);
}

// Paths simulated from the transition matrix: a uniform or ergodic first state, then the
// chain; the frequencies of (S[0], S[1]) match.
TEST(Draws, SimulatedPathsFollowTheTransitionMatrix) {
  const int T = 3, N = 30000;
  for (int ergodic : {0, 1}) {
    SCOPED_TRACE(ergodic ? "ergodic start" : "uniform start");
    TStateModel *model = CreateMockModel(Unrestricted(3, T), CreateMockTheta(3, T, SomeTable(3, T)));
    std::vector<double> f = SomeFreeParametersQ(model, 4);
    ConvertFreeParametersToQ(model, f.data());
    model->sv->UseErgodic = ergodic;
    std::vector<double> Q = TransitionMatrixOf(model);
    std::vector<double> initial = ergodic ? StationaryDistribution(3, Q) : std::vector<double>(3, 1.0 / 3);
    std::vector<double> seen(9, 0.0), seen_last(3, 0.0);
    kb_initialize_generator(41);
    for (int d = 0; d < N; d++) {
      DrawStatesFromTransitionMatrix(model);
      seen[model->sv->S[0] * 3 + model->sv->S[1]] += 1.0 / N;
      seen_last[model->sv->S[T]] += 1.0 / N;
    }
    for (int a = 0; a < 3; a++)
      for (int b = 0; b < 3; b++) {
        double p = initial[a] * Q[b + 3 * a];
        EXPECT_NEAR(seen[a * 3 + b], p, Tolerance(p, N)) << a << " " << b;
      }
    if (ergodic) {
      for (int s = 0; s < 3; s++) EXPECT_NEAR(seen_last[s], initial[s], Tolerance(initial[s], N));
    }
    EXPECT_EQ(Mock(model)->states_changed_calls, N);
    FreeStateModel(model);
  }
}

// The tail-sum rule on u: from the last weight down, the first index whose running sum
// exceeds u; 0 when none does.
int TailSum(const std::vector<double> &w, double u) {
  double c = 0.0;
  for (int s = static_cast<int>(w.size()) - 1; s >= 1; s--)
    if ((c += w[s]) > u) return s;
  return 0;
}

// Seeded draws replayed by hand from the generator in the order the draws take their numbers:
// one uniform per date from the last date down for the path given the data; the gamma
// variates of every column of Q from the last column and the last element down; one uniform
// for a uniform first state, then one per date forwards for a simulated path.
TEST(Draws, DrawsTakeTheirRandomNumbersInTheirOrder) {
  const int n = 3, T = 5, seed = 71;
  TStateModel *model = CreateMockModel(Unrestricted(n, T), CreateMockTheta(n, T, SomeTable(n, T)));
  std::vector<double> f = SomeFreeParametersQ(model, 2);
  ConvertFreeParametersToQ(model, f.data());
  LogLikelihood_StatesIntegratedOut(model);
  std::vector<double> Q = TransitionMatrixOf(model);

  kb_initialize_generator(seed);
  std::vector<int> path(T + 1);
  path[T] = TailSum(ValuesOf(model->V[T]), kb_uniform_rnd());
  for (int t = T - 1; t >= 0; t--) {
    std::vector<double> w(n);
    int j = path[t + 1];
    for (int s = 0; s < n; s++) w[s] = model->V[t]->v[s] * Q[j + s * n] / model->Z[t + 1]->v[j];
    path[t] = TailSum(w, kb_uniform_rnd());
  }
  std::vector<double> alpha(n * n, 1.0), g(n * n), expected(n * n);  // the prior is all ones
  for (int t = 1; t <= T; t++) alpha[path[t] + path[t - 1] * n] += 1.0;
  for (int j = n - 1; j >= 0; j--)
    for (int i = n - 1; i >= 0; i--) g[i + j * n] = kb_gamma_rnd(alpha[i + j * n]);
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) expected[i + j * n] = g[i + j * n] / (g[j * n] + g[1 + j * n] + g[2 + j * n]);

  kb_initialize_generator(seed);
  DrawStates(model);
  EXPECT_EQ(std::vector<int>(model->sv->S, model->sv->S + T + 1), path);
  DrawTransitionMatrix(model);
  std::vector<double> drawn = TransitionMatrixOf(model);
  for (int k = 0; k < n * n; k++) EXPECT_NEAR(drawn[k], expected[k], 1e-15) << k;

  kb_initialize_generator(seed + 1);
  std::vector<int> simulated(T + 1);
  simulated[0] = static_cast<int>(std::floor(kb_uniform_rnd() * n));
  for (int t = 1; t <= T; t++)
    simulated[t] = TailSum(std::vector<double>(&drawn[simulated[t - 1] * n], &drawn[simulated[t - 1] * n] + n),
                           kb_uniform_rnd());
  kb_initialize_generator(seed + 1);
  DrawStatesFromTransitionMatrix(model);
  EXPECT_EQ(std::vector<int>(model->sv->S, model->sv->S + T + 1), simulated);
  FreeStateModel(model);
}

TEST(Draws, SeededSweepsAreReproducible) {
  auto run = [] {
    int T = 6;
    TStateModel *model = CreateMockModel(Unrestricted(2, T), CreateMockTheta(2, T, SomeTable(2, T)));
    kb_initialize_generator(99);
    std::vector<double> trace;
    for (int d = 0; d < 50; d++) {
      DrawAll(model);
      for (int t = 0; t <= T; t++) trace.push_back(model->sv->S[t]);
      for (double q : ValuesOf(model->sv->Q)) trace.push_back(q);
    }
    MockTheta *mock = Mock(model);
    EXPECT_EQ(mock->draw_calls, 50);
    EXPECT_EQ(mock->theta_changed_calls, 50);
    FreeStateModel(model);
    return trace;
  };
  std::vector<double> first = run();
  EXPECT_EQ(run(), first);
}

TEST(Draws, ParameterDrawNeedsItsSlot) {
  TStateModel *model = CreateMockModel(Unrestricted(2, 3), CreateMockTheta(2, 3, SomeTable(2, 3)));
  model->routines->pDrawParameters = nullptr;
  LogLikelihood_StatesIntegratedOut(model);
  QuietErrors quiet;
  DrawTheta(model);
  EXPECT_EQ(kb_GetError(), ERR_NULL_POINTER);
  EXPECT_EQ(model->ValidForwardRecursion, 1);
  FreeStateModel(model);
}

// A stored path with a date outside its chain's states (set by a caller) is refused before
// any count or child path is read or written through it: the matrices, flags and children
// stay as they were.
TEST(Draws, PathsOutsideTheStatesAreRefused) {
  const int T = 4;
  for (int bad : {3, -1}) {
    SCOPED_TRACE(bad);
    TMarkovStateVariable *sv = WithStructuralZeros(T, std::vector<double>(9, 1.0));
    TStateModel *model = CreateMockModel(sv, CreateMockTheta(3, T, SomeTable(3, T)));
    sv->S[2] = bad;
    std::vector<double> Q = ValuesOf(sv->Q), B = ValuesOf(sv->B);
    model->ValidTransitionMatrix = 0;
    model->ValidForwardRecursion = 1;
    {
      QuietErrors quiet;
      kb_ClearError();
      DrawTransitionMatrix(model);
      EXPECT_EQ(kb_GetError(), ERR_ARGUMENT);
    }
    EXPECT_EQ(ValuesOf(sv->Q), Q);
    EXPECT_EQ(ValuesOf(sv->B), B);
    EXPECT_EQ(model->ValidTransitionMatrix, 0);
    EXPECT_EQ(model->ValidForwardRecursion, 1);
    FreeStateModel(model);
  }

  // A composite of 2 x 3 states: a child's bad path is refused by the whole draw, and a bad
  // composite path is not propagated.
  TMarkovStateVariable *sv = CompositeOf(T, {Unrestricted(2, T), Unrestricted(3, T)});
  TStateModel *model = CreateMockModel(sv, CreateMockTheta(6, T, SomeTable(6, T)));
  for (int t = 0; t <= T; t++) sv->S[t] = t % 6;
  PropagateStates_SV(sv);
  std::vector<double> Q = ValuesOf(sv->Q), Q1 = ValuesOf(sv->state_variable[1]->Q);
  sv->state_variable[0]->S[1] = 2;
  {
    QuietErrors quiet;
    kb_ClearError();
    DrawTransitionMatrix_SV(sv);
    EXPECT_EQ(kb_GetError(), ERR_ARGUMENT);
  }
  EXPECT_EQ(ValuesOf(sv->Q), Q);
  EXPECT_EQ(ValuesOf(sv->state_variable[1]->Q), Q1);  // no child drawn before the refusal
  sv->state_variable[0]->S[1] = 0;
  sv->S[3] = 6;
  {
    QuietErrors quiet;
    kb_ClearError();
    PropagateStates_SV(sv);
    EXPECT_EQ(kb_GetError(), ERR_ARGUMENT);
  }
  EXPECT_EQ(sv->state_variable[0]->S[3], 3 / 3);
  EXPECT_EQ(sv->state_variable[1]->S[3], 3 % 3);
  FreeStateModel(model);
}

TEST(Draws, ModelDrawsStopOnImpossibleDraws) {
  ChildResult tiny = RunStopping([] {
    TMarkovStateVariable *sv = Unrestricted(2, 3);
    InitializeVector(sv->Prior_B, 1e-300);  // every gamma variate underflows to 0
    DrawTransitionMatrixFromPrior_SV(sv);
  });
  EXPECT_TRUE(tiny.exited);
  EXPECT_EQ(tiny.status, 1);
  EXPECT_EQ(tiny.err, "Error drawing Dirichlet vector\n");

  ChildResult no_ergodic = RunStopping([] {
    TMarkovStateVariable *sv = Unrestricted(2, 3);
    InitializeMatrix(sv->Q, 0.0);
    sv->Q->M[0] = sv->Q->M[3] = 0.5;  // P - I is regular: no invariant vector
    sv->UseErgodic = 1;
    DrawStatesFromTransitionMatrix_SV(sv);
  });
  EXPECT_TRUE(no_ergodic.exited);
  EXPECT_EQ(no_ergodic.status, 1);
  EXPECT_EQ(no_ergodic.out, "DrawStatesFromTransitionMatrix_SV():  Ergodic distribution does not exists.\n");
}

}  // namespace
