/*
 * Builds complete VAR models from a specification and a seed, and supplies independent reference
 * formulas for densities, inverses and determinants. Model creation draws random dense matrices,
 * turns them into library records, sets the priors, attaches a Markov state variable and finally
 * loads a free-parameter vector. The reference side works on Dense values alone, with one
 * Gauss-Jordan elimination behind the inverse, the determinant and the normal densities. Small
 * file helpers read, write and name scratch files.
 */
#include "var_fixtures.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "arrays/array.h"
#include "matrix/matrix.h"
#include "switch/state_variable.h"

namespace {

const double kLog2Pi = 1.837877066409345;

// Columns of a random matrix made orthonormal (Gram-Schmidt).
Dense Orthonormal(int rows, int cols, unsigned seed) {
  Dense x = RandomDense(rows, cols, seed);
  for (int c = 0; c < cols; c++) {
    // Removes the parts along the finished columns, using the already reduced column each time.
    // cols must not exceed rows, or nothing but rounding error is left to normalise.
    for (int p = 0; p < c; p++) {
      double d = 0.0;
      for (int i = 0; i < rows; i++) d += x(i, c) * x(i, p);
      for (int i = 0; i < rows; i++) x(i, c) -= d * x(i, p);
    }
    double n = 0.0;
    for (int i = 0; i < rows; i++) n += x(i, c) * x(i, c);
    n = std::sqrt(n);
    for (int i = 0; i < rows; i++) x(i, c) /= n;
  }
  return x;
}

// B B' + n I: symmetric positive definite.
Dense RandomSpd(int n, unsigned seed) {
  Dense b = RandomDense(n, n, seed);
  Dense s = NaiveProduct(b, NaiveTranspose(b));
  // B B' alone is only sure to be semidefinite; the shift lifts its eigenvalues to n or above.
  for (int i = 0; i < n; i++) s(i, i) += n;
  return s;
}

TMatrix *CreateMatrixArray(const std::vector<Dense> &m, const std::vector<int> &given) {
  TMatrix *a = static_cast<TMatrix *>(kb_CreateArray(&kb_MatrixSpecs, static_cast<int>(m.size())));
  // A matrix that is not given keeps its place as a null entry, so index j still means equation j.
  for (size_t j = 0; j < m.size(); j++) a[j] = given[j] ? CreateMatrixFromDense(m[j]) : nullptr;
  return a;
}

}  // namespace

VarSpec TwoStateSpec(int flag) {
  VarSpec spec;
  spec.flag = flag;
  spec.coef_states = {{0, 1}, {0, 1}};
  spec.var_states = {{0, 1}, {0, 1}};
  spec.dim_b0 = {2, 2};
  spec.dim_bplus = {3, 3};
  spec.w_given = {0, 0};
  return spec;
}

