#include "numerical/gbminwel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "numerical/containers.h"
#include "support/child_process.h"

namespace {

extern "C" void __lsan_disable() __attribute__((weak));

const char kReport[] = "========================================\n";

// The two clock-dependent fields of the iteration report, checked for their form and
// replaced by fixed marks: the seconds as %0.4f, the time of day as ctime's
// "Www Mmm dd hh:mm:ss yyyy\n".
bool Matches(const std::string &text, size_t at, const std::string &pattern) {
  if (at + pattern.size() > text.size()) return false;
  for (size_t i = 0; i < pattern.size(); i++) {
    const char c = text[at + i], p = pattern[i];
    const bool ok = p == '9' ? isdigit(static_cast<unsigned char>(c)) != 0
                  : p == 'A' ? isupper(static_cast<unsigned char>(c)) != 0
                  : p == 'a' ? islower(static_cast<unsigned char>(c)) != 0
                  : p == '_' ? (c == ' ' || isdigit(static_cast<unsigned char>(c)))
                             : c == p;
    if (!ok) return false;
  }
  return true;
}

std::string MaskClock(std::string s) {
  const std::string seconds = " (4) Seconds to complete one iteration: ", day = " (5) Current time of day: ";
  for (size_t p = s.find(seconds); p != std::string::npos; p = s.find(seconds, p + 1)) {
    size_t q = p + seconds.size();
    while (q < s.size() && isdigit(static_cast<unsigned char>(s[q]))) q++;
    if (Matches(s, q, ".9999\n")) s.replace(p, q + 6 - p, " (4) <seconds>\n");
  }
  for (size_t p = s.find(day); p != std::string::npos; p = s.find(day, p + 1)) {
    if (Matches(s, p + day.size(), "Aaa Aaa _9 99:99:99 9999\n")) s.replace(p, day.size() + 25, " (5) <time>\n");
  }
  return s;
}

std::string ReadFile(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string RestartName(const char *stem) { return ::testing::TempDir() + "gbminwel_" + stem + ".prn"; }

size_t Count(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
  return n;
}

// One run of the minimiser with its outputs and what it printed.
struct Outcome {
  std::vector<double> x, H, g;
  double fh = -7.0;
  int itct = -7, fcount = -7, retcode = -7;
  std::string out;
};

Outcome Minimise(gbminwel_objective f, gbminwel_gradient grad, std::vector<double> x0, double h0, double crit, int nit,
             const std::string &restart, double **args = nullptr, int *dims = nullptr) {
  Outcome r;
  const int n = static_cast<int>(x0.size());
  r.x = x0;
  r.H.assign(x0.size() * x0.size(), 0.0);
  for (int i = 0; i < n; i++) r.H[i * n + i] = h0;
  r.g.assign(x0.size(), -7.0);
  gbminwel_SetPrintFile(restart.c_str());
  testing::internal::CaptureStdout();
  gbminwel(f, r.x.data(), n, r.H.data(), r.g.data(), grad, &r.fh, crit, &r.itct, nit, &r.fcount, &r.retcode, args,
           dims);
  r.out = testing::internal::GetCapturedStdout();
  return r;
}

// f = 0.5 x'Ax - b'x with A = [[4,1],[1,3]], b = (1,2): minimum at (1/11, 7/11), f = -15/22.
double Quadratic(double *x, int, double **, int *) {
  return 0.5 * (4 * x[0] * x[0] + 2 * x[0] * x[1] + 3 * x[1] * x[1]) - (x[0] + 2 * x[1]);
}

double Rosenbrock(double *x, int, double **, int *) {
  const double a = x[1] - x[0] * x[0], b = 1 - x[0];
  return 100 * a * a + b * b;
}

int RosenbrockGradient(double *x, int, double *g, double **, int *) {
  const double a = x[1] - x[0] * x[0];
  g[0] = -400 * x[0] * a - 2 * (1 - x[0]);
  g[1] = 200 * a;
  return 0;
}

TEST(GbminwelTest, QuadraticWithNumericalGradient) {
  const std::string restart = RestartName("quadratic");
  Outcome r = Minimise(Quadratic, nullptr, {0.0, 0.0}, 5e-4, 1e-14, 200, restart);
  EXPECT_NEAR(r.x[0], 1.0 / 11, 1e-6);
  EXPECT_NEAR(r.x[1], 7.0 / 11, 1e-6);
  EXPECT_NEAR(r.fh, -15.0 / 22, 1e-12);
  EXPECT_GE(r.itct, 1);
  EXPECT_LE(r.itct, 201);
  EXPECT_GT(r.fcount, 0);
  EXPECT_EQ(Count(r.out, kReport), static_cast<size_t>(r.itct + 1));

  // The restart file: the returned gradient and point, at full precision.
  std::string text = ReadFile(restart);
  ASSERT_EQ(text.compare(0, 36, "--------Numerical gradient---------\n"), 0) << text;
  double g0, g1, x0, x1;
  ASSERT_EQ(sscanf(text.c_str(), "--------Numerical gradient---------\n %lf  %lf \n--------Restarting point---------\n %lf  %lf ",
                   &g0, &g1, &x0, &x1),
            4)
      << text;
  EXPECT_EQ(text.substr(text.size() - 3), " \n\n");
  EXPECT_EQ(x0, r.x[0]);
  EXPECT_EQ(x1, r.x[1]);
  EXPECT_EQ(g0, r.g[0]);
  EXPECT_EQ(g1, r.g[1]);
  // Close to Ax - b at the returned point.
  EXPECT_NEAR(g0, 4 * r.x[0] + r.x[1] - 1, 1e-6);
  EXPECT_NEAR(g1, r.x[0] + 3 * r.x[1] - 2, 1e-6);
  remove(restart.c_str());
}

TEST(GbminwelTest, RosenbrockWithAndWithoutGradient) {
  struct {
    const char *why;
    gbminwel_gradient grad;
    double tol;
  } rows[] = {{"analytic gradient", RosenbrockGradient, 1e-5}, {"numerical gradient", nullptr, 1e-4}};
  for (auto row : rows) {
    Outcome r = Minimise(Rosenbrock, row.grad, {-1.2, 1.0}, 1.0, 1e-14, 1000, RestartName("rosenbrock"));
    EXPECT_NEAR(r.x[0], 1.0, row.tol) << row.why;
    EXPECT_NEAR(r.x[1], 1.0, row.tol) << row.why;
    EXPECT_LT(r.fh, 1e-9) << row.why;
    EXPECT_LT(r.itct, 1000) << row.why << ": stopped by convergence, not by the limit";
    EXPECT_EQ(r.fh, Rosenbrock(r.x.data(), 2, nullptr, nullptr)) << row.why;
  }
  remove(RestartName("rosenbrock").c_str());
}

// A gradient norm below 1e-12 at the start: one iteration, no evaluation by the line
// search, improvement 0, convergence with code 1.
double Offset(double *x, int, double **, int *) { return 1.0 + (x[0] - 0.5) * (x[0] - 0.5) + (x[1] + 0.25) * (x[1] + 0.25); }
int TinyGradient(double *, int, double *g, double **, int *) {
  g[0] = ldexp(1.0, -50);
  g[1] = -ldexp(1.0, -51);
  return 0;
}

TEST(GbminwelTest, ConvergesAtOnceOnAZeroGradient) {
  const std::string restart = RestartName("at_once");
  Outcome r = Minimise(Offset, TinyGradient, {0.5, -0.25}, 5e-4, 1e-6, 10, restart);
  const std::string expected = std::string("Norm of dx          0\n") + kReport +
                               " (1) New value of the obj. func. on iteration 0: 1.000000000\n"
                               " (2) Old value: 1.000000000\n"
                               " (3) Downhill improvement: 0.000000000\n"
                               " (4) <seconds>\n"
                               " (5) <time>\n\n\n"
                               "\nConvergence (improvement < crit 1.0000e-06) with return code 1.\n"
                               "\nCoverged: Zero gradient.\n";
  EXPECT_EQ(MaskClock(r.out), expected);
  EXPECT_EQ(r.itct, 0);
  EXPECT_EQ(r.fcount, -1);
  EXPECT_EQ(r.retcode, 1);
  EXPECT_EQ(r.fh, 1.0);
  EXPECT_EQ(r.x, (std::vector<double>{0.5, -0.25}));
  EXPECT_EQ(r.H, (std::vector<double>{5e-4, 0, 0, 5e-4}));
  EXPECT_EQ(ReadFile(restart),
            "--------Numerical gradient---------\n"
            " 8.8817841970012523e-16  -4.4408920985006262e-16 \n"
            "--------Restarting point---------\n"
            " 5.0000000000000000e-01  -2.5000000000000000e-01 \n\n");
  remove(restart.c_str());
}

double Square(double *x, int, double **, int *) { return x[0] * x[0]; }
int SquareGradient(double *x, int, double *g, double **, int *) {
  g[0] = 2 * x[0];
  return 0;
}

// f = x^2 from 1 with the exact inverse Hessian 0.5: iteration 0 steps to 0 (lambda 1,
// decrease 1 against the predicted 2, so neither signal: code 0), BFGS leaves H at 0.5;
// iteration 1 meets a zero gradient. With nit 0 and crit 0 the limit ends the call.
TEST(GbminwelTest, IterationLimitStopsAfterIterationNitPlusOne) {
  Outcome r = Minimise(Square, SquareGradient, {1.0}, 0.5, 0.0, 0, RestartName("limit"));
  const std::string expected = std::string("Predicted improvement:        1.000000000, Norm of gradient:        2.000000000\n"
                                           "lambda =          1; f =        0.0000000e+00\n"
                                           "Norm of dx          1\n") +
                               kReport +
                               " (1) New value of the obj. func. on iteration 0: 0.000000000\n"
                               " (2) Old value: 1.000000000\n"
                               " (3) Downhill improvement: 1.000000000\n"
                               " (4) <seconds>\n (5) <time>\n\n\n"
                               "Norm of dx          0\n" +
                               kReport +
                               " (1) New value of the obj. func. on iteration 1: 0.000000000\n"
                               " (2) Old value: 0.000000000\n"
                               " (3) Downhill improvement: 0.000000000\n"
                               " (4) <seconds>\n (5) <time>\n\n\n"
                               "\nWarning: termination as the maximum number of iterations is reached.\n"
                               "\nCoverged: Zero gradient.\n";
  EXPECT_EQ(MaskClock(r.out), expected);
  EXPECT_EQ(r.itct, 1);
  EXPECT_EQ(r.fcount, 0);
  EXPECT_EQ(r.retcode, 1);
  EXPECT_EQ(r.x[0], 0.0);
  EXPECT_EQ(r.H[0], 0.5);
  remove(RestartName("limit").c_str());
}

// With crit 0 only the limit ends the call: nit + 2 reports.
TEST(GbminwelTest, ZeroCritRunsToTheLimit) {
  for (int nit : {0, 3}) {
    Outcome r = Minimise(Quadratic, nullptr, {0.0, 0.0}, 5e-4, 0.0, nit, RestartName("crit0"));
    EXPECT_EQ(r.itct, nit + 1);
    EXPECT_EQ(Count(r.out, kReport), static_cast<size_t>(nit + 2));
    EXPECT_EQ(Count(r.out, "\nWarning: termination as the maximum number of iterations is reached.\n"), 1u);
    EXPECT_EQ(Count(r.out, "Convergence (improvement"), 0u);
  }
  remove(RestartName("crit0").c_str());
}

double Unusable(double *, int, double **, int *) { return 1e301; }
double LeastUnusable(double *, int, double **, int *) { return 1e300; }
double NotANumber(double *, int, double **, int *) { return std::numeric_limits<double>::quiet_NaN(); }
// The placeholder of an infinite log posterior, as an objective to minimise.
double InfinitePosterior(double *, int, double **, int *) { return -DBL_MAX; }
double MinusInfinity(double *, int, double **, int *) { return -HUGE_VAL; }

TEST(GbminwelTest, BadInitialValueLeavesEverythingUntouched) {
  for (gbminwel_objective f : {Unusable, LeastUnusable, NotANumber, InfinitePosterior, MinusInfinity}) {
    Outcome r = Minimise(f, nullptr, {0.3, 0.7}, 2.0, 1e-6, 10, RestartName("bad_initial"));
    EXPECT_EQ(r.out, "Bad initial parameter. Minimization is terminated without any returned value!\n");
    EXPECT_EQ(r.itct, -1);
    EXPECT_EQ(r.fcount, -1);
    EXPECT_EQ(r.retcode, -7);
    EXPECT_EQ(r.fh, -7.0);
    EXPECT_EQ(r.x, (std::vector<double>{0.3, 0.7}));
    EXPECT_EQ(r.H, (std::vector<double>{2, 0, 0, 2}));
    EXPECT_EQ(r.g, (std::vector<double>{-7, -7}));
  }
}

// The objective's two opaque arguments reach it unchanged.
double WithArgs(double *x, int n, double **args, int *dims) {
  EXPECT_EQ(n, 1);
  EXPECT_EQ(dims[0], 42);
  return (x[0] - args[0][0]) * (x[0] - args[0][0]);
}

TEST(GbminwelTest, PassesArgsAndDims) {
  double centre = 3.0, *args[] = {&centre};
  int dims[] = {42};
  Outcome r = Minimise(WithArgs, nullptr, {0.0}, 0.5, 1e-14, 50, RestartName("args"), args, dims);
  EXPECT_NEAR(r.x[0], 3.0, 1e-6);
  remove(RestartName("args").c_str());
}

// At the minimum of (x0-1)^2 + (x1-1)^2 with a false constant gradient, no step improves
// in either direction: every iteration is a bad case (code 6), and the third resets H to
// H[0] on entry times the identity even though it is the last iteration.
double Bowl(double *x, int, double **, int *) { return (x[0] - 1) * (x[0] - 1) + (x[1] - 1) * (x[1] - 1); }
int FalseGradient(double *, int, double *g, double **, int *) {
  g[0] = g[1] = 1.0;
  return 0;
}

TEST(GbminwelTest, ThirdBadIterationResetsTheHessian) {
  Outcome r;
  r.x = {1.0, 1.0};
  r.H = {2.0, 0.5, 0.5, 1.0};
  r.g = {0, 0};
  gbminwel_SetPrintFile(RestartName("reset").c_str());
  testing::internal::CaptureStdout();
  gbminwel(Bowl, r.x.data(), 2, r.H.data(), r.g.data(), FalseGradient, &r.fh, 0.0, &r.itct, 1, &r.fcount, &r.retcode,
           nullptr, nullptr);
  r.out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r.itct, 2);
  EXPECT_EQ(r.retcode, 6);
  EXPECT_EQ(Count(r.out, "\nWarning: Smallest step still improving too slow, reversed gradient.\n"), 3u);
  const std::string reset = "Hessian is reset to the initial value because the maximum number of bad cases, 3, is reached!\n";
  ASSERT_EQ(Count(r.out, reset), 1u);
  EXPECT_GT(r.out.find(reset), r.out.rfind(kReport));
  EXPECT_EQ(r.H, (std::vector<double>{2, 0, 0, 2}));
  EXPECT_EQ(r.x, (std::vector<double>{1, 1}));
  remove(RestartName("reset").c_str());
}

// A gradient with a component that is not a number is a bad gradient, never a zero one.
double NanAwayFromStart(double *x, int, double **, int *) {
  return x[0] == 0.25 ? 1.0 : std::numeric_limits<double>::quiet_NaN();
}
int NanGradient(double *, int, double *g, double **, int *) {
  g[0] = std::numeric_limits<double>::quiet_NaN();
  return 0;
}

TEST(GbminwelTest, NonFiniteGradientIsBadNotZero) {
  struct {
    const char *why;
    gbminwel_gradient grad;
  } rows[] = {{"numerical", nullptr}, {"gradient routine", NanGradient}};
  for (auto row : rows) {
    Outcome r = Minimise(NanAwayFromStart, row.grad, {0.25}, 1.0, 1e-6, 3, RestartName("nan"));
    EXPECT_EQ(Count(r.out, "Coverged: Zero gradient"), 0u) << row.why;
    EXPECT_NE(r.retcode, 1) << row.why;
    EXPECT_EQ(r.x[0], 0.25) << row.why;
    EXPECT_EQ(r.fh, 1.0) << row.why;
    EXPECT_EQ(r.g[0], 0.0) << row.why;
    if (!row.grad) {
      EXPECT_GT(Count(r.out, "Bad gradient.\n"), 0u);
    }
  }
  remove(RestartName("nan").c_str());
}

// A gradient that is bad everywhere but at the start sends the first iteration through
// the perturbed search and the traverse; the lowest of the three results is chosen with
// its gradient computed once and flagged bad, so H is not updated.
int g_evaluations = 0;
std::vector<double> g_values, g_xs;
double CountedSquare(double *x, int, double **, int *) {
  g_evaluations++;
  g_xs.push_back(x[0]);
  g_values.push_back(x[0] * x[0]);
  return x[0] * x[0];
}
int GoodOnlyAtOne(double *x, int, double *g, double **, int *) {
  g[0] = 2 * x[0];
  return x[0] != 1.0;
}

TEST(GbminwelTest, CliffSearchesAndTraverse) {
  g_evaluations = 0;
  g_values.clear();
  g_xs.clear();
  Outcome r = Minimise(CountedSquare, GoodOnlyAtOne, {1.0}, 0.25, 10.0, 5, RestartName("cliff"));
  remove(RestartName("cliff").c_str());
  const size_t cliff = r.out.find("Cliff.  Perturbing search direction.\n");
  const size_t again = r.out.find("Cliff again.  Try traversing.\n");
  ASSERT_NE(cliff, std::string::npos);
  ASSERT_NE(again, std::string::npos);
  EXPECT_LT(cliff, again);
  EXPECT_LT(again, r.out.find(kReport));
  EXPECT_EQ(Count(r.out, "Predicted improvement:"), 3u) << "three line searches";
  EXPECT_EQ(r.itct, 0) << "the improvement is below crit 10";
  EXPECT_EQ(r.fcount, g_evaluations - 2) << "the evaluation at the start is not counted";
  const double lowest = *std::min_element(g_values.begin() + 1, g_values.end());
  EXPECT_EQ(r.fh, lowest);
  EXPECT_EQ(r.x[0] * r.x[0], lowest);
  EXPECT_EQ(r.g[0], 2 * r.x[0]);
  EXPECT_EQ(r.H[0], 0.25) << "no BFGS update after a bad gradient";

  // Traced by hand from x = 1, g = 2, H = 0.25: the ordinary search tries 1 - 0.5 and
  // 1 - 0.5*3^0.6 (ends at the second); the perturbed one steps along -1.5*H*g, trying
  // 0.25, 1 - 0.75*3^0.6 and 1 - 0.75*3^0.24 (ends at the third); the traverse starts at
  // x - gcliff, where in one dimension gcliff = (f2 - f1)/(x2 - x1) = x1 + x2 for x^2.
  ASSERT_GE(g_xs.size(), 7u);
  const double x1 = 1 - 0.5 * pow(3.0, 0.6), x2 = 1 - 0.75 * pow(3.0, 0.24);
  EXPECT_EQ(g_xs[1], 0.5);
  EXPECT_NEAR(g_xs[2], x1, 1e-15);
  EXPECT_EQ(g_xs[3], 0.25);
  EXPECT_NEAR(g_xs[5], x2, 1e-15);
  EXPECT_NEAR(g_xs[6], 1 - (x1 + x2), 1e-12);
}

// No variables: the gradient is empty, so zero, and the call converges at once.
double Constant(double *, int, double **, int *) { return 2.0; }

TEST(GbminwelTest, NoVariables) {
  Outcome r = Minimise(Constant, nullptr, {}, 0.0, 1e-6, 10, RestartName("empty"));
  remove(RestartName("empty").c_str());
  EXPECT_EQ(r.itct, 0);
  EXPECT_EQ(r.retcode, 1);
  EXPECT_EQ(r.fh, 2.0);
}

//------------------------------------------------------------------ numerical gradient

std::vector<double> g_calls;  // first coordinate of every evaluation point
double g_stretch_value = 1e300;
double Recorder(double *x, int, double **, int *) {
  g_calls.push_back(x[0]);
  return x[0] > 1.0 && x[0] < 1.5 ? g_stretch_value : 3.0 * x[0];
}

TEST(GbminwelTest, NumericalGradientSteps) {
  enum Side { kCentral, kBackward, kForward };  // one-sided next to an unusable x + h or x - h
  struct {
    double x;
    double step;  // the step as given, before rounding
    Side side;
  } rows[] = {
      {0.3, 1e-4, kCentral},     // |x| below 1: the base step
      {1.0, 1e-4, kBackward},    // |x| = 1 still the base step; x + h is unusable
      {-2.0, -2e-4, kCentral},   // relative step takes the sign of x
      {1e6, 100.0, kCentral},
      {1.50001, 1.50001e-4, kForward},  // x - h lands in the unusable stretch
  };
  // The unusable stretch holds the least unusable value or the placeholder of an infinite
  // log posterior: both are walls.
  for (double stretch : {1e300, -DBL_MAX}) {
    g_stretch_value = stretch;
    for (auto row : rows) {
      g_calls.clear();
      double x[] = {row.x}, g[] = {0};
      testing::internal::CaptureStdout();
      int bad = numgrad(g, x, 1, Recorder, nullptr, nullptr);
      std::string out = testing::internal::GetCapturedStdout();
      EXPECT_EQ(out, "");
      EXPECT_EQ(bad, 0);
      EXPECT_EQ(x[0], row.x) << "restored";
      volatile double up = row.x + row.step;
      const double taken = up - row.x;
      ASSERT_EQ(g_calls.size(), row.side != kCentral ? 3u : 2u) << row.x;
      EXPECT_EQ(g_calls[0], row.x + taken);
      EXPECT_EQ(g_calls[1], row.x - taken);
      if (row.side == kBackward) {
        EXPECT_EQ(g_calls[2], row.x);
        EXPECT_EQ(g[0], (3.0 * row.x - 3.0 * (row.x - taken)) / taken);
      } else if (row.side == kForward) {
        EXPECT_EQ(g_calls[2], row.x);
        EXPECT_EQ(g[0], (3.0 * (row.x + taken) - 3.0 * row.x) / taken);
      } else {
        EXPECT_EQ(g[0], (3.0 * (row.x + taken) - 3.0 * (row.x - taken)) / (2 * taken));
      }
    }
  }
  g_stretch_value = 1e300;
  EXPECT_EQ(GRADSTPS_GBMINWEL, 1e-4);
}

double Steep(double *x, int, double **, int *) { return 1e20 * x[1] + x[0]; }

TEST(GbminwelTest, NumericalGradientRefusesHugeComponents) {
  double x[] = {0.5, 0.0}, g[] = {9, 9};
  testing::internal::CaptureStdout();
  int bad = numgrad(g, x, 2, Steep, nullptr, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Bad gradient.\n");
  EXPECT_EQ(bad, 1);
  EXPECT_NEAR(g[0], 1.0, 1e-9);
  EXPECT_EQ(g[1], 0.0);
  EXPECT_EQ(numgrad(g, x, 0, Steep, nullptr, nullptr), 0);
}

//------------------------------------------------------------------ line search

struct Search {
  double fhat;
  std::vector<double> xhat;
  int fcount, retcode;
  std::string out;
};

Search LineSearch(gbminwel_objective f, std::vector<double> x0, std::vector<double> g, int badg, std::vector<double> H) {
  Search s;
  s.xhat.assign(x0.size(), -7);
  testing::internal::CaptureStdout();
  gbminit(&s.fhat, s.xhat.data(), &s.fcount, &s.retcode, x0.data(), f(x0.data(), 1, nullptr, nullptr), g.data(), badg,
          H.data(), static_cast<int>(x0.size()), f, nullptr, nullptr);
  s.out = testing::internal::GetCapturedStdout();
  return s;
}

double Linear(double *x, int, double **, int *) { return -x[0]; }
std::vector<double> g_trials;  // every point the objective is asked about
double PlateauThenWall(double *x, int, double **, int *) {
  g_trials.push_back(x[0]);
  return x[0] >= 3.5 ? 1e300 : x[0] >= 1.5 ? -5.0 : x[0] >= 0.5 ? -10.0 : -x[0];
}
double HalfDecreaseBeforeWall(double *x, int, double **, int *) {
  g_trials.push_back(x[0]);
  return x[0] >= 1.5 ? 1e300 : x[0] >= 1.35 ? -0.5 * x[0] : -x[0];
}
double g_wall = 0, g_beyond_wall = 1e300;
double UpToWall(double *x, int, double **, int *) { return x[0] < g_wall ? -x[0] : g_beyond_wall; }
double ConcaveSlow(double *x, int, double **, int *) { return -0.1 * x[0] * x[0]; }
double ShiftedSquare(double *x, int, double **, int *) {
  g_trials.push_back(x[0]);
  return (x[0] - 1) * (x[0] - 1);
}

TEST(GbminwelTest, LineSearchReturnCodes) {
  // Zero gradient: no evaluation.
  Search s = LineSearch(Square, {2.0}, {1e-13}, 0, {1.0});
  EXPECT_EQ(s.retcode, 1);
  EXPECT_EQ(s.fcount, 0);
  EXPECT_EQ(s.xhat[0], 2.0);
  EXPECT_EQ(s.out, "Norm of dx          0\n");
  // ... unless the gradient is bad: then the search runs.
  s = LineSearch(Square, {2.0}, {0.0}, 1, {1.0});
  EXPECT_EQ(s.retcode, 0);
  EXPECT_EQ(s.fcount, 1);

  // Exact Newton step on x^2: code 0 at lambda 1.
  s = LineSearch(Square, {1.0}, {2.0}, 0, {0.5});
  EXPECT_EQ(s.retcode, 0);
  EXPECT_EQ(s.fcount, 1);
  EXPECT_EQ(s.fhat, 0.0);
  EXPECT_EQ(s.xhat[0], 0.0);

  // Unbounded descent: the step grows by 3^0.6 from 1 until it passes 1e20.
  s = LineSearch(Linear, {0.0}, {-1.0}, 0, {1.0});
  EXPECT_EQ(s.retcode, 5);
  double lambda = 1, factor = pow(3.0, 0.6);
  int evaluations = 0;
  for (; fabs(lambda) <= 1e20; lambda *= factor) evaluations++;
  EXPECT_EQ(s.fcount, evaluations);
  EXPECT_EQ(s.fhat, -lambda / factor);

  // Improvement always too small against the prediction: shrinks below 1e-9 with a lower
  // value found, code 3; 1/3^k < 1e-9 first at k = 19.
  s = LineSearch(ConcaveSlow, {0.0}, {-1.0}, 0, {1.0});
  EXPECT_EQ(s.retcode, 3);
  EXPECT_EQ(s.fcount, 19);
  EXPECT_EQ(s.fhat, -0.1);
  EXPECT_EQ(s.xhat[0], 1.0);

  // At a minimum with a false gradient: no step improves in either direction, code 6.
  // The step shrinks by 3 from 1 (19 trials) until 3^-19 < 1e-9, reverses to -3^-19 * 3^6
  // = -3^-13 and shrinks again until 3^-19 (6 more trials).
  g_trials.clear();
  s = LineSearch(ShiftedSquare, {1.0}, {1.0}, 0, {1.0});
  EXPECT_EQ(s.retcode, 6);
  EXPECT_EQ(s.fcount, 25);
  EXPECT_EQ(s.fhat, 0.0);
  EXPECT_EQ(s.xhat[0], 1.0);
  ASSERT_EQ(g_trials.size(), 26u);
  EXPECT_NEAR(g_trials[20] - 1, pow(3.0, -13), 1e-15) << "the first reversed step";
  EXPECT_NE(s.out.find("lambda = "), std::string::npos);

  // Descent toward a wall (f = -x up to it, unusable beyond): the step grows past the wall
  // and shrinks back; every change of direction (and every further shrink) takes the factor
  // to its 0.6th power, and the tenth brings it within 0.01 of 1 (3^(0.6^10) = 1.0067).
  // Traced by hand from the rules: the wall at 1.5 ends shrinking after 10 evaluations
  // (code 2), at 2 growing after 11 (code 4), at 6 growing after 14 but with the step
  // beyond 4 in size (code 7); the best point is the last trial below the wall.
  struct {
    double wall;
    int retcode, fcount;
    double best_low, best_high;
  } walls[] = {{1.5, 2, 10, 1.4993, 1.4995}, {2.0, 4, 11, 1.9986, 1.9987}, {6.0, 7, 14, 5.999, 5.9991}};
  // Beyond the wall any unusable value, of either sign, is the same wall: a placeholder for
  // an infinite posterior (-DBL_MAX as an objective) is never the best point.
  for (double beyond : {1e300, -1e300, -DBL_MAX, -HUGE_VAL, std::nan("")})
    for (auto w : walls) {
      g_wall = w.wall;
      g_beyond_wall = beyond;
      s = LineSearch(UpToWall, {0.0}, {-1.0}, 0, {1.0});
      EXPECT_EQ(s.retcode, w.retcode) << w.wall << " " << beyond;
      EXPECT_EQ(s.fcount, w.fcount) << w.wall << " " << beyond;
      EXPECT_EQ(s.fhat, -s.xhat[0]) << w.wall << " " << beyond;
      EXPECT_GT(s.xhat[0], w.best_low) << w.wall << " " << beyond;
      EXPECT_LT(s.xhat[0], w.best_high) << w.wall << " " << beyond;
    }
  g_beyond_wall = 1e300;

  // Growth that stops improving (-10 at lambda 1, -5 beyond) and then meets a wall at
  // 3.5: on turning, the factor 3^0.6 is taken to its 0.6th power at least once, so the
  // fourth trial is 3^1.2 / 3^0.36 = 3^0.84, not 3^1.2 / 3^0.6.
  g_trials.clear();
  s = LineSearch(PlateauThenWall, {0.0}, {-1.0}, 0, {1.0});
  ASSERT_GE(g_trials.size(), 5u);
  EXPECT_NEAR(g_trials[4], pow(3.0, 0.84), 1e-12);
  EXPECT_EQ(s.fhat, -10.0);
  EXPECT_EQ(s.xhat[0], 1.0);

  // A normal end after the factor fell below 1.2 is code 7: trials 1, 3^0.6 (wall at 1.5),
  // 3^0.24, 3^0.456 (wall), then 3^0.3264 = 1.4312 where f = -x/2 gives half the predicted
  // decrease, neither signal, with the factor at 3^0.1296 = 1.153.
  g_trials.clear();
  s = LineSearch(HalfDecreaseBeforeWall, {0.0}, {-1.0}, 0, {1.0});
  EXPECT_EQ(s.retcode, 7);
  EXPECT_EQ(s.fcount, 5);
  ASSERT_EQ(g_trials.size(), 6u);
  EXPECT_NEAR(g_trials[5], pow(3.0, 0.3264), 1e-12);
  EXPECT_NEAR(s.xhat[0], pow(3.0, 0.24), 1e-12);

  // A near-singular H: the step is scaled to norm 1000, the reported norm is the first.
  s = LineSearch(Square, {0.0}, {1.0}, 1, {1e13});
  EXPECT_EQ(s.out.rfind("Near-singular H problem.\n", 0), 0u);
  EXPECT_NE(s.out.find("Norm of dx      1e+13\n"), std::string::npos);
}

// A direction almost at right angles to the gradient: g = (2, 0) and -H g = (-0.004, -2),
// cos = 0.002 / sqrt(1.000004) below 0.01. With s = sqrt(1.000004), |g| = 2, |dx| = 2s and
// g'dx = -0.008, the correction subtracts ((-0.004 + 0.02s) / 2) g, moving the first
// component of the step to -0.02s; the prediction -g'dx / 2 becomes 0.02s.
std::vector<std::vector<double>> g_points;
double TiltedPlane(double *x, int n, double **, int *) {
  g_points.emplace_back(x, x + n);
  return x[0];
}

TEST(GbminwelTest, LineSearchCorrectsALowAngle) {
  g_points.clear();
  const std::vector<double> x0 = {0.0, 0.0}, g = {2.0, 0.0}, H = {0.002, 1.0, 1.0, 5.0};
  double fhat, xhat[2];
  int fcount, retcode;
  testing::internal::CaptureStdout();
  gbminit(&fhat, xhat, &fcount, &retcode, x0.data(), 0.0, g.data(), 0, H.data(), 2, TiltedPlane, nullptr, nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  const double s = sqrt(1.000004), dx0 = -0.02 * s;
  EXPECT_EQ(out.rfind("Correct for low angle: 0.002\n"
                      "Predicted improvement:        0.020000040, Norm of gradient:        2.000000000\n",
                      0),
            0u)
      << out;
  ASSERT_FALSE(g_points.empty());
  EXPECT_NEAR(g_points[0][0], dx0, 1e-17);
  EXPECT_EQ(g_points[0][1], -2.0);
  char last[64];
  snprintf(last, sizeof last, "Norm of dx %10.5g\n", sqrt(dx0 * dx0 + 4.0));
  EXPECT_EQ(out.substr(out.size() - strlen(last)), last);
}

//------------------------------------------------------------------ BFGS update

TEST(GbminwelTest, BfgsUpdateMatchesTheClosedForm) {
  const int n = 3;
  std::vector<double> H = {2.0, 0.3, -0.1, 0.3, 1.5, 0.2, -0.1, 0.2, 1.0};
  const std::vector<double> dg = {0.7, -0.2, 0.4}, dx = {0.5, 0.1, -0.3};
  // H+ = (I - r dx dg') H (I - r dg dx') + r dx dx', r = 1/(dg'dx), by plain loops.
  double r = 0;
  for (int i = 0; i < n; i++) r += dg[i] * dx[i];
  r = 1 / r;
  std::vector<double> L(n * n), Ht(n * n), expected(n * n);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) L[i * n + j] = (i == j) - r * dx[i] * dg[j];
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      double s = 0;
      for (int k = 0; k < n; k++) s += L[i * n + k] * H[k * n + j];
      Ht[i * n + j] = s;
    }
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      double s = 0;
      for (int k = 0; k < n; k++) s += Ht[i * n + k] * L[j * n + k];
      expected[i * n + j] = s + r * dx[i] * dx[j];
    }
  testing::internal::CaptureStdout();
  bfgsi(H.data(), dg.data(), dx.data(), n, n * n);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  for (int k = 0; k < n * n; k++) EXPECT_NEAR(H[k], expected[k], 1e-13) << k;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) EXPECT_NEAR(H[i * n + j], H[j * n + i], 1e-15);
  // The secant condition H+ dg = dx.
  for (int i = 0; i < n; i++) {
    double s = 0;
    for (int j = 0; j < n; j++) s += H[i * n + j] * dg[j];
    EXPECT_NEAR(s, dx[i], 1e-13);
  }
}

