// Posterior draws of the VAR parameters on a fixed state path, checked against their exact
// conditional posteriors computed here from the data with dense loops: gamma moments of the
// precision scales, normal means of the A+ parameters, a Kolmogorov-Smirnov test of a
// one-variable A0 column against its normalised kernel; and the normal helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "arrays/array.h"
#include "error/error.h"
#include "matrix/decompositions.h"
#include "matrix/matrix.h"
#include "matrix/random.h"
#include "support/child_process.h"
#include "support/records.h"
#include "support/state_fixtures.h"
#include "support/var_fixtures.h"
#include "switch/draws.h"
#include "switch/state_model.h"
#include "var/var_draws.h"
#include "var/var_parameters.h"

namespace {

// Mean and covariance of a stream of vectors.
struct Moments {
  int n, count = 0;
  std::vector<double> sum, cross;
  explicit Moments(int dim) : n(dim), sum(dim, 0.0), cross(dim * dim, 0.0) {}
  void Add(const double *x) {
    count++;
    for (int i = 0; i < n; i++) {
      sum[i] += x[i];
      for (int j = 0; j < n; j++) cross[i * n + j] += x[i] * x[j];
    }
  }
  double Mean(int i) const { return sum[i] / count; }
  double Cov(int i, int j) const { return cross[i * n + j] / count - Mean(i) * Mean(j); }
};

// Sample mean of x with covariance Sigma is within five standard errors of mu.
void ExpectMeanNear(const Moments &m, const std::vector<double> &mu, const Dense &Sigma) {
  for (int i = 0; i < m.n; i++)
    EXPECT_NEAR(m.Mean(i), mu[i], 5.0 * std::sqrt(Sigma(i, i) / m.count) + 1e-12) << "element " << i;
}

Dense DenseOfVector(TVector x) {
  Dense d(x->n, 1);
  for (int i = 0; i < x->n; i++) d(i, 0) = x->v[i];
  return d;
}

std::vector<double> Column(const Dense &d) { return std::vector<double>(d.a.begin(), d.a.begin() + d.rows); }

// Makes the model's path S and marks the state sums stale.
void SetPath(TStateModel *model, const std::vector<int> &S) {
  for (size_t t = 0; t < S.size(); t++) model->sv->S[t] = S[t];
  StatesChanged(model);
}

std::vector<int> SomePath(int nobs, int nstates) {
  std::vector<int> S(nobs + 1);
  for (int t = 0; t <= nobs; t++) S[t] = (t / 3 + t / 7) % nstates;
  return S;
}

// The zeta-weighted sums of x x', x y', y y' over the dates in coefficient state k of
// equation j, from the data.
struct DenseSums {
  Dense XX, XY, YY;
};
DenseSums SumsFromData(const T_VAR_Parameters *p, const std::vector<int> &S, int j, int k) {
  int n = p->nvars, m = p->npre;
  DenseSums r{Dense(m, m), Dense(m, n), Dense(n, n)};
  for (int t = 1; t <= p->nobs; t++) {
    if (p->coef_states[j][S[t]] != k) continue;
    double z = p->Zeta[j][p->var_states[j][S[t]]];
    const double *x = p->X[t]->v, *y = p->Y[t]->v;
    for (int a = 0; a < m; a++) {
      for (int b = 0; b < m; b++) r.XX(a, b) += z * x[a] * x[b];
      for (int b = 0; b < n; b++) r.XY(a, b) += z * x[a] * y[b];
    }
    for (int a = 0; a < n; a++)
      for (int b = 0; b < n; b++) r.YY(a, b) += z * y[a] * y[b];
  }
  return r;
}

// ---------------------------------------------------------------------------------------

TEST(VarDraws, NormalHelpersHaveMeanInverseSbAndCovarianceInverseS) {
  MatrixPtr S = MatrixFromRows(3, 3, {4.0, 1.0, 0.5, 1.0, 3.0, -0.7, 0.5, -0.7, 2.0});
  VectorPtr b = VectorFrom({1.0, -2.0, 0.5});
  MatrixPtr T(CholeskyUT(nullptr, S.get()));
  Dense Sigma = DenseInverse(DenseOf(S.get()));
  std::vector<double> mu = Column(NaiveProduct(Sigma, DenseOfVector(b.get())));
  const int N = 40000;
  for (int upper = 0; upper <= 1; upper++) {
    SCOPED_TRACE(upper ? "from the Cholesky factor" : "from the precision");
    kb_initialize_generator(7);
    Moments m(3);
    VectorPtr x(CreateVector(3));
    for (int d = 0; d < N; d++) {
      TVector r = upper ? DrawNormal_UpperTriangular(x.get(), b.get(), T.get())
                        : DrawNormal_InverseVariance(x.get(), b.get(), S.get());
      ASSERT_EQ(r, x.get());
      m.Add(x->v);
    }
    ExpectMeanNear(m, mu, Sigma);
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) {
        double se = std::sqrt((Sigma(i, i) * Sigma(j, j) + Sigma(i, j) * Sigma(i, j)) / N);
        EXPECT_NEAR(m.Cov(i, j), Sigma(i, j), 5.0 * se) << i << " " << j;
      }
  }
  VectorPtr made(DrawNormal_InverseVariance(nullptr, b.get(), S.get()));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->n, 3);

  QuietErrors quiet;
  MatrixPtr indefinite = MatrixFromRows(2, 2, {1.0, 2.0, 2.0, 1.0});
  VectorPtr two = VectorFrom({1.0, 1.0});
  EXPECT_EQ(DrawNormal_InverseVariance(nullptr, two.get(), indefinite.get()), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NOT_POSITIVE_DEFINITE);
}

