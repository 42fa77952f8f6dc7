/*
 * Reads the text files into plain row-major vectors and computes two reference log likelihoods
 * from them. Lookups go through AfterLine, which finds an identifier line, and SectionNumbers,
 * which parses the numbers below it. ReadVarSpecification has to run before ReadVarPoint, because
 * its dimensions decide how many numbers each section of a point must hold. FilteredLogLikelihood
 * and GaussianVarMaximum then work on those structures with the small Determinant and Solve
 * helpers; no state is kept between calls.
 */
#include "var_text_reference.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

// A file that cannot be opened gives an empty string, in which no identifier line is found. Binary
// mode keeps the line ends as stored.
std::string ReadTextFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteTextFile(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

namespace {

// Position just after the line that begins with id, or npos.
size_t AfterLine(const std::string &text, const std::string &id) {
  // Only line starts are compared, so id inside a line does not match, while text after id on its
  // line is ignored. In "a\nb\n5" with id "b", start moves from 0 to 2 and the result is 4, the
  // position of the 5.
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (text.compare(start, id.size(), id) == 0) return end == std::string::npos ? text.size() : end + 1;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return std::string::npos;
}

// Determinant by Gaussian elimination with partial pivoting; a is n x n, row-major.
double Determinant(std::vector<double> a, int n) {
  double det = 1.0;
  for (int c = 0; c < n; c++) {
    int p = c;
    for (int r = c + 1; r < n; r++)
      if (std::fabs(a[r * n + c]) > std::fabs(a[p * n + c])) p = r;
    // The pivot is the largest entry left in the column, so zero means that the whole rest is zero
    // and the matrix singular; leaving here also avoids dividing by it.
    if (a[p * n + c] == 0.0) return 0.0;
    if (p != c) {
      for (int j = 0; j < n; j++) std::swap(a[p * n + j], a[c * n + j]);
      // Each row exchange flips the sign: {0, 2, 3, 4} swaps once and gives -1 * 3 * 2 = -6.
      det = -det;
    }
    det *= a[c * n + c];
    for (int r = c + 1; r < n; r++) {
      double f = a[r * n + c] / a[c * n + c];
      for (int j = c; j < n; j++) a[r * n + j] -= f * a[c * n + j];
    }
  }
  return det;
}

// Solves a x = b (a n x n row-major) by Gauss-Jordan elimination.
std::vector<double> Solve(std::vector<double> a, std::vector<double> b, int n) {
  for (int c = 0; c < n; c++) {
    int p = c;
    for (int r = c + 1; r < n; r++)
      if (std::fabs(a[r * n + c]) > std::fabs(a[p * n + c])) p = r;
    for (int j = 0; j < n; j++) std::swap(a[p * n + j], a[c * n + j]);
    std::swap(b[p], b[c]);
    // Clears column c above the pivot as well as below, so no back substitution is needed and the
    // last loop just divides by the diagonal. The matrix must be nonsingular.
    for (int r = 0; r < n; r++) {
      if (r == c) continue;
      double f = a[r * n + c] / a[c * n + c];
      for (int j = c; j < n; j++) a[r * n + j] -= f * a[c * n + j];
      b[r] -= f * b[c];
    }
  }
  for (int i = 0; i < n; i++) b[i] /= a[i * n + i];
  return b;
}

}  // namespace

std::vector<double> SectionNumbers(const std::string &text, const std::string &id, size_t count) {
  std::vector<double> values;
  size_t pos = AfterLine(text, id);
  if (pos == std::string::npos) return values;
  const char *p = text.c_str() + pos;
  while (values.size() < count) {
    char *end = nullptr;
    double v = std::strtod(p, &end);
    // strtod skips line breaks, so a matrix reads as one run of numbers; it converts nothing at
    // the next "//" line or at the end of the text, which ends the section.
    if (end == p) break;
    values.push_back(v);
    p = end;
  }
  return values;
}

bool HasLine(const std::string &text, const std::string &id) { return AfterLine(text, id) != std::string::npos; }

std::vector<double> VarPoint::All() const {
  std::vector<double> all = Q;
  for (size_t s = 0; s < A0.size(); s++) {
    all.insert(all.end(), A0[s].begin(), A0[s].end());
    all.insert(all.end(), Aplus[s].begin(), Aplus[s].end());
    all.insert(all.end(), zeta[s].begin(), zeta[s].end());
  }
  return all;
}

VarSpecification ReadVarSpecification(const std::string &text) {
  VarSpecification spec;
  auto one = [&](const char *id) {
    std::vector<double> v = SectionNumbers(text, id, 1);
    // A missing dimension counts as 0, so the data sections that depend on it are read with a
    // count of 0.
    return v.empty() ? 0 : static_cast<int>(v[0]);
  };
  spec.nvars = one("//== Number Variables ==//");
  // Regressors per observation: 2 variables, 1 lag and 1 exogenous variable give 2 * 1 + 1 = 3.
  spec.npre = spec.nvars * one("//== Number Lags ==//") + one("//== Exogenous Variables ==//");
  spec.nstates = one("//== Number States ==//");
  spec.nobs = one("//== Number Observations ==//");
  spec.Y = SectionNumbers(text, "//== Data Y (nobs x nvars) ==//", static_cast<size_t>(spec.nobs * spec.nvars));
  spec.X = SectionNumbers(text, "//== Data X (nobs x npre) ==//", static_cast<size_t>(spec.nobs * spec.npre));
  return spec;
}

VarPoint ReadVarPoint(const std::string &text, const std::string &header, const VarSpecification &spec,
                      bool *complete) {
  VarPoint point;
  const size_t n = static_cast<size_t>(spec.nvars), k = static_cast<size_t>(spec.npre),
               m = static_cast<size_t>(spec.nstates);
  bool ok = true;
  auto read = [&](const std::string &id, size_t count) {
    std::vector<double> v = SectionNumbers(text, id, count);
    // Once a section is short, ok stays false whatever the later sections hold.
    ok = ok && v.size() == count;
    return v;
  };
  point.Q = read("//== " + header + "Transition matrix ==//", m * m);
  if (point.Q.size() != m * m) {
    // The failed first spelling is forgiven before the "[1]" one is tried. Resetting ok is right
    // only here, while no other section has been read.
    ok = true;
    point.Q = read("//== " + header + "Transition matrix[1] ==//", m * m);
  }
  for (size_t s = 1; s <= m; s++) {
    std::string st = "[" + std::to_string(s) + "] ==//";
    point.A0.push_back(read("//== " + header + "A0" + st, n * n));
    point.Aplus.push_back(read("//== " + header + "Aplus" + st, k * n));
    std::vector<double> z = read("//== " + header + "Zeta" + st, n * n), d;
    // Zeta is stored as a full n x n matrix and only its diagonal is kept, z[0] and z[3] for n =
    // 2. The bound on z.size() makes a short section give a short diagonal.
    for (size_t j = 0; j < n && j * n + j < z.size(); j++) d.push_back(z[j * n + j]);
    point.zeta.push_back(d);
  }
  if (complete != nullptr) *complete = ok;
  return point;
}

double FilteredLogLikelihood(const VarSpecification &spec, const VarPoint &point) {
  const int n = spec.nvars, k = spec.npre, m = spec.nstates;
  std::vector<double> p(static_cast<size_t>(m), 1.0 / m), pred(m), u(m);
  double log_likelihood = 0.0;
  for (int t = 0; t < spec.nobs; t++) {
    const double *y = &spec.Y[static_cast<size_t>(t * n)], *x = &spec.X[static_cast<size_t>(t * k)];
    for (int i = 0; i < m; i++) {
      pred[i] = 0.0;
      // Columns of Q are the states left and rows the states entered: rows {0.9, 0.2}, {0.1, 0.8}
      // with p = (0.5, 0.5) predict (0.55, 0.45).
      for (int j = 0; j < m; j++) pred[i] += point.Q[static_cast<size_t>(i * m + j)] * p[j];
    }
    // The largest log density among reachable states is taken out before exponentiating, so one
    // term has exp(0) = 1 and sum cannot vanish through underflow of the densities alone.
    double top = -std::numeric_limits<double>::infinity();
    for (int s = 0; s < m; s++) {
      const std::vector<double> &A0 = point.A0[s], &Ap = point.Aplus[s];
      double q = 0.0, logz = 0.0;
      for (int j = 0; j < n; j++) {
        double e = 0.0;
        for (int i = 0; i < n; i++) e += y[i] * A0[static_cast<size_t>(i * n + j)];
        for (int i = 0; i < k; i++) e -= x[i] * Ap[static_cast<size_t>(i * n + j)];
        q += point.zeta[s][j] * e * e;
        logz += std::log(point.zeta[s][j]);
      }
      // Equation j has residual e with precision zeta[j]; ln |det A0| is the Jacobian from y to
      // the residuals.
      u[s] = -0.5 * n * std::log(2.0 * M_PI) + std::log(std::fabs(Determinant(A0, n))) + 0.5 * logz - 0.5 * q;
      if (pred[s] > 0.0) top = std::max(top, u[s]);
    }
    double sum = 0.0;
    for (int s = 0; s < m; s++) sum += pred[s] > 0.0 ? pred[s] * std::exp(u[s] - top) : 0.0;
    log_likelihood += top + std::log(sum);
    // The scale exp(top) cancels in the filtered probabilities, so it is added back only to the
    // log likelihood.
    for (int s = 0; s < m; s++) p[s] = pred[s] > 0.0 ? pred[s] * std::exp(u[s] - top) / sum : 0.0;
  }
  return log_likelihood;
}

double GaussianVarMaximum(const VarSpecification &spec) {
  const int n = spec.nvars, k = spec.npre, T = spec.nobs;
  std::vector<double> XX(static_cast<size_t>(k * k), 0.0);
  for (int t = 0; t < T; t++)
    for (int a = 0; a < k; a++)
      for (int b = 0; b < k; b++) XX[a * k + b] += spec.X[t * k + a] * spec.X[t * k + b];
  std::vector<std::vector<double>> B(n);  // B[v] = coefficients of variable v
  for (int v = 0; v < n; v++) {
    std::vector<double> Xy(k, 0.0);
    for (int t = 0; t < T; t++)
      for (int a = 0; a < k; a++) Xy[a] += spec.X[t * k + a] * spec.Y[t * n + v];
    // Every equation has the same regressors, so least squares variable by variable is also the
    // joint maximum. Solve works on copies, which leaves XX intact for the next variable.
    B[v] = Solve(XX, Xy, k);
  }
  std::vector<double> S(static_cast<size_t>(n * n), 0.0);
  for (int t = 0; t < T; t++) {
    std::vector<double> e(n);
    for (int v = 0; v < n; v++) {
      e[v] = spec.Y[t * n + v];
      for (int a = 0; a < k; a++) e[v] -= spec.X[t * k + a] * B[v][a];
    }
    for (int a = 0; a < n; a++)
      for (int b = 0; b < n; b++) S[a * n + b] += e[a] * e[b] / T;
  }
  return -0.5 * T * n * (std::log(2.0 * M_PI) + 1.0) - 0.5 * T * std::log(Determinant(S, n));
}