TEST(GbminwelTest, BfgsUpdateWithoutCurvatureResetsToTheEntryScale) {
  // A call of the minimiser takes the reset scale from H[0] on entry.
  Outcome r = Minimise(Offset, TinyGradient, {0.5, -0.25}, 0.25, 1e-6, 10, RestartName("scale"));
  remove(RestartName("scale").c_str());
  std::vector<double> H = {3, 1, 1, 3};
  const double dg[] = {0.6, 0.8}, dx[] = {-0.8, 0.6};  // orthogonal: dg'dx = 0
  testing::internal::CaptureStdout();
  bfgsi(H.data(), dg, dx, 2, 4);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "BFGS update failed.\n"
            "|dg| = 1.000000  |dx| = 1.000000\n"
            "dg'*dx = 0.000000\n"
            "|H*dg| = 3.969887\n");  // H dg = (2.6, 3.0) with the matrix before the reset
  EXPECT_EQ(H, (std::vector<double>{0.25, 0, 0, 0.25}));

  // The reset comes when 1/(dg'dx) reaches 1e12 in size: dg'dx = 2e-12 still updates,
  // 5e-13 resets (from the scale of the last call, 0.25).
  struct {
    double dx0;
    bool reset;
  } rows[] = {{2e-6, false}, {-2e-6, false}, {5e-7, true}, {-5e-7, true}};
  for (auto row : rows) {
    std::vector<double> H1 = {1, 0, 0, 1};
    const double dg1[] = {1e-6, 0}, dx1[] = {row.dx0, 0};
    testing::internal::CaptureStdout();
    bfgsi(H1.data(), dg1, dx1, 2, 4);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("BFGS update failed.\n", 0) == 0, row.reset) << row.dx0;
    if (row.reset) {
      EXPECT_EQ(H1, (std::vector<double>{0.25, 0, 0, 0.25})) << row.dx0;
    } else {
      // One dimension of the update: H+ = dx/dg, the secant condition.
      EXPECT_NEAR(H1[0], row.dx0 / 1e-6, 1e-9) << row.dx0;
      EXPECT_EQ(H1[3], 1.0) << row.dx0;
    }
  }
}