TEST(VarDraws, QuadraticFormsEqualDenseProducts) {
  Dense Y = RandomDense(3, 2, 5), S = RandomDense(3, 3, 6), x = RandomDense(3, 1, 7), y = RandomDense(2, 1, 8);
  MatrixPtr Ym = MatrixFrom(Y), Sm = MatrixFrom(S), R = MatrixFrom(RandomDense(3, 2, 9));
  MatrixPtr X(MatrixInnerProductSymmetric(nullptr, Ym.get(), Sm.get()));
  ASSERT_TRUE(X);
  // S need not be symmetric; Y'SY then is not, and the result keeps its upper triangle.
  Dense expected = NaiveProduct(NaiveProduct(NaiveTranspose(Y), S), Y);
  for (int i = 0; i < 2; i++)
    for (int j = i; j < 2; j++) {
      EXPECT_NEAR(Element(X.get(), i, j), expected(i, j), 1e-14);
      EXPECT_EQ(Element(X.get(), j, i), Element(X.get(), i, j));
    }
  VectorPtr xv = VectorFrom(Column(x)), yv = VectorFrom(Column(y));
  EXPECT_NEAR(InnerProductNonSymmetric(xv.get(), yv.get(), R.get()),
              NaiveProduct(NaiveProduct(NaiveTranspose(x), RandomDense(3, 2, 9)), y)(0, 0), 1e-14);

  QuietErrors quiet;
  MatrixPtr wrong(CreateMatrix(2, 2));
  struct Refusal {
    TMatrix X, Y, S;
    int error;
  } refusals[] = {
      {nullptr, nullptr, Sm.get(), ERR_NULL_POINTER},
      {nullptr, Ym.get(), nullptr, ERR_NULL_POINTER},
      {nullptr, Ym.get(), wrong.get(), ERR_NOT_CONFORMABLE},
      {Sm.get(), Ym.get(), Sm.get(), ERR_NOT_CONFORMABLE},
  };
  for (const Refusal &r : refusals) {
    EXPECT_EQ(MatrixInnerProductSymmetric(r.X, r.Y, r.S), nullptr);
    EXPECT_EQ(kb_GetError(), r.error);
  }
  EXPECT_EQ(InnerProductNonSymmetric(yv.get(), xv.get(), R.get()), 0.0);
  EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);

  // The psi form's sizes n m and n m + k must not wrap in int (the second would let it write
  // row n m + k of S).
  MatrixPtr S3(InitializeMatrix(CreateMatrix(3, 3), 0.0)), XX1(InitializeMatrix(CreateMatrix(1, 1), 1.0));
  MatrixPtr XX3(InitializeMatrix(CreateMatrix(3, 3), 1.0));
  VectorPtr wide(InitializeVector(CreateVector(65536), 1.0)), one(InitializeVector(CreateVector(1), 1.0));
  const struct {
    int n, m, k;
    TVector lambda;
    TMatrix XX;
  } wraps[] = {{65536, 65536, 0, wide.get(), XX1.get()}, {1, 2, INT_MAX, one.get(), XX3.get()}};
  for (const auto &w : wraps) {
    kb_ClearError();
    EXPECT_EQ(update_psi_quadratic_form(S3.get(), w.n, w.m, w.k, w.lambda, w.XX), nullptr) << w.n << " " << w.k;
    EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
  }
  EXPECT_EQ(update_psi_quadratic_form(S3.get(), 1, 2, 0, one.get(), XX3.get()), S3.get()) << "in bounds";
}

// The precision scales follow Gamma(a + n_v / 2, rate b + SSR_v / 2) with the rate b of the
// log prior; a variance state no date visits follows the prior Gamma(a, b); an equation with
// one variance state keeps zeta = 1.
TEST(VarDraws, PrecisionScalesFollowTheirGammaPosterior) {
  VarSpec spec = TwoStateSpec(0);
  spec.nobs = 30;
  spec.var_states = {{0, 0}, {0, 1}};
  struct Case {
    const char *name;
    std::vector<int> path;
    bool from_state_sums;
  } cases[] = {
      {"dot products, both states visited", SomePath(30, 2), false},
      {"state sums, both states visited", SomePath(30, 2), true},
      {"dot products, state 1 never visited", std::vector<int>(31, 0), false},
  };
  const int N = 20000;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TStateModel *model = CreateVarModel(spec, 3);
    T_VAR_Parameters *p = VarTheta(model);
    SetPath(model, c.path);
    // SSR and count of equation 1's variance state 1, from the data.
    double SSR = 0.0, n = 0.0;
    for (int t = 1; t <= spec.nobs; t++)
      if (p->var_states[1][c.path[t]] == 1) {
        int k = p->coef_states[1][c.path[t]];
        double e = DotProduct(p->Y[t], p->A0[1][k]) - DotProduct(p->X[t], p->Aplus[1][k]);
        SSR += e * e;
        n += 1.0;
      }
    double shape = p->zeta_a_prior->v[1] + 0.5 * n, rate = p->zeta_b_prior->v[1] + 0.5 * SSR;
    kb_initialize_generator(11);
    Moments m(1);
    for (int d = 0; d < N; d++) {
      c.from_state_sums ? DrawZeta_Aplus(model) : DrawZeta_DotProducts(model);
      ASSERT_EQ(p->Zeta[0][0], 1.0);
      ASSERT_EQ(p->Zeta[1][0], 1.0);
      m.Add(&p->Zeta[1][1]);
    }
    double mean = shape / rate, var = shape / (rate * rate);
    EXPECT_NEAR(m.Mean(0), mean, 5.0 * std::sqrt(var / N));
    EXPECT_NEAR(m.Cov(0, 0), var, 0.06 * var);
    FreeStateModel(model);
  }
}

