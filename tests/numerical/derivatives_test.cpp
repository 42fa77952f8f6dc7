// Finite-difference derivatives against analytic ones, their step rules, call counts and
// the restoration of x; date arithmetic and growth rates against hand-worked values.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "numerical/dynamics.h"
#include "support/toolkit_containers.h"

namespace {

// A cubic with every kind of term: sum c_i x_i^3 + sum_{i<j} d_ij x_i^2 x_j + sum b_i x_i x_{i+1}.
struct Cubic {
  // The coefficient d is an n by n table stored by rows, and only entries with j > i are read. The
  // last element of b is never read, because x_{i+1} does not exist for i = n - 1.
  int n;
  std::vector<double> c, d, b;
  double value(const double *x) const {
    double f = 0.0;
    for (int i = 0; i < n; ++i) {
      f += c[i] * x[i] * x[i] * x[i];
      for (int j = i + 1; j < n; ++j) f += d[i * n + j] * x[i] * x[i] * x[j];
      if (i + 1 < n) f += b[i] * x[i] * x[i + 1];
    }
    return f;
  }
  // x_k enters the cross terms in two ways: squared in row k of d, which gives 2 d_kj x_k x_j, and
  // linearly in column k, which gives d_ik x_i^2. The b terms join x_k to its neighbour on each
  // side, so both ends need a bound check.
  double gradient(const double *x, int k) const {
    double g = 3.0 * c[k] * x[k] * x[k];
    for (int j = k + 1; j < n; ++j) g += 2.0 * d[k * n + j] * x[k] * x[j];
    for (int i = 0; i < k; ++i) g += d[i * n + k] * x[i] * x[i];
    if (k + 1 < n) g += b[k] * x[k + 1];
    if (k > 0) g += b[k - 1] * x[k - 1];
    return g;
  }
  double hessian(const double *x, int k, int l) const {
    // On the diagonal, the column terms d_ik x_i^2 x_k and the b terms are linear in x_k and drop
    // out, leaving the cube and row k.
    if (k == l) {
      double h = 6.0 * c[k] * x[k];
      for (int j = k + 1; j < n; ++j) h += 2.0 * d[k * n + j] * x[j];
      return h;
    }
    // Ordering the pair as i < j keeps the lookup in the used half of d and makes the result
    // symmetric in k and l. The b term contributes only for adjacent variables.
    const int i = k < l ? k : l, j = k < l ? l : k;
    return 2.0 * d[i * n + j] * x[i] + (j == i + 1 ? b[i] : 0.0);
  }
};

Cubic SomeCubic(int n) {
  Cubic q{n, {}, {}, {}};
  for (int i = 0; i < n; ++i) q.c.push_back(0.5 + 0.25 * i);
  // The pattern runs -0.2, 0.0, 0.2, -0.1, 0.1 and repeats, so the cross terms have mixed signs.
  for (int k = 0; k < n * n; ++k) q.d.push_back(0.1 * ((k * 7) % 5) - 0.2);
  for (int i = 0; i < n; ++i) q.b.push_back(1.0 - 0.3 * i);
  return q;
}

// The objective in both forms, counting calls and recording the points it saw.
const Cubic *g_cubic = nullptr;
int g_calls = 0;
std::vector<std::vector<double>> g_points;
// Needs Use() first, since g_cubic starts out null.
double CubicMinform(double *x, int n, double **, int *) {
  ++g_calls;
  g_points.emplace_back(x, x + n);
  return g_cubic->value(x);
}
double CubicShort(double *x, int n) { return CubicMinform(x, n, nullptr, nullptr); }

// Keeps the address of q and not a copy, so q must outlive every evaluation that follows.
void Use(const Cubic &q) {
  g_cubic = &q;
  g_calls = 0;
  g_points.clear();
}

// The expected count 2n^2 + n gives 3, 10 and 36 calls for n = 1, 2 and 4, so one extra or saved
// evaluation fails the test.
TEST(Derivatives, HessianOfACubicWithExactCallCountAndXRestored) {
  for (int n : {1, 2, 4}) {
    const Cubic q = SomeCubic(n);
    // A grdh of zero asks for the routine's default step. With 1e-3, eps/h^2 is about 2.2e-10 per
    // unit of |f|, which is why that case can be held to a much tighter tolerance.
    for (double grdh : {0.0, 1e-3}) {
      std::vector<double> x;
      for (int i = 0; i < n; ++i) x.push_back((i % 2 ? -1.0 : 1.0) * (0.3 + 0.9 * i));  // |x_i| above and below 1
      const std::vector<double> x0 = x;
      // Prefilled with -7 so that an element left unwritten shows up as a wrong value.
      std::vector<double> H(n * n, -7.0);
      Use(q);
      fn_hesscd(H.data(), x.data(), n, grdh, CubicMinform, nullptr, nullptr);
      EXPECT_EQ(2 * n * n + n, g_calls);
      // Compared bit by bit: adding a step and subtracting it again could leave x off by a
      // rounding error.
      EXPECT_EQ(0, std::memcmp(x.data(), x0.data(), n * sizeof(double)));
      // Central second differences are exact for a cubic: what remains is rounding, of
      // order eps*|f|/h^2.
      const double tol = grdh == 0.0 ? 2e-4 : 1e-7;
      for (int k = 0; k < n; ++k)
        for (int l = 0; l < n; ++l) {
          EXPECT_NEAR(q.hessian(x0.data(), k, l), H[k + l * n], tol) << n << " " << k << " " << l;
          // Symmetry is required exactly, not within the tolerance, so the two halves may not
          // differ even in the last bit.
          EXPECT_EQ(H[k + l * n], H[l + k * n]);
        }
    }
  }
}

TEST(Derivatives, GradientsAgainstAnalytic) {
  const int n = 4;
  const Cubic q = SomeCubic(n);
  std::vector<double> x = {1.7, -0.4, 0.05, -2.5};
  const std::vector<double> x0 = x;
  struct Row {
    const char *name;
    double tol;
    std::function<void(double *)> run;
  };
  double step = 1e-5;
  const double f0 = q.value(x0.data());
  // For a cubic the central error is c_k h^2, while the forward error is led by h/2 times the
  // second derivative. At x_3 = -2.5 that derivative is 6 * 1.25 * -2.5 = -18.75, so a step of
  // 1e-5 gives about 9.4e-5, just inside the 1e-4 allowed.
  const std::vector<Row> rows = {
      {"fn_gradcd default", 1e-8, [&](double *g) { fn_gradcd(g, x.data(), n, 0.0, CubicMinform, nullptr, nullptr); }},
      {"fn_gradcd given step", 1e-8, [&](double *g) { fn_gradcd(g, x.data(), n, 1e-5, CubicMinform, nullptr, nullptr); }},
      {"gradcd_gen default", 1e-6, [&](double *g) { gradcd_gen(g, x.data(), n, CubicShort, nullptr, f0); }},
      {"gradcd_gen given step", 1e-8, [&](double *g) { gradcd_gen(g, x.data(), n, CubicShort, &step, f0); }},
      {"gradfd_gen default", 5e-3, [&](double *g) { gradfd_gen(g, x.data(), n, CubicShort, nullptr, f0); }},
      {"gradfd_gen given step", 1e-4, [&](double *g) { gradfd_gen(g, x.data(), n, CubicShort, &step, f0); }},
  };
  for (const Row &r : rows) {
    std::vector<double> g(n);
    Use(q);
    r.run(g.data());
    EXPECT_EQ(0, std::memcmp(x.data(), x0.data(), n * sizeof(double))) << r.name;
    for (int k = 0; k < n; ++k) EXPECT_NEAR(q.gradient(x0.data(), k), g[k], r.tol) << r.name << " " << k;
  }
  // The example: x1^2 + 3 x2 at (2, 0).
  auto f = [](double *x, int, double **, int *) { return x[0] * x[0] + 3.0 * x[1]; };
  // The zero in the second place matters: a step purely proportional to x would vanish there and
  // the quotient would be undefined.
  double xs[2] = {2.0, 0.0}, gs[2];
  fn_gradcd(gs, xs, 2, 0.0, f, nullptr, nullptr);
  EXPECT_NEAR(4.0, gs[0], 1e-9);
  EXPECT_NEAR(3.0, gs[1], 1e-9);
  EXPECT_EQ(2.0, xs[0]);
  EXPECT_EQ(0.0, xs[1]);
}

// The first point each routine evaluates for one element shows its step rule.
double g_last_plus, g_last_minus;
int g_seen;
// The first call after g_seen is zeroed stores the plus point, and any later call stores the minus
// point. g_seen must therefore be reset before each routine runs.
double OneVariable(double *x, int) {
  (g_seen++ == 0 ? g_last_plus : g_last_minus) = x[0];
  return x[0] * x[0] * x[0] + 2.0 * x[0];
}
double OneVariableMinform(double *x, int n, double **, int *) { return OneVariable(x, n); }

TEST(Derivatives, StepRules) {
  struct Row {
    double xi;
    bool minform;      // fn_gradcd's rule, else gradcd_gen's
    double want_step;  // before the correction to the distance moved
  };
  // Up to |x| = 1 the step is constant; beyond that it is multiplied by x with its sign. For x =
  // -3 the step is negative, so the first point evaluated lies below x.
  const double hm = 6.0554544523933395e-6, hs = 1e-4;
  const std::vector<Row> rows = {
      {0.5, true, hm},  {1.0, true, hm * 1.0}, {-3.0, true, hm * -3.0},  {2.0, true, hm * 2.0},
      {0.5, false, hs}, {1.0, false, hs},      {-3.0, false, hs * -3.0}, {1e3, false, hs * 1e3},
  };
  for (const Row &r : rows) {
    double x = r.xi, g;
    g_seen = 0;
    if (r.minform)
      fn_gradcd(&g, &x, 1, 0.0, OneVariableMinform, nullptr, nullptr);
    else
      gradcd_gen(&g, &x, 1, OneVariable, nullptr, 0.0);
    // Exactly two evaluations are required before the recorded points can be trusted as one plus
    // and one minus.
    ASSERT_EQ(2, g_seen);
    // Adding and then subtracting x gives the distance really moved in floating point. For x =
    // 1000 and a step of 0.1 it is about 0.10000000000002274, and dividing by the nominal step
    // would add that error to the derivative.
    const double dh = (r.xi + r.want_step) - r.xi;
    EXPECT_EQ(r.xi + dh, g_last_plus) << r.xi;
    EXPECT_EQ(r.xi - dh, g_last_minus) << r.xi;
    const double p = g_last_plus, m = g_last_minus;
    // Repeats the objective's operations in the same order, so the result can be compared exactly.
    EXPECT_EQ(((p * p * p + 2.0 * p) - (m * m * m + 2.0 * m)) / (2.0 * dh), g) << r.xi;
    EXPECT_EQ(r.xi, x);
  }
}

// Objectives that are unusable (g_wall_value) above or below a wall.
double g_wall_lo, g_wall_hi, g_wall_value = 1e300;
double Walled(double *x, int) {
  ++g_calls;
  // Both comparisons are strict, so a point on the wall is still usable. With a wall at 1.0, x = 1
  // is fine and only the shifted point fails.
  if (x[0] > g_wall_hi || x[0] < g_wall_lo) return g_wall_value;
  return x[0] * x[0] * x[0];
}

TEST(Derivatives, OneSidedFallbacks) {
  struct Row {
    const char *name;
    double lo, hi;
    bool forward;
    double want;  // with x = 1, h = 0.01, f0 = 1
  };
  const double x0 = 1.0, h = 0.01, f0 = 1.0;
  // Here fp = 1.030301 and fm = 0.970299, so the central quotient is about 3.0001, the backward
  // 2.9701 and the forward 3.0301, far enough apart to tell which was used. The quotients divide
  // by h itself: a step given by the caller is not corrected to the distance moved.
  const double xp = x0 + h, xm = x0 - h, fp = xp * xp * xp, fm = xm * xm * xm;
  const std::vector<Row> rows = {
      {"central, usable both sides", -1e9, 1e9, false, (fp - fm) / (2 * h)},
      {"central, wall above", -1e9, 1.0, false, (f0 - fm) / h},
      {"central, wall below", 1.0, 1e9, false, (fp - f0) / h},
      {"central, walls both sides", 1.0, 1.0, false, 10.0},
      {"forward, usable", -1e9, 1e9, true, (fp - f0) / h},
      {"forward, wall above: backward", -1e9, 1.0, true, (f0 - fm) / h},
  };
  // Beyond the wall: the least unusable value, and the placeholders and undefined values of
  // either sign.
  for (double wall : {1e300, -1e300, DBL_MAX, -DBL_MAX, -DBL_MAX / 2, -HUGE_VAL, std::nan("")}) {
    g_wall_value = wall;
    for (const Row &r : rows) {
      g_wall_lo = r.lo;
      g_wall_hi = r.hi;
      double x = x0, step = h, g = 0.0;
      (r.forward ? gradfd_gen : gradcd_gen)(&g, &x, 1, Walled, &step, f0);
      EXPECT_EQ(r.want, g) << r.name << ", wall value " << wall;
      EXPECT_EQ(x0, x) << r.name;
    }
    // An unusable value at x: every element 10 and no evaluation.
    g_calls = 0;
    double x[3] = {1, 2, 3}, g[3];
    gradcd_gen(g, x, 3, Walled, nullptr, wall);
    EXPECT_EQ(0, g_calls);
    for (double v : g) EXPECT_EQ(10.0, v) << "f0 " << wall;
  }
  // The wall value is a global that the loop leaves as NaN, so its initial value is put back.
  g_wall_value = 1e300;
}

TEST(Dates, PeriodCountsAndDecimalDates) {
  struct Row {
    int q_m, y0, p0, y1, p1;
    std::vector<double> dates;
  };
  // The offset is q_m * (y1 - y0) + (p1 - p0), one less than the number of dates: 1990:2 to 1991:1
  // gives 4 - 1 = 3 and four dates. Each date is the year plus (period - 1) / q_m, so a first
  // period falls on the whole year.
  const std::vector<Row> rows = {
      {4, 1990, 1, 1990, 1, {1990.0}},
      {4, 1990, 2, 1991, 1, {1990.25, 1990.5, 1990.75, 1991.0}},
      {12, 1990, 11, 1991, 2, {1990 + 10.0 / 12, 1990 + 11.0 / 12, 1991.0, 1991 + 1.0 / 12}},
      {12, 2000, 3, 2000, 3, {2000 + 2.0 / 12}},
  };
  for (const Row &r : rows) {
    EXPECT_EQ((int)r.dates.size() - 1, fn_locofyearqm(r.q_m, r.y0, r.p0, r.y1, r.p1));
    Vec d(CreateDatesVector_lf(r.q_m, r.y0, r.p0, r.y1, r.p1));
    EXPECT_EQ(V_SET, d->flag);
    // Must stop the test on a mismatch, because the loop below indexes r.dates by the vector's
    // length.
    ASSERT_EQ((int)r.dates.size(), d->n);
    for (int t = 0; t < d->n; ++t) EXPECT_DOUBLE_EQ(r.dates[t], d->v[t]);
  }
}

TEST(Dates, GrowthRates) {
  // Two quarterly series: log levels rising by log(1.02) a quarter, and a rate left as it is.
  const int T = 5, q = 4;
  // The q rows in before come directly ahead of the sample, so even the first sample row has a
  // value one year earlier to compare with.
  Dense before(q, 3), sample(T, 3);
  for (int t = 0; t < q + T; ++t) {
    const double lev = 0.7 + t * std::log(1.02);
    (t < q ? before(t, 0) : sample(t - q, 0)) = lev;
    (t < q ? before(t, 1) : sample(t - q, 1)) = 0.01 * t;
    (t < q ? before(t, 2) : sample(t - q, 2)) = -0.5 + t;
  }
  Mat L = MakeMatrix(sample), B = MakeMatrix(before);
  // Code 4 marks the log level, whose growth is taken over the year; the columns coded 1 and 2 are
  // only multiplied by 100.
  IVec ind = MakeIntVector({4, 1, 2});
  fn_lev2growthanual(L.get(), B.get(), ind.get());
  for (int t = 0; t < T; ++t) {
    // The result replaces the levels in L, stored by columns. Four quarters of log(1.02) compound
    // to 1.02^4, the same in every row.
    EXPECT_NEAR(100.0 * (std::pow(1.02, 4) - 1.0), L->M[t], 1e-10);  // about 8.243
    EXPECT_DOUBLE_EQ(100.0 * 0.01 * (t + q), L->M[t + T]);
    EXPECT_DOUBLE_EQ(100.0 * (-0.5 + t + q), L->M[t + 2 * T]);
  }
}

TEST(Dates, Refusals) {
  struct Row {
    const char *message;
    std::function<void()> call;
  };
  auto M = [](int r, int c) {
    TSdmatrix *m = CreateConstantMatrix_lf(r, c, 1.0);
    return m;
  };
  auto I = [](std::vector<int> v) { return MakeIntVector(v).release(); };
  // Each row breaks one rule and keeps to the others. The CreateDatesVector_lf row expects
  // fn_locofyearqm's message, so the frequency check is reached through that call.
  const std::vector<Row> rows = {
      {".../gbhx/fn_locofyearqm(): This function only works for monthly or quarterly data", [] { fn_locofyearqm(3, 1990, 1, 1991, 1); }},
      {".../gbhx/fn_locofyearqm(): the end year must be greater than or equal to the start year", [] { fn_locofyearqm(4, 1991, 1, 1990, 4); }},
      {".../gbhx/fn_locofyearqm(): the end month or quarter must be greater than or equal to the start month or quarter for the given year",
       [] { fn_locofyearqm(4, 1990, 3, 1990, 2); }},
      {".../gbhx/fn_locofyearqm(): This function only works for monthly or quarterly data", [] { CreateDatesVector_lf(6, 1990, 1, 1990, 1); }},
      {"fn_lev2growthanual(): the second input must have 12 or 4 rows for monthly or quarterly data",
       [&] { fn_lev2growthanual(M(3, 2), M(6, 2), I({1, 1})); }},
      {"fn_lev2growthanual(): column dimensions and vector dimension of all inputs must be same",
       [&] { fn_lev2growthanual(M(3, 2), M(4, 2), I({1, 1, 1})); }},
      {"fn_lev2growthanual(): column dimensions and vector dimension of all inputs must be same",
       [&] { fn_lev2growthanual(M(3, 3), M(4, 2), I({1, 1})); }},
      {"fn_lev2growthanual(): the input vector, indxlogper_iv, must have the integer values 4, 2, and 1",
       [&] { fn_lev2growthanual(M(3, 2), M(12, 2), I({3, 1})); }},
      {"fn_lev2growthanual(): all inputs must be created (memory-allocated)", [&] { fn_lev2growthanual(M(3, 2), nullptr, I({1, 1})); }},
  };
  for (const Row &r : rows) {
    // A refusal ends the process with status 1, so each call runs in a child and the test can go
    // on to the next row.
    const ChildResult c = RunToolkitChild(r.call);
    EXPECT_TRUE(c.exited) << r.message;
    EXPECT_EQ(1, c.status) << r.message;
    EXPECT_EQ(FatalReport(r.message), c.out) << r.message;
  }
}

}  // namespace