//------------------------------------------------------------------ restart file name

// The restart file that the file system refuses is reported by the open that fails, on both
// output streams; with its input not a terminal the run ends at once.
TEST(GbminwelTest, RestartFileFailures) {
  const std::string refused_component = ::testing::TempDir() + std::string(256, 'c');  // past NAME_MAX
  for (const std::string &name : {std::string("/nonexistent_dir_msv/restart.prn"), refused_component}) {
    ChildResult res = RunInChild([&] {
      if (__lsan_disable) __lsan_disable();  // the stop ends the process with its work arrays
      double x[] = {0.5, -0.25}, H[] = {1, 0, 0, 1}, g[2], fh;
      int itct, fcount, rc;
      gbminwel_SetPrintFile(name.c_str());
      gbminwel(Offset, x, 2, H, g, TinyGradient, &fh, 1e-6, &itct, 10, &fcount, &rc, nullptr, nullptr);
    });
    const std::string message = "\n\nUnable to create the starting point data file " + name + " in gbminwel!\n";
    EXPECT_TRUE(res.exited) << name;
    EXPECT_EQ(res.status, 1) << name;
    const std::string tail = res.out.size() >= message.size() ? res.out.substr(res.out.size() - message.size()) : res.out;
    EXPECT_EQ(tail, message);
    EXPECT_EQ(res.err, message);
  }
}