// Mean of the b+ draws on a fixed path against inv(H) m, H = V' XXs V + prior precision and
// m = V' (XYs + XXs W) a0 from the data.
TEST(VarDraws, AplusMeanMatchesItsClosedForm) {
  struct Case {
    const char *name;
    int flag;
    std::vector<int> w_given;
  } cases[] = {
      {"general, no W", 0, {0, 0}},
      {"general, W given", 0, {1, 1}},
      {"random walk", SPEC_RANDOM_WALK, {0, 0}},
  };
  const int N = 20000;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    VarSpec spec = TwoStateSpec(c.flag);
    spec.nobs = 25;
    spec.w_given = c.w_given;
    TStateModel *model = CreateVarModel(spec, 5);
    T_VAR_Parameters *p = VarTheta(model);
    std::vector<int> path = SomePath(spec.nobs, 2);
    SetPath(model, path);

    struct Target {
      int j, k;
      std::vector<double> mean;
      Dense cov;
    };
    std::vector<Target> targets;
    for (int j = 0; j < p->nvars; j++)
      for (int k = 0; k < p->n_coef_states[j]; k++) {
        DenseSums s = SumsFromData(p, path, j, k);
        Dense V = DenseOf(p->V[j]), W(p->npre, p->nvars);
        if (c.flag & SPEC_RANDOM_WALK)
          for (int i = 0; i < p->nvars; i++) W(i, i) = -1.0;
        else if (p->W[j])
          W = DenseOf(p->W[j]);
        Dense H = NaiveProduct(NaiveProduct(NaiveTranspose(V), s.XX), V);
        Dense prior = DenseOf(p->inverse_bplus_prior[j]);
        for (size_t i = 0; i < H.a.size(); i++) H.a[i] += prior.a[i];
        Dense XYW = NaiveProduct(s.XX, W);
        for (size_t i = 0; i < XYW.a.size(); i++) XYW.a[i] += s.XY.a[i];
        Dense m = NaiveProduct(NaiveTranspose(V), NaiveProduct(XYW, DenseOfVector(p->A0[j][k])));
        Dense cov = DenseInverse(H);
        targets.push_back({j, k, Column(NaiveProduct(cov, m)), cov});
      }
    std::vector<Moments> moments(targets.size(), Moments(p->dim_bplus[0]));
    kb_initialize_generator(13);
    for (int d = 0; d < N; d++) {
      DrawAplus(model);
      for (size_t i = 0; i < targets.size(); i++) moments[i].Add(p->bplus[targets[i].j][targets[i].k]->v);
    }
    for (size_t i = 0; i < targets.size(); i++) {
      SCOPED_TRACE(i);
      ExpectMeanNear(moments[i], targets[i].mean, targets[i].cov);
    }
    // A+ follows b+ and A0.
    VectorPtr aplus(EquateVector(nullptr, p->Aplus[0][1]));
    Update_aplus_from_bplus_a0(0, 1, p);
    EXPECT_EQ(ValuesOf(aplus.get()), ValuesOf(p->Aplus[0][1]));
    FreeStateModel(model);
  }
}