TStateModel *CreateVarModel(const VarSpec &spec, unsigned seed) {
  int nvars = spec.nvars, npre = spec.npre();
  std::vector<Dense> U, V, W, A0_prior, Aplus_prior;
  std::vector<int> all(nvars, 1), v_given(nvars), w_given(nvars);
  for (int j = 0; j < nvars; j++) {
    // Each equation uses seed offsets 11j + 1 to 11j + 5: 1 to 5, then 12 to 16. The offsets 7, 8
    // and 9 used further down fall in the gaps, so no two draws share a seed.
    U.push_back(Orthonormal(nvars, spec.dim_b0[j], seed + 11 * j + 1));
    v_given[j] = spec.dim_bplus[j] > 0;
    V.push_back(v_given[j] ? Orthonormal(npre, spec.dim_bplus[j], seed + 11 * j + 2) : Dense());
    // w_given may be shorter than nvars; equations beyond its end count as not given.
    w_given[j] = j < static_cast<int>(spec.w_given.size()) && spec.w_given[j];
    W.push_back(RandomDense(npre, nvars, seed + 11 * j + 3));
    A0_prior.push_back(RandomSpd(nvars, seed + 11 * j + 4));
    Aplus_prior.push_back(RandomSpd(npre, seed + 11 * j + 5));
  }
  TMatrix *u = CreateMatrixArray(U, all), *v = CreateMatrixArray(V, v_given), *w = CreateMatrixArray(W, w_given);
  TMatrix *a0p = CreateMatrixArray(A0_prior, all), *app = CreateMatrixArray(Aplus_prior, all);
  int **coef = CreateIntTable(spec.coef_states), **var = CreateIntTable(spec.var_states);
  TMatrix Y = CreateMatrixFromDense(RandomDense(spec.nobs, nvars, seed + 7));
  TMatrix X = CreateMatrixFromDense(RandomDense(spec.nobs, npre, seed + 8));

  T_VAR_Parameters *p =
      CreateTheta_VAR(spec.flag, nvars, spec.nlags, spec.nexg, spec.nstates, spec.nobs, coef, var, u, v, w, Y, X);
  TVector a = CreateVector(nvars), b = CreateVector(nvars);
  for (int j = 0; j < nvars; j++) {
    a->v[j] = 2.0 + j;
    b->v[j] = 1.5 + 0.25 * j;
  }
  if (spec.flag & SPEC_ORN_KEL)
    SetPriors_VAR_OrneKel(p, a0p, app, a, b, spec.lambda_prior);
  else
    SetPriors_VAR(p, a0p, app, a, b);

  TMatrix prior = InitializeMatrix(CreateMatrix(spec.nstates, spec.nstates), 1.0);
  // The prior weighs staying in a state more than leaving it: with three states, column 0 is 5, 1,
  // 1.
  for (int s = 0; s < spec.nstates; s++) prior->M[s + s * spec.nstates] = 5.0;
  TMarkovStateVariable *sv = CreateMarkovStateVariable_NoRestrictions(spec.nstates, spec.nobs, prior);
  TStateModel *model = CreateStateModel_new(sv, CreateRoutines_VAR(), p);

  int n = NumberFreeParametersVAR(model), zeta = ZetaIndex(p);
  Dense f = RandomDense(n, 1, seed + 9);
  // Entries from zeta on are pulled towards 1: a draw of -0.4 becomes 0.8, and the result is
  // positive for any draw above -2.
  for (int i = zeta; i < n; i++) f.a[i] = 1.0 + 0.5 * f.a[i];
  FreeParametersToVAR(model, f.a.data());

  // Only the construction inputs are freed. p and sv went into the model and must not be released
  // here.
  FreeMatrix(prior);
  FreeVector(a);
  FreeVector(b);
  FreeMatrix(X);
  FreeMatrix(Y);
  kb_FreeArray(coef);
  kb_FreeArray(var);
  kb_FreeArray(u);
  kb_FreeArray(v);
  kb_FreeArray(w);
  kb_FreeArray(a0p);
  kb_FreeArray(app);
  return model;
}

int **CreateIntTable(const std::vector<std::vector<int>> &rows) {
  int **table = static_cast<int **>(kb_CreateArray(&kb_ArraySpecs, static_cast<int>(rows.size())));
  for (size_t r = 0; r < rows.size(); r++) {
    // Each row is an array of its own, so rows may differ in length.
    table[r] = static_cast<int *>(kb_CreateArray(&kb_IntSpecs, static_cast<int>(rows[r].size())));
    for (size_t c = 0; c < rows[r].size(); c++) table[r][c] = rows[r][c];
  }
  return table;
}

TMatrix CreateMatrixFromDense(const Dense &x) {
  TMatrix X = CreateMatrix(x.rows, x.cols);
  for (size_t i = 0; i < x.a.size(); i++) X->M[i] = x.a[i];
  return X;
}

Dense DenseFromMatrix(TMatrix X) {
  Dense x(X->nrows, X->ncols);
  for (size_t i = 0; i < x.a.size(); i++) x.a[i] = X->M[i];
  return x;
}