TEST(GbminwelTest, RestartFileNames) {
  // Names of any length are used unchanged: past the 191 characters of a fixed buffer, a
  // component of 250 bytes, a path of several such components. Null names the default file.
  const std::string dir = ::testing::TempDir();
  const std::string component(250, 'd');
  const std::string deep = dir + "gbminwel_deep/" + component + "/" + component + "/" + component;
  std::filesystem::create_directories(deep);
  for (const std::string &name : {dir + std::string(191 - dir.size(), 'b'), dir + std::string(192 - dir.size(), 'b'),
                                  dir + component, deep + "/" + component}) {
    Outcome r = Minimise(Offset, TinyGradient, {0.5, -0.25}, 1.0, 1e-6, 10, name);
    EXPECT_NE(ReadFile(name).find("--------Restarting point---------\n"), std::string::npos) << name.size();
    remove(name.c_str());
  }
  std::filesystem::remove_all(dir + "gbminwel_deep");

  const std::string fallback = dir + "outdata5gbminwel.prn";
  remove(fallback.c_str());
  ChildResult res = RunInChild([&] {
    if (chdir(dir.c_str()) != 0) _exit(2);
    double x[] = {0.5, -0.25}, H[] = {1, 0, 0, 1}, g[2], fh;
    int itct, fcount, rc;
    gbminwel_SetPrintFile(nullptr);
    gbminwel(Offset, x, 2, H, g, TinyGradient, &fh, 1e-6, &itct, 10, &fcount, &rc, nullptr, nullptr);
  });
  EXPECT_EQ(res.status, 0);
  EXPECT_EQ(ReadFile(fallback).rfind("--------Numerical gradient---------\n", 0), 0u);
  remove(fallback.c_str());
}

}  // namespace

