// The conjugate-gradient minimiser on an SPD quadratic and on Rosenbrock's function with
// analytic gradients, its direction warnings, its restart file and its fatal stops. Runs
// happen in a child process, since frprmn reports on standard output and ends the program
// on its limits.
#include "numerical/congradmin.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/toolkit_containers.h"

namespace {

// f = 1/2 x'Ax - b'x with A SPD (tridiagonal 4x4); minimum at A^{-1} b.
const double kA[4][4] = {{4, 1, 0, 0}, {1, 3, -1, 0}, {0, -1, 5, 2}, {0, 0, 2, 6}};
const double kB[4] = {1, -2, 3, 0.5};

double Quadratic(double x[], int n) {
  double f = 0.0;
  for (int i = 0; i < n; ++i) {
    double ax = 0.0;
    for (int j = 0; j < n; ++j) ax += kA[i][j] * x[j];
    f += 0.5 * x[i] * ax - kB[i] * x[i];
  }
  return f;
}
void QuadraticGradient(double g[], double x[], int n, congradmin_objective, double *, double) {
  for (int i = 0; i < n; ++i) {
    g[i] = -kB[i];
    for (int j = 0; j < n; ++j) g[i] += kA[i][j] * x[j];
  }
}
void WrongSignQuadraticGradient(double g[], double x[], int n, congradmin_objective f, double *h, double v) {
  QuadraticGradient(g, x, n, f, h, v);
  for (int i = 0; i < n; ++i) g[i] = -g[i];
}

double Rosenbrock(double x[], int) {
  const double a = 1 - x[0], b = x[1] - x[0] * x[0];
  return a * a + 100 * b * b;
}
void RosenbrockGradient(double g[], double x[], int, congradmin_objective, double *, double) {
  const double b = x[1] - x[0] * x[0];
  g[0] = -2 * (1 - x[0]) - 400 * x[0] * b;
  g[1] = 200 * b;
}

std::string TempPath(const std::string &stem) {
  return std::string(::testing::TempDir()) + stem + std::to_string(::getpid()) + ".prn";
}
std::string ReadFile(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
size_t Count(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

struct CgRun {
  ChildResult child;
  std::vector<double> p;  // the point frprmn returned, read back from the child's last line
  int iter = -1;
};

// Runs frprmn from p0 in a child and reads back its result.
CgRun Minimise(const std::vector<double> &p0, congradmin_objective f, congradmin_gradient g,
             const std::string &restart, double *ftol = nullptr, int *itmax = nullptr, int *itmax_brent = nullptr) {
  CgRun run;
  run.child = RunToolkitChild([&] {
    std::vector<double> p = p0;
    int iter = -1;
    double fret = 0.0;
    congradmin_SetPrintFile(restart.c_str());
    frprmn(p.data(), (int)p.size(), &iter, &fret, f, g, ftol, itmax, nullptr, itmax_brent, nullptr);
    std::printf("\nRESULT %d", iter);
    for (double v : p) std::printf(" %a", v);
    std::printf("\n");
  });
  const size_t at = run.child.out.rfind("\nRESULT ");
  if (at != std::string::npos) {
    std::istringstream in(run.child.out.substr(at + 8));
    in >> run.iter;
    std::string token;
    while (in >> token) run.p.push_back(std::strtod(token.c_str(), nullptr));
  }
  return run;
}

TEST(Congradmin, SpdQuadraticWithDefaultsReachesTheSolutionOfAxEqualsB) {
  const std::string restart = TempPath("cg_quadratic");
  const CgRun run = Minimise({0, 0, 0, 0}, Quadratic, QuadraticGradient, restart);
  ASSERT_EQ(0, run.child.status) << run.child.out;
  ASSERT_EQ(4u, run.p.size());
  const Dense a = Rows(4, 4, {4, 1, 0, 0, 1, 3, -1, 0, 0, -1, 5, 2, 0, 0, 2, 6});
  const Dense ax = NaiveProduct(a, Column(run.p));
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(kB[i], ax(i, 0), 1e-3) << "residual of A x = b";
  EXPECT_EQ(0u, Count(run.child.out, "Warning")) << "a correct gradient gives descent directions";
  EXPECT_EQ(1u, Count(run.child.out, "Normal convergence by the criterion of the objective function evaluation"));
  EXPECT_NE(std::string::npos, run.child.out.find("maximum number): " + std::to_string(run.iter) + " (200)"))
      << "the default limit of 200";
  // The converging iteration prints lines (1) to (3) but not (4) and (5).
  const std::string last = run.child.out.substr(run.child.out.rfind("Intermediate results"));
  EXPECT_NE(std::string::npos, last.find(" (3) Norm-2 of dx: "));
  EXPECT_EQ(std::string::npos, last.find(" (4) Seconds"));
  EXPECT_EQ((size_t)run.iter, Count(run.child.out, " (5) Current time of day: "));
  // The restart file of the last iteration ends with the point returned.
  const std::string text = ReadFile(restart);
  EXPECT_EQ(0u, text.find("--------Line search direction---------\n"));
  EXPECT_NE(std::string::npos, text.find("\n--------Numerical graident---------\n"));
  std::string point = "--------Restarting point---------\n";
  char buf[64];
  for (double v : run.p) point += (std::snprintf(buf, sizeof buf, " %0.16e ", v), buf);
  EXPECT_EQ(text.size() - point.size() - 2, text.rfind(point)) << text;
  EXPECT_EQ("\n\n", text.substr(text.size() - 2));
  std::remove(restart.c_str());
}

TEST(Congradmin, RosenbrockWithAnalyticGradient) {
  const std::string restart = TempPath("cg_rosenbrock");
  double ftol = 1e-10;
  const CgRun run = Minimise({-1.2, 1.0}, Rosenbrock, RosenbrockGradient, restart, &ftol);
  ASSERT_EQ(0, run.child.status) << run.child.out;
  ASSERT_EQ(2u, run.p.size());
  EXPECT_NEAR(1.0, run.p[0], 1e-4);
  EXPECT_NEAR(1.0, run.p[1], 1e-4);
  EXPECT_GT(run.iter, 5) << "the valley takes many iterations";
  std::remove(restart.c_str());
}

// The direction test compares the search direction with the routine's own gradient, and
// every direction is built from that gradient: a gradient of the wrong sign flips every
// direction, the line minimisations reach the same points, and no warning is printed.
TEST(Congradmin, WrongSignGradientLeadsToTheSameMinimum) {
  const std::string restart = TempPath("cg_wrongsign");
  const CgRun right = Minimise({0, 0, 0, 0}, Quadratic, QuadraticGradient, restart);
  const CgRun wrong = Minimise({0, 0, 0, 0}, Quadratic, WrongSignQuadraticGradient, restart);
  ASSERT_EQ(0, wrong.child.status) << wrong.child.out;
  ASSERT_EQ(4u, wrong.p.size());
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(right.p[i], wrong.p[i], 1e-4);
  EXPECT_EQ(0u, Count(wrong.child.out, "Warning"));
  std::remove(restart.c_str());
}

// A gradient routine that contradicts itself: it returns ((-2)^k, 1) on call k, whatever
// the point. By the recurrences (h_0 = -g_0, h_k = -g_k + gam_k h_(k-1), gam_k the
// Polak-Ribiere ratio) the cosines of h_k with g_k at iterations 1 to 5 are 0.789, -0.999,
// 0.941, -0.988 and 0.969 (worked out from those recurrences alone: the directions do not
// depend on the line searches), so iterations 1, 3 and 5 warn, numbered 1, 2, 3.
int scripted_calls = 0;
void ScriptedGradient(double g[], double[], int, congradmin_objective, double *, double) {
  g[0] = std::pow(-2.0, scripted_calls++);
  g[1] = 1.0;
  if (scripted_calls == 1) g[1] = 0.0;  // g_0 = (1, 0)
}
double ShiftedBowl(double x[], int) { return (x[0] - 3) * (x[0] - 3) + 2 * (x[1] + 1) * (x[1] + 1); }

TEST(Congradmin, SelfContradictingGradientPrintsNumberedWarnings) {
  const std::string restart = TempPath("cg_scripted");
  double ftol = 0.0;  // converge only when the value stops changing
  int itmax = 6;
  const CgRun run = Minimise({0, 0}, ShiftedBowl, ScriptedGradient, restart, &ftol, &itmax);
  const std::string &out = run.child.out;
  EXPECT_EQ(1, run.child.status);
  EXPECT_NE(std::string::npos, out.find(FatalReport("The maximum number of iterations in frprmn() is reached before convergence")));
  const std::string warning =
      "\n----------------\nWarning: wrong numerical direction in the line search for the miminziation (a total of %d "
      "times)!\n----------------\n";
  auto numbered = [&](int k) {
    char buf[256];
    std::snprintf(buf, sizeof buf, warning.c_str(), k);
    return std::string(buf);
  };
  // Each warning stands right before the report of its iteration.
  const int warned_at[] = {1, 3, 5};
  for (int k = 1; k <= 3; ++k) {
    const size_t w = out.find(numbered(k));
    ASSERT_NE(std::string::npos, w) << k << "\n" << out;
    const size_t report = out.find("(maximum number): ", w);
    EXPECT_EQ(0u, out.compare(report + 18, 2, std::to_string(warned_at[k - 1]) + " ")) << k;
  }
  EXPECT_EQ(3u, Count(out, "Warning: wrong numerical direction"));
  std::remove(restart.c_str());
}

void ZeroGradient(double g[], double[], int n, congradmin_objective, double *, double) {
  for (int i = 0; i < n; ++i) g[i] = 0.0;
}

TEST(Congradmin, ZeroGradientGivesNoWarningAndStops) {
  const std::string restart = TempPath("cg_zero");
  const CgRun run = Minimise({1, 2}, Rosenbrock, ZeroGradient, restart);
  EXPECT_EQ(0, run.child.status) << run.child.out;
  EXPECT_EQ(0u, Count(run.child.out, "Warning"));
  EXPECT_EQ(0, run.iter);
  EXPECT_EQ((std::vector<double>{1, 2}), run.p);
  std::remove(restart.c_str());
}

TEST(Congradmin, FatalStopsAndTheRestartFileName) {
  const std::string restart = TempPath("cg_fatal");
  int zero = 0;
  const CgRun no_iterations = Minimise({0, 0, 0, 0}, Quadratic, QuadraticGradient, restart, nullptr, &zero);
  EXPECT_EQ(1, no_iterations.child.status);
  EXPECT_EQ(FatalReport("The maximum number of iterations in frprmn() is reached before convergence"), no_iterations.child.out);
  const CgRun no_line_iterations = Minimise({0, 0, 0, 0}, Quadratic, QuadraticGradient, restart, nullptr, nullptr, &zero);
  EXPECT_EQ(1, no_line_iterations.child.status);
  EXPECT_NE(std::string::npos,
            no_line_iterations.child.out.find(FatalReport("The maximum number of iterations in brent() is reached before convergence")));
  // The restart record is written once the first line search is over, after its report.
  const std::string missing = "/nonexistent-directory/restart.prn";
  const CgRun unwritable = Minimise({0, 0, 0, 0}, Quadratic, QuadraticGradient, missing);
  EXPECT_EQ(1, unwritable.child.status);
  const std::string unable = "\n\nUnable to create the starting point data file " + missing + " in congradmin!\n";
  const std::string &out = unwritable.child.out;
  ASSERT_GE(out.size(), unable.size());
  EXPECT_EQ(unable, out.substr(out.size() - unable.size()));
  EXPECT_EQ(unable, unwritable.child.err);
  EXPECT_EQ(0u, out.find("\n========================================\nIntermediate results"));
  EXPECT_EQ(1u, Count(out, "Intermediate results")) << "the first iteration only";

  // Names of any length are used unchanged, never truncated: past the 191 characters of a
  // fixed buffer, and a path of components of 250 bytes.
  const std::string dir = ::testing::TempDir();
  const std::string component(250, 'n');
  const std::string deep = dir + "congradmin_deep/" + component + "/" + component;
  std::filesystem::create_directories(deep);
  for (const std::string &name : {dir + std::string(192 - dir.size(), 'n'), deep + "/" + component}) {
    const CgRun long_ok = Minimise({0, 0, 0, 0}, Quadratic, QuadraticGradient, name);
    EXPECT_EQ(0, long_ok.child.status) << name.size();
    EXPECT_EQ(0u, ReadFile(name).find("--------Line search direction---------\n")) << name.size();
    std::remove(name.c_str());
  }
  std::filesystem::remove_all(dir + "congradmin_deep");
  // A null name gives the default file, in the working directory of the child.
  const ChildResult defaulted = RunToolkitChild([&] {
    if (::chdir(dir.c_str()) != 0) std::exit(3);
    congradmin_SetPrintFile(nullptr);
    std::vector<double> p = {0, 0, 0, 0};
    int iter;
    double fret;
    frprmn(p.data(), 4, &iter, &fret, Quadratic, QuadraticGradient, nullptr, nullptr, nullptr, nullptr, nullptr);
  });
  EXPECT_EQ(0, defaulted.status);
  EXPECT_EQ(0u, ReadFile(dir + "outdata5congradmin.prn").find("--------Line search direction---------\n"));
  std::remove((dir + "outdata5congradmin.prn").c_str());
  std::remove(restart.c_str());
}

// Rosenbrock's function from (-1.2, 1), stopped by SIGKILL inside a line search: the gradient
// routine counts its calls, and the objective ends the process at its first call after the
// fourth gradient, inside the line search of iteration 3. The restart file then holds the whole
// record of iteration 2, whose point has the value that iteration reported.
int gradient_calls = 0;
void CountedRosenbrockGradient(double g[], double x[], int n, congradmin_objective f, double *h, double v) {
  ++gradient_calls;
  RosenbrockGradient(g, x, n, f, h, v);
}
double RosenbrockKilledInIterationThree(double x[], int n) {
  if (gradient_calls == 4) ::raise(SIGKILL);
  return Rosenbrock(x, n);
}

std::vector<double> SectionNumbers(const std::string &text, const std::string &title) {
  std::vector<double> v;
  const size_t at = text.find(title);
  if (at == std::string::npos) return v;
  std::istringstream in(text.substr(at + title.size(), text.find('\n', at + title.size()) - at - title.size()));
  for (std::string token; in >> token;) v.push_back(std::strtod(token.c_str(), nullptr));
  return v;
}

TEST(Congradmin, KilledInsideALineSearchKeepsTheLastWholeRecord) {
  char dir_name[] = "/tmp/congradmin_test_XXXXXX";
  ASSERT_NE(nullptr, ::mkdtemp(dir_name));
  const std::string dir = dir_name, restart = dir + "/restart.prn";
  const CgRun run = Minimise({-1.2, 1.0}, RosenbrockKilledInIterationThree, CountedRosenbrockGradient, restart);
  EXPECT_FALSE(run.child.exited);
  EXPECT_EQ(SIGKILL, run.child.signal);
  const std::string &out = run.child.out;
  ASSERT_EQ(3u, Count(out, "Intermediate results")) << out;
  const std::string label = "(2) New value of objective function (old value, improvement): ";
  const size_t report = out.rfind(label);
  ASSERT_NE(std::string::npos, report);
  const double reported = std::strtod(out.c_str() + report + label.size(), nullptr);

  const std::string text = ReadFile(restart);
  EXPECT_EQ(0u, text.find("--------Line search direction---------\n")) << text;
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ("\n\n", text.substr(text.size() - 2));
  EXPECT_EQ(2u, SectionNumbers(text, "--------Line search direction---------\n").size());
  EXPECT_EQ(2u, SectionNumbers(text, "--------Numerical graident---------\n").size());
  std::vector<double> point = SectionNumbers(text, "--------Restarting point---------\n");
  ASSERT_EQ(2u, point.size());
  EXPECT_NEAR(reported, Rosenbrock(point.data(), 2), 1e-9) << "the point of iteration 2";
  EXPECT_GT(std::fabs(point[0] + 1.2), 1e-3) << "the point has moved";

  size_t entries = 0;
  for (const auto &e : std::filesystem::directory_iterator(dir)) entries += e.path() != restart;
  EXPECT_EQ(0u, entries) << "no temporary beside the restart file";
  std::filesystem::remove_all(dir);
}

TEST(Congradmin, HelperSums) {
  const double x[] = {1, 2, 3}, y[] = {4, -5, 6};
  EXPECT_EQ(4 - 10 + 18, fjn_innerproduct(x, y, 3));
  EXPECT_EQ(5.0, fjn_norm2(std::vector<double>{4, 6}.data(), std::vector<double>{1, 2}.data(), 2));
}

}  // namespace