std::vector<double> VectorValues(TVector x) { return std::vector<double>(x->v, x->v + x->n); }

namespace {

// Gauss-Jordan on [x | I]; returns the inverse and the log of |det x|.
std::pair<Dense, double> GaussJordan(const Dense &x) {
  int n = x.rows;
  Dense a = x, inv = IdentityDense(n);
  double log_det = 0.0;
  for (int c = 0; c < n; c++) {
    int pivot = c;
    for (int r = c + 1; r < n; r++)
      if (std::fabs(a(r, c)) > std::fabs(a(pivot, c))) pivot = r;
    // The pivot is the largest remaining entry of the column, so a zero here means that all of
    // them are zero.
    if (a(pivot, c) == 0.0) throw std::runtime_error("singular matrix in test reference");
    for (int k = 0; k < n; k++) {
      std::swap(a(c, k), a(pivot, k));
      std::swap(inv(c, k), inv(pivot, k));
    }
    double d = a(c, c);
    // Row swaps change only the sign of the determinant, which the absolute value drops. For rows
    // (0, 2) and (3, 0) the pivots are 3 and 2, giving log 6 for a determinant of -6.
    log_det += std::log(std::fabs(d));
    for (int k = 0; k < n; k++) {
      a(c, k) /= d;
      inv(c, k) /= d;
    }
    for (int r = 0; r < n; r++) {
      if (r == c) continue;
      // Taken as a copy, because the loop overwrites a(r, c) when k reaches c.
      double m = a(r, c);
      for (int k = 0; k < n; k++) {
        a(r, k) -= m * a(c, k);
        inv(r, k) -= m * inv(c, k);
      }
    }
  }
  return {inv, log_det};
}

double Quadratic(const std::vector<double> &x, const Dense &P) {
  double q = 0.0;
  for (int i = 0; i < P.rows; i++)
    for (int k = 0; k < P.cols; k++) q += x[i] * P(i, k) * x[k];
  return q;
}

}  // namespace

Dense DenseInverse(const Dense &x) { return GaussJordan(x).first; }

double DenseLogAbsDeterminant(const Dense &x) { return GaussJordan(x).second; }

double NormalLogDensityCovariance(const std::vector<double> &x, const std::vector<double> &mu, const Dense &Sigma) {
  std::vector<double> e(x.size());
  for (size_t i = 0; i < x.size(); i++) e[i] = x[i] - mu[i];
  // One elimination yields both the inverse for the quadratic form and the log determinant.
  auto inv = GaussJordan(Sigma);
  return -0.5 * x.size() * kLog2Pi - 0.5 * inv.second - 0.5 * Quadratic(e, inv.first);
}

double NormalLogDensityPrecision(const std::vector<double> &x, const Dense &P) {
  // The mean is zero, and the determinant term is added because P is the inverse of the
  // covariance. For x = 1 and P = 4 the last two terms are 0.693 - 2 = -1.307.
  return -0.5 * x.size() * kLog2Pi + 0.5 * DenseLogAbsDeterminant(P) - 0.5 * Quadratic(x, P);
}

double GammaLogDensity(double x, double a, double b) {
  // b is a rate, not a scale, so the mean is a / b. With a = 1, b = 2 and x = 1 the result is log
  // 2 - 2 = -1.307.
  return a * std::log(b) - std::lgamma(a) + (a - 1.0) * std::log(x) - b * x;
}

std::string ReadWholeFile(const std::string &path) {
  // A file that cannot be opened yields an empty string, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteWholeFile(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string ScratchPath(const std::string &name) {
  const char *dir = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp. The process id keeps parallel test processes
  // apart: name a.txt in process 42 gives /tmp/msv_42_a.txt, and the same name gives the same path
  // again within one process.
  return std::string(dir && *dir ? dir : "/tmp") + "/msv_" + std::to_string(getpid()) + "_" + name;
}