// Orne-Kel: b+ of state k is D_k psi (lag coefficients scaled by lambda[k], the constant of
// state k), so psi given lambda and lambda given psi are normal with closed-form moments.
TEST(VarDraws, OrneKelMeansMatchTheirClosedForms) {
  VarSpec spec = TwoStateSpec(SPEC_ORN_KEL);
  spec.nobs = 25;
  TStateModel *model = CreateVarModel(spec, 8);
  T_VAR_Parameters *p = VarTheta(model);
  std::vector<int> path = SomePath(spec.nobs, 2);
  SetPath(model, path);
  int n = p->nvars, npre = p->npre, c = n * p->nlags;
  const int N = 20000;

  // z_t = y_t' a0 - x_t(0..n-1)' a0: the random walk moved to the left-hand side.
  auto z = [&](int t, int j, int k) {
    double r = 0.0;
    for (int i = 0; i < n; i++) r += (p->Y[t]->v[i] - p->X[t]->v[i]) * p->A0[j][k]->v[i];
    return r;
  };
  for (int j = 0; j < n; j++) {
    SCOPED_TRACE(j);
    int nk = p->n_coef_states[j], dim = npre - 1 + nk;
    // psi: regressors D_k' x_t.
    Dense H = DenseOf(p->inverse_psi_prior[j]), g(dim, 1);
    for (int t = 1; t <= spec.nobs; t++) {
      int k = p->coef_states[j][path[t]];
      double zeta = p->Zeta[j][p->var_states[j][path[t]]];
      std::vector<double> w(dim, 0.0);
      for (int m = 0; m < c; m++) w[m] = p->lambda[j][k]->v[m % n] * p->X[t]->v[m];
      w[c + k] = p->X[t]->v[c];
      for (int a = 0; a < dim; a++) {
        g(a, 0) += zeta * w[a] * z(t, j, k);
        for (int b = 0; b < dim; b++) H(a, b) += zeta * w[a] * w[b];
      }
    }
    Dense cov = DenseInverse(H);
    std::vector<double> mean = Column(NaiveProduct(cov, g));
    kb_initialize_generator(19);
    Moments m(dim);
    for (int d = 0; d < N; d++) {
      Draw_psi(model);
      m.Add(p->psi[j]->v);
    }
    ExpectMeanNear(m, mean, cov);
    EXPECT_EQ(p->constant[j]->v[1], p->psi[j]->v[c + 1]);  // the constants are views of psi
  }
  for (int j = 0; j < n; j++) {
    SCOPED_TRACE(j);
    // lambda[j][1]: regressors sum over the lags of x_t psi.
    int k = 1;
    Dense H(n, n), g(n, 1);
    for (int r = 0; r < n; r++) H(r, r) = p->inverse_lambda_prior;
    for (int t = 1; t <= spec.nobs; t++) {
      if (p->coef_states[j][path[t]] != k) continue;
      double zeta = p->Zeta[j][p->var_states[j][path[t]]];
      std::vector<double> w(n, 0.0);
      for (int m = 0; m < c; m++) w[m % n] += p->X[t]->v[m] * p->psi[j]->v[m];
      double e = z(t, j, k) - p->X[t]->v[c] * p->psi[j]->v[c + k];
      for (int a = 0; a < n; a++) {
        g(a, 0) += zeta * w[a] * e;
        for (int b = 0; b < n; b++) H(a, b) += zeta * w[a] * w[b];
      }
    }
    Dense cov = DenseInverse(H);
    std::vector<double> mean = Column(NaiveProduct(cov, g));
    kb_initialize_generator(29);
    Moments m(n);
    for (int d = 0; d < N; d++) {
      Draw_lambda(model);
      m.Add(p->lambda[j][k]->v);
    }
    ExpectMeanNear(m, mean, cov);
  }

  // A whole pass: lambda[j][0] is all ones and b+ is the Orne-Kel map of lambda and psi.
  DrawAplus(model);
  for (int j = 0; j < n; j++)
    for (int k = 0; k < p->n_coef_states[j]; k++) {
      if (k == 0) {
        for (int r = 0; r < n; r++) EXPECT_EQ(p->lambda[j][0]->v[r], 1.0);
      }
      for (int m = 0; m < c; m++)
        EXPECT_EQ(p->bplus[j][k]->v[m], p->lambda[j][k]->v[m % n] * p->psi[j]->v[m]);
      EXPECT_EQ(p->bplus[j][k]->v[c], p->psi[j]->v[c + k]);
      for (int i = 0; i < npre; i++)
        EXPECT_DOUBLE_EQ(p->Aplus[j][k]->v[i], p->bplus[j][k]->v[i] + (i < n ? p->A0[j][k]->v[i] : 0.0));
    }
  FreeStateModel(model);
}

// Upper T with H = T'T, by the textbook loops.
Dense UpperCholesky(const Dense &H) {
  Dense T(H.rows, H.cols);
  for (int i = 0; i < H.rows; i++)
    for (int k = i; k < H.cols; k++) {
      double s = 0.0;
      for (int l = 0; l < i; l++) s += T(l, i) * T(l, k);
      T(i, k) = k == i ? std::sqrt(H(i, i) - s) : (H(i, k) - s) / T(i, i);
    }
  return T;
}

// No lags: x_t is the constant alone (npre = 1, nvars = 1), so psi holds one constant per
// coefficient state and lambda scales nothing. Each pass of DrawAll draws the path, then
// zeta and a0, then psi from N(inv(H) g, inv(H)) with H = inverse_psi_prior + sum_t zeta_t
// x_t^2 e_k e_k' and g_k = sum_t zeta_t x_t (y_t - x_t) a0_k over the dates in state k, then
// lambda[0][1] from its prior N(0, lambda_prior). Standardised by the conditional moments of
// its own pass, z = T (psi - inv(H) g) is a fresh N(0, I) in every pass.
TEST(VarDraws, OrneKelWithoutLagsDrawsThroughDrawAll) {
  VarSpec spec;
  spec.flag = SPEC_ORN_KEL;
  spec.nvars = 1, spec.nlags = 0, spec.nexg = 1, spec.nobs = 20, spec.nstates = 2;
  spec.coef_states = {{0, 1}};
  spec.var_states = {{0, 1}};
  spec.dim_b0 = {1};
  spec.dim_bplus = {1};
  spec.lambda_prior = 0.5;
  TStateModel *model = CreateVarModel(spec, 12);
  T_VAR_Parameters *p = VarTheta(model);
  ASSERT_EQ(p->npre, 1);
  const int N = 4000;
  kb_initialize_generator(41);
  Moments z(2), lambda(1);
  for (int d = 0; d < N; d++) {
    DrawAll(model);
    const int *S = model->sv->S;
    Dense H = DenseOf(p->inverse_psi_prior[0]), g(2, 1);
    for (int t = 1; t <= spec.nobs; t++) {
      int k = p->coef_states[0][S[t]];
      double zeta = p->Zeta[0][p->var_states[0][S[t]]], x = p->X[t]->v[0], y = p->Y[t]->v[0];
      H(k, k) += zeta * x * x;
      g(k, 0) += zeta * x * (y - x) * p->A0[0][k]->v[0];
    }
    Dense mean = NaiveProduct(DenseInverse(H), g), deviation(2, 1);
    for (int k = 0; k < 2; k++) deviation(k, 0) = p->psi[0]->v[k] - mean(k, 0);
    z.Add(NaiveProduct(UpperCholesky(H), deviation).a.data());
    lambda.Add(p->lambda[0][1]->v);
    ASSERT_EQ(p->lambda[0][0]->v[0], 1.0);
  }
  const double se = 1.0 / std::sqrt(N), se_var = std::sqrt(2.0 / N);
  for (int k = 0; k < 2; k++) {
    EXPECT_NEAR(z.Mean(k), 0.0, 5.0 * se) << "psi " << k;
    EXPECT_NEAR(z.Cov(k, k), 1.0, 5.0 * se_var) << "psi " << k;
  }
  EXPECT_NEAR(z.Cov(0, 1), 0.0, 5.0 * se);
  EXPECT_NEAR(lambda.Mean(0), 0.0, 5.0 * std::sqrt(spec.lambda_prior) * se);
  EXPECT_NEAR(lambda.Cov(0, 0) / spec.lambda_prior, 1.0, 5.0 * se_var);
  FreeStateModel(model);
}

// Without lags the psi form is the constant's entry alone and the lambda form is 0 of the
// given order; with no order to take it from (no S) the lambda form is refused.
TEST(VarDraws, QuadraticFormsWithoutLags) {
  MatrixPtr XX = MatrixFromRows(1, 1, {2.5});
  VectorPtr lambda = VectorFrom({0.7}), psi = VectorFrom({3.0, -1.0});
  MatrixPtr S(InitializeMatrix(CreateMatrix(2, 2), 0.0));
  ASSERT_EQ(update_psi_quadratic_form(S.get(), 1, 0, 1, lambda.get(), XX.get()), S.get());
  EXPECT_EQ(DenseOf(S.get()).a, (std::vector<double>{0.0, 0.0, 0.0, 2.5}));
  MatrixPtr H(InitializeMatrix(CreateMatrix(1, 1), 9.0));
  ASSERT_EQ(lambda_quadratic_form(H.get(), 0, psi.get(), XX.get()), H.get());
  EXPECT_EQ(H->M[0], 0.0);
  int terminal = kb_SetTerminalErrors(0), verbose = kb_SetVerboseErrors(0);
  EXPECT_EQ(lambda_quadratic_form(nullptr, 0, psi.get(), XX.get()), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
  kb_SetTerminalErrors(terminal);
  kb_SetVerboseErrors(verbose);
  kb_ClearError();
}

// One variable, one state: the chain of b0 = a0 / u must have the density proportional to
// |u b|^T exp(-h b^2 / 2 - sum_t (y_t u b - x_t' a+)^2 / 2), normalised here on a grid.
TEST(VarDraws, OneVariableA0FollowsItsKernel) {
  VarSpec spec;
  spec.nvars = 1;
  spec.nlags = 1;
  spec.nobs = 4;
  spec.nstates = 1;
  spec.coef_states = {{0}};
  spec.var_states = {{0}};
  spec.dim_b0 = {1};
  spec.dim_bplus = {2};
  spec.w_given = {0};
  TStateModel *model = CreateVarModel(spec, 21);
  T_VAR_Parameters *p = VarTheta(model);
  SetPath(model, std::vector<int>(spec.nobs + 1, 0));
  double u = p->U[0]->M[0], h = p->inverse_b0_prior[0]->M[0];
  auto log_kernel = [&](double b) {
    double r = -0.5 * h * b * b;
    for (int t = 1; t <= spec.nobs; t++) {
      double e = p->Y[t]->v[0] * u * b - DotProduct(p->X[t], p->Aplus[0][0]);
      r += std::log(std::fabs(u * b)) - 0.5 * e * e;
    }
    return r;
  };
  // Distribution function by the trapezoid rule over [-L, L].
  const int G = 40001;
  const double L = 12.0 / std::sqrt(h + 1e-300) + 12.0, step = 2.0 * L / (G - 1);
  std::vector<double> grid(G), cdf(G, 0.0), logk(G);
  double top = -DBL_MAX;
  for (int i = 0; i < G; i++) {
    grid[i] = -L + i * step;
    logk[i] = grid[i] == 0.0 ? -DBL_MAX : log_kernel(grid[i]);
    top = std::max(top, logk[i]);
  }
  for (int i = 1; i < G; i++) cdf[i] = cdf[i - 1] + 0.5 * step * (std::exp(logk[i - 1] - top) + std::exp(logk[i] - top));
  for (int i = 0; i < G; i++) cdf[i] /= cdf[G - 1];
  auto F = [&](double b) {
    if (b <= grid[0]) return 0.0;
    if (b >= grid[G - 1]) return 1.0;
    int i = static_cast<int>((b - grid[0]) / step);
    double w = (b - grid[i]) / step;
    return (1.0 - w) * cdf[i] + w * cdf[std::min(i + 1, G - 1)];
  };

  kb_initialize_generator(37);
  p->A0_Metropolis_Scale[0][0] = 2.0;
  const int burn = 2000, thin = 50, N = 4000;
  for (int d = 0; d < burn; d++) DrawA0_Metropolis(model);
  std::vector<double> draws;
  for (int d = 0; d < N * thin; d++) {
    DrawA0_Metropolis(model);
    if (d % thin == 0) draws.push_back(p->b0[0][0]->v[0]);
    ASSERT_EQ(p->A0[0][0]->v[0], u * p->b0[0][0]->v[0]);
  }
  std::sort(draws.begin(), draws.end());
  double D = 0.0;
  for (int i = 0; i < N; i++) {
    double f = F(draws[i]);
    D = std::max({D, std::fabs(f - static_cast<double>(i) / N), std::fabs(f - static_cast<double>(i + 1) / N)});
  }
  // Critical value of the Kolmogorov-Smirnov statistic at the 0.001 level.
  EXPECT_LT(D, 1.95 / std::sqrt(static_cast<double>(N)));
  double rate = static_cast<double>(p->A0_Metropolis_Jumps[0][0]) / p->Total_A0_Metropolis_Draws;
  EXPECT_GT(rate, 0.05);
  EXPECT_LT(rate, 0.95);
  EXPECT_EQ(p->Total_A0_Metropolis_Draws, burn + N * thin);
  FreeStateModel(model);
}

// The kernel from the state sums equals the kernel observation by observation, and the
// proposal's jumps have covariance scale^2 inv(H), H = U' (YYs + W' (XXs W + XYs) + XYs' W) U
// + the prior precision of b0, formed here from the data.
TEST(VarDraws, KernelsAgreeAndJumpsHaveTheProposalCovariance) {
  VarSpec spec = TwoStateSpec(0);
  spec.nobs = 20;
  spec.w_given = {1, 0};
  TStateModel *model = CreateVarModel(spec, 14);
  T_VAR_Parameters *p = VarTheta(model);
  std::vector<int> path = SomePath(spec.nobs, 2);
  SetPath(model, path);
  for (int j = 0; j < 2; j++)
    for (int k = 0; k < 2; k++) EXPECT_NEAR(LogKernel_A0(j, k, model), LogKernel_A0_DotProduct(j, k, model), 1e-10);

  const int N = 20000;
  const double scale = 0.7;
  for (int j = 0; j < 2; j++) {
    SCOPED_TRACE(j);
    int k = 1;
    p->A0_Metropolis_Scale[j][k] = scale;
    DenseSums s = SumsFromData(p, path, j, k);
    Dense YY = s.YY;
    if (p->W[j]) {
      Dense W = DenseOf(p->W[j]), XXW = NaiveProduct(s.XX, W);
      for (size_t i = 0; i < XXW.a.size(); i++) XXW.a[i] += s.XY.a[i];
      Dense a = NaiveProduct(NaiveTranspose(W), XXW), b = NaiveProduct(NaiveTranspose(s.XY), W);
      for (size_t i = 0; i < YY.a.size(); i++) YY.a[i] += a.a[i] + b.a[i];
    }
    Dense U = DenseOf(p->U[j]), H = NaiveProduct(NaiveProduct(NaiveTranspose(U), YY), U);
    Dense prior = DenseOf(p->inverse_b0_prior[j]);
    for (size_t i = 0; i < H.a.size(); i++) H.a[i] += prior.a[i];
    Dense cov = DenseInverse(H);
    for (double &x : cov.a) x *= scale * scale;
    int d = p->dim_b0[j];
    Moments m(d);
    VectorPtr jump(CreateVector(d));
    kb_initialize_generator(59);
    for (int i = 0; i < N; i++) {
      ASSERT_EQ(GetProposedJump_A0(jump.get(), j, k, p), jump.get());
      m.Add(jump->v);
    }
    ExpectMeanNear(m, std::vector<double>(d, 0.0), cov);
    for (int a = 0; a < d; a++)
      for (int b = 0; b < d; b++) {
        double se = std::sqrt((cov(a, a) * cov(b, b) + cov(a, b) * cov(a, b)) / N);
        EXPECT_NEAR(m.Cov(a, b), cov(a, b), 5.0 * se) << a << " " << b;
      }
  }
  QuietErrors quiet;
  EXPECT_EQ(GetProposedJump_A0(nullptr, 2, 0, p), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_ARGUMENT);
  VectorPtr wrong(CreateVector(5));
  EXPECT_EQ(GetProposedJump_A0(wrong.get(), 0, 0, p), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
  FreeStateModel(model);
}

// A rejected step leaves every column, A+ and the determinants exactly as they were; an
// accepted one moves its column and makes the dot products stale.
TEST(VarDraws, MetropolisStepsRestoreRejectedColumns) {
  VarSpec spec = TwoStateSpec(0);
  spec.nobs = 20;
  TStateModel *model = CreateVarModel(spec, 4);
  T_VAR_Parameters *p = VarTheta(model);
  SetPath(model, SomePath(spec.nobs, 2));
  ComputeLogAbsDetA0_All(p);
  SetupMetropolisInformation(p->A0_Metropolis_Scale, p);
  kb_initialize_generator(43);
  int rejected_sweeps = 0;
  for (int sweep = 0; sweep < 200; sweep++) {
    std::vector<std::vector<double>> before;
    for (int j = 0; j < 2; j++)
      for (int k = 0; k < 2; k++) {
        before.push_back(ValuesOf(p->b0[j][k]));
        before.push_back(ValuesOf(p->A0[j][k]));
        before.push_back(ValuesOf(p->Aplus[j][k]));
      }
    std::vector<double> det = ValuesOf(p->log_abs_det_A0);
    int jumps_before[2][2];
    for (int j = 0; j < 2; j++)
      for (int k = 0; k < 2; k++) jumps_before[j][k] = p->A0_Metropolis_Jumps[j][k];
    p->valid_dot_products = 1;
    DrawA0_Metropolis(model);
    bool any = false;
    for (int j = 0; j < 2; j++)
      for (int k = 0; k < 2; k++) {
        bool jumped = p->A0_Metropolis_Jumps[j][k] != jumps_before[j][k];
        any |= jumped;
        size_t at = 3 * (2 * j + k);
        if (!jumped) {
          EXPECT_EQ(ValuesOf(p->b0[j][k]), before[at]);
          EXPECT_EQ(ValuesOf(p->A0[j][k]), before[at + 1]);
          EXPECT_EQ(ValuesOf(p->Aplus[j][k]), before[at + 2]);
        } else {
          EXPECT_NE(ValuesOf(p->b0[j][k]), before[at]);
        }
      }
    if (!any) {
      rejected_sweeps++;
      EXPECT_EQ(ValuesOf(p->log_abs_det_A0), det);
      EXPECT_EQ(p->valid_dot_products, 1);
    } else {
      EXPECT_EQ(p->valid_dot_products, 0);
    }
    // The determinants the step leaves are those of the current columns.
    std::vector<double> kept = ValuesOf(p->log_abs_det_A0);
    ComputeLogAbsDetA0_All(p);
    EXPECT_EQ(ValuesOf(p->log_abs_det_A0), kept);
  }
  EXPECT_EQ(p->Total_A0_Metropolis_Draws, 200);
  FreeStateModel(model);
}

// The draws that read the model's path date by date refuse a date outside the states (a
// path set by a caller) before indexing the translation tables with it.
TEST(VarDraws, PathsOutsideTheStatesAreRefused) {
  VarSpec spec = TwoStateSpec(0);
  spec.nobs = 10;
  spec.var_states = {{0, 1}, {0, 1}};
  for (int bad : {2, -1}) {
    SCOPED_TRACE(bad);
    TStateModel *model = CreateVarModel(spec, 3);
    T_VAR_Parameters *p = VarTheta(model);
    std::vector<int> path = SomePath(spec.nobs, 2);
    path[4] = bad;
    SetPath(model, path);
    std::vector<double> zeta = {p->Zeta[0][1], p->Zeta[1][1]};
    QuietErrors quiet;
    kb_ClearError();
    DrawZeta_DotProducts(model);
    EXPECT_EQ(kb_GetError(), ERR_ARGUMENT);
    EXPECT_EQ(p->Zeta[0][1], zeta[0]);
    EXPECT_EQ(p->Zeta[1][1], zeta[1]);
    kb_ClearError();
    EXPECT_EQ(LogKernel_A0_DotProduct(0, 0, model), -DBL_MAX);
    EXPECT_EQ(kb_GetError(), ERR_ARGUMENT);
    FreeStateModel(model);
  }
}

// Runs body in a child process and returns what it prints. Children forked from one state
// start from the same normal cache, which seeding leaves in place, so seeded runs in
// children are comparable.
std::string TraceInChild(const std::function<std::vector<double>()> &body) {
  ChildResult r = RunInChild([&body] {
    for (double x : body()) printf("%a\n", x);
  });
  EXPECT_TRUE(r.exited && r.status == 0);
  return r.out;
}

// Stale determinants (their flag clear) are recomputed before the kernels read them: the
// draws equal those of a model whose determinants are current.
TEST(VarDraws, MetropolisRecomputesStaleDeterminants) {
  std::vector<std::string> runs;
  for (int stale = 0; stale <= 1; stale++)
    runs.push_back(TraceInChild([stale] {
      VarSpec spec = TwoStateSpec(0);
      spec.nobs = 15;
      TStateModel *model = CreateVarModel(spec, 6);
      T_VAR_Parameters *p = VarTheta(model);
      SetPath(model, SomePath(spec.nobs, 2));
      ComputeLogAbsDetA0_All(p);
      if (stale) {
        InitializeVector(p->log_abs_det_A0, 50.0);
        p->valid_log_abs_det_A0 = 0;
      }
      kb_initialize_generator(47);
      std::vector<double> trace;
      for (int d = 0; d < 30; d++) {
        DrawA0_Metropolis(model);
        for (int j = 0; j < 2; j++)
          for (int k = 0; k < 2; k++) trace.push_back(p->b0[j][k]->v[0]);
      }
      FreeStateModel(model);
      return trace;
    }));
  EXPECT_FALSE(runs[0].empty());
  EXPECT_EQ(runs[0], runs[1]);
}

// Seeded draws replayed by hand in the order the draws take their numbers: the normal draw
// adds one standard normal per element from the last down; the precision scales take one
// gamma variate per equation (last first) and variance state (last first); the b+ draws go
// by equation and coefficient state, last first.
TEST(VarDraws, DrawsTakeTheirRandomNumbersInTheirOrder) {
  // x = inv(T) (inv(T') b + z) with T = diag(1, 2, 4): x[i] = b[i] / T_ii^2 + z[i] / T_ii.
  std::string by_hand = TraceInChild([] {
    kb_initialize_generator(61);
    double z[3];
    for (int i = 2; i >= 0; i--) z[i] = kb_gaussian_rnd();
    const double d[3] = {1.0, 2.0, 4.0}, b[3] = {1.0, -2.0, 8.0};
    std::vector<double> x;
    for (int i = 0; i < 3; i++) x.push_back(b[i] / (d[i] * d[i]) + z[i] / d[i]);
    return x;
  });
  std::string drawn = TraceInChild([] {
    MatrixPtr T = MatrixFromRows(3, 3, {1.0, 0.0, 0.0, 0.0, 2.0, 0.0, 0.0, 0.0, 4.0});
    VectorPtr b = VectorFrom({1.0, -2.0, 8.0});
    kb_initialize_generator(61);
    VectorPtr x(DrawNormal_UpperTriangular(nullptr, b.get(), T.get()));
    return ValuesOf(x.get());
  });
  EXPECT_FALSE(by_hand.empty());
  EXPECT_EQ(drawn, by_hand);

  // Three states; equation 0 has three variance states, equation 1 two.
  VarSpec spec = TwoStateSpec(0);
  spec.nstates = 3;
  spec.nobs = 24;
  spec.coef_states = {{0, 1, 1}, {0, 0, 1}};
  spec.var_states = {{0, 1, 2}, {0, 1, 1}};
  spec.w_given = {1, 1};
  TStateModel *model = CreateVarModel(spec, 17);
  T_VAR_Parameters *p = VarTheta(model);
  std::vector<int> path = SomePath(spec.nobs, 3);
  SetPath(model, path);
  std::vector<std::vector<double>> expected(2);
  kb_initialize_generator(67);
  for (int j = 1; j >= 0; j--) {
    expected[j].assign(p->n_var_states[j], 1.0);
    for (int v = p->n_var_states[j] - 1; v >= 1; v--) {
      double SSR = 0.0, n = 0.0;
      for (int t = 1; t <= spec.nobs; t++)
        if (p->var_states[j][path[t]] == v) {
          int k = p->coef_states[j][path[t]];
          double e = DotProduct(p->Y[t], p->A0[j][k]) - DotProduct(p->X[t], p->Aplus[j][k]);
          SSR += e * e;
          n += 1.0;
        }
      expected[j][v] = kb_gamma_rnd(p->zeta_a_prior->v[j] + 0.5 * n) / (p->zeta_b_prior->v[j] + 0.5 * SSR);
    }
  }
  kb_initialize_generator(67);
  DrawZeta_DotProducts(model);
  for (int j = 0; j < 2; j++)
    for (int v = 0; v < p->n_var_states[j]; v++) EXPECT_NEAR(p->Zeta[j][v], expected[j][v], 1e-13 * expected[j][v]);

  // b+ given b0 and zeta: precision H = V' XXs V + prior, m = V' (XYs + XXs W) a0, from the data.
  std::vector<std::pair<MatrixPtr, VectorPtr>> posteriors;
  for (int j = 1; j >= 0; j--)
    for (int k = p->n_coef_states[j] - 1; k >= 0; k--) {
      DenseSums s = SumsFromData(p, path, j, k);
      Dense V = DenseOf(p->V[j]), H = NaiveProduct(NaiveProduct(NaiveTranspose(V), s.XX), V);
      Dense prior = DenseOf(p->inverse_bplus_prior[j]);
      for (size_t i = 0; i < H.a.size(); i++) H.a[i] += prior.a[i];
      Dense XYW = NaiveProduct(s.XX, DenseOf(p->W[j]));
      for (size_t i = 0; i < XYW.a.size(); i++) XYW.a[i] += s.XY.a[i];
      Dense m = NaiveProduct(NaiveTranspose(V), NaiveProduct(XYW, DenseOfVector(p->A0[j][k])));
      posteriors.emplace_back(MatrixFrom(H), VectorFrom(Column(m)));
    }
  by_hand = TraceInChild([&posteriors] {
    kb_initialize_generator(73);
    std::vector<double> trace;
    for (auto &post : posteriors) {
      VectorPtr x(DrawNormal_InverseVariance(nullptr, post.second.get(), post.first.get()));
      for (double e : ValuesOf(x.get())) trace.push_back(std::nearbyint(e * 1e9));
    }
    return trace;
  });
  drawn = TraceInChild([model, p] {
    kb_initialize_generator(73);
    DrawAplus(model);
    std::vector<double> trace;
    for (int j = 1; j >= 0; j--)
      for (int k = p->n_coef_states[j] - 1; k >= 0; k--)
        for (double e : ValuesOf(p->bplus[j][k])) trace.push_back(std::nearbyint(e * 1e9));
    return trace;
  });
  EXPECT_FALSE(by_hand.empty());
  EXPECT_EQ(drawn, by_hand);
  FreeStateModel(model);
}

TEST(VarDraws, SeededPassesAreReproducibleAndUseTheRoutineTable) {
  std::vector<std::string> runs;
  for (int run = 0; run < 2; run++)
    runs.push_back(TraceInChild([] {
      VarSpec spec = TwoStateSpec(SPEC_ORN_KEL);
      spec.nobs = 12;
      TStateModel *model = CreateVarModel(spec, 9);
      T_VAR_Parameters *p = VarTheta(model);
      kb_initialize_generator(53);
      std::vector<double> trace;
      for (int d = 0; d < 20; d++) {
        DrawTheta(model);
        std::vector<double> f(NumberFreeParametersVAR(model));
        VARToFreeParameters(model, f.data());
        trace.insert(trace.end(), f.begin(), f.end());
      }
      trace.push_back(p->Total_A0_Metropolis_Draws);
      FreeStateModel(model);
      return trace;
    }));
  EXPECT_FALSE(runs[0].empty());
  EXPECT_EQ(runs[0], runs[1]);

  VarSpec spec = TwoStateSpec(0);
  TStateModel *model = CreateVarModel(spec, 9);
  EXPECT_EQ(model->routines->pDrawParameters, DrawParameters_VAR);
  DrawTheta(model);
  EXPECT_EQ(VarTheta(model)->Total_A0_Metropolis_Draws, 1);
  EXPECT_EQ(model->ValidForwardRecursion, 0);
  FreeStateModel(model);
}

}  // namespace
