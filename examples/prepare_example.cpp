// Writes a prepared input file from the quarterly US series.
//
//   prepare_example <csv file> <prepared file> [model]
//
// model is a name from kModels below: us_macro (the default, the worked example) or us_macro4
// (the benchmark's model). The first quarter is dropped: its inflation is not observed, and a
// growth rate needs the quarter before it.
//
// us_macro: y_t = (infl, unemp, tbilrate) for 1959Q2-2009Q3, two lags and a constant, so
// x_t = (y_{t-1}, y_{t-2}, 1) and npre = 7.
// us_macro4: y_t = (GDP growth, infl, unemp, tbilrate) for 1959Q2-2009Q3, GDP growth as 400
// times the change of the log of realgdp, four lags and a constant (npre = 17).
//
// Another model (other variables, lags or both) is one more row of kModels: its name, a line
// for the usage message, the CSV header names of its variables in the order of y_t (each as
// it stands or as a growth rate) and its number of lags. Every model gets the ordering, the
// starting estimates and the prior below; which chains drive which equation's coefficients
// and variances, with the chains' transition priors, is the flat state file given with the
// prepared file to regimeseed, written by hand for the model.
//
// Structural form y_t' A0 = x_t' A+ + e_t' with A0 upper triangular (recursive ordering in
// the order of y_t): equation j's A0 column is free in its first j + 1 entries.
//
// Starting estimates from ordinary least squares of the reduced form y_t' = x_t' B + u_t':
// Sigma = U'U / T, Sigma = R'R with R upper triangular, A0 = R^-1 (so that the structural
// shocks have unit variance) and A+ = B A0.
//
// Prior (the same for every equation), with s_i = sqrt(Sigma_ii):
//   A0 column:  variance diag(1 / s_i^2);
//   A+ column:  variance diag((lambda1 / (s_i l))^2) for variable i at lag l, lambda1 = 1,
//               and 10^2 for the constant;
//   shock precision scales: gamma(1, 1); lambda (coefficient switching): normal, sigma 1;
//   transition matrix (for the single-file builder): Dirichlet counts 9 on the diagonal and
//   1 off it, as in the worked example's flat state file.
// Numbers are written with 17 significant digits, so the file is reproduced bit for bit.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const int kStates = 2;
const double kLambda1 = 1.0, kConstantScale = 10.0, kGammaA = 1.0, kGammaB = 1.0, kLambdaSigma = 1.0;

// A variable of the model: a column of the file, as it stands or as 400 times the change of
// its log from the quarter before.
struct Series {
  const char *column;
  bool growth;
};

struct Model {
  const char *name;
  const char *description;
  std::vector<Series> series;
  int lags;
};

const Model kModels[] = {
    {"us_macro", "the default, the worked example: infl, unemp, tbilrate; 2 lags",
     {{"infl", false}, {"unemp", false}, {"tbilrate", false}}, 2},
    {"us_macro4", "the benchmark's: GDP growth, infl, unemp, tbilrate; 4 lags",
     {{"realgdp", true}, {"infl", false}, {"unemp", false}, {"tbilrate", false}}, 4},
};

// Row-major dense matrix, just big enough for this program.
struct Dense {
  int rows, cols;
  std::vector<double> a;
  Dense(int r, int c) : rows(r), cols(c), a(static_cast<size_t>(r) * c, 0.0) {}
  double &operator()(int i, int j) { return a[static_cast<size_t>(i) * cols + j]; }
  double operator()(int i, int j) const { return a[static_cast<size_t>(i) * cols + j]; }
};

[[noreturn]] void Fail(const std::string &message) {
  std::fprintf(stderr, "prepare_example: %s\n", message.c_str());
  std::exit(1);
}

[[noreturn]] void Usage() {
  std::fprintf(stderr, "Usage: prepare_example <csv file> <prepared file> [model]\nmodels:\n");
  for (const Model &m : kModels) std::fprintf(stderr, "  %-10s %s\n", m.name, m.description);
  std::exit(1);
}

std::vector<std::string> SplitCsv(const std::string &line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, ',')) fields.push_back(field);
  return fields;
}

// The model's variables, one row per quarter from the second quarter of the file on.
std::vector<std::vector<double>> ReadSeries(const char *path, const Model &model) {
  std::ifstream in(path);
  if (!in) Fail(std::string("cannot open ") + path);
  std::string line;
  if (!std::getline(in, line)) Fail("empty file");
  std::vector<std::string> header = SplitCsv(line);
  int nvars = static_cast<int>(model.series.size());
  std::vector<int> column(nvars, -1);
  for (int i = 0; i < nvars; i++) {
    for (size_t c = 0; c < header.size(); c++)
      if (header[c] == model.series[i].column) column[i] = static_cast<int>(c);
    if (column[i] < 0) Fail(std::string("no column ") + model.series[i].column);
  }
  std::vector<std::vector<double>> raw;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::vector<std::string> fields = SplitCsv(line);
    std::vector<double> row(nvars);
    for (int i = 0; i < nvars; i++) {
      if (column[i] >= static_cast<int>(fields.size())) Fail("short line: " + line);
      char *end;
      row[i] = std::strtod(fields[column[i]].c_str(), &end);
      if (end == fields[column[i]].c_str()) Fail("not a number: " + line);
    }
    raw.push_back(row);
  }
  std::vector<std::vector<double>> rows;
  for (size_t t = 1; t < raw.size(); t++) {
    std::vector<double> row(nvars);
    for (int i = 0; i < nvars; i++) {
      if (!model.series[i].growth) {
        row[i] = raw[t][i];
      } else {
        if (!(raw[t][i] > 0.0 && raw[t - 1][i] > 0.0)) Fail("growth of a series that is not positive");
        row[i] = 400.0 * std::log(raw[t][i] / raw[t - 1][i]);
      }
    }
    rows.push_back(row);
  }
  return rows;
}

// Lower Cholesky factor L of a symmetric positive definite S, S = L L'.
Dense Cholesky(const Dense &S) {
  int n = S.rows;
  Dense L(n, n);
  for (int j = 0; j < n; j++) {
    double d = S(j, j);
    for (int k = 0; k < j; k++) d -= L(j, k) * L(j, k);
    if (!(d > 0.0)) Fail("matrix not positive definite");
    L(j, j) = std::sqrt(d);
    for (int i = j + 1; i < n; i++) {
      double s = S(i, j);
      for (int k = 0; k < j; k++) s -= L(i, k) * L(j, k);
      L(i, j) = s / L(j, j);
    }
  }
  return L;
}

// Solves S X = B for S = L L' (B overwritten by X).
void CholeskySolve(const Dense &L, Dense &B) {
  int n = L.rows;
  for (int c = 0; c < B.cols; c++) {
    for (int i = 0; i < n; i++) {
      double s = B(i, c);
      for (int k = 0; k < i; k++) s -= L(i, k) * B(k, c);
      B(i, c) = s / L(i, i);
    }
    for (int i = n - 1; i >= 0; i--) {
      double s = B(i, c);
      for (int k = i + 1; k < n; k++) s -= L(k, i) * B(k, c);
      B(i, c) = s / L(i, i);
    }
  }
}

// C = A' B.
Dense CrossProduct(const Dense &A, const Dense &B) {
  Dense C(A.cols, B.cols);
  for (int i = 0; i < A.cols; i++)
    for (int j = 0; j < B.cols; j++) {
      double s = 0.0;
      for (int t = 0; t < A.rows; t++) s += A(t, i) * B(t, j);
      C(i, j) = s;
    }
  return C;
}

void WriteMatrix(FILE *f, const Dense &A) {
  for (int i = 0; i < A.rows; i++) {
    for (int j = 0; j < A.cols; j++) std::fprintf(f, "%.17g ", A(i, j));
    std::fprintf(f, "\n");
  }
}

void WriteSection(FILE *f, const char *id, const Dense &A) {
  std::fprintf(f, "%s\n", id);
  WriteMatrix(f, A);
  std::fprintf(f, "\n");
}

Dense Diagonal(const std::vector<double> &d) {
  Dense D(static_cast<int>(d.size()), static_cast<int>(d.size()));
  for (size_t i = 0; i < d.size(); i++) D(static_cast<int>(i), static_cast<int>(i)) = d[i];
  return D;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3 && argc != 4) Usage();
  const Model *model = &kModels[0];
  if (argc == 4) {
    model = nullptr;
    for (const Model &m : kModels)
      if (std::string(argv[3]) == m.name) model = &m;
    if (!model) {
      std::fprintf(stderr, "prepare_example: unknown model %s\n", argv[3]);
      Usage();
    }
  }
  const int lags = model->lags;
  const int nvars = static_cast<int>(model->series.size());
  const int npre = nvars * lags + 1;
  std::vector<std::vector<double>> series = ReadSeries(argv[1], *model);
  int T = static_cast<int>(series.size()) - lags;
  if (T <= npre) Fail("too few observations");

  Dense Y(T, nvars), X(T, npre);
  for (int t = 0; t < T; t++) {
    for (int i = 0; i < nvars; i++) Y(t, i) = series[t + lags][i];
    for (int l = 1; l <= lags; l++)
      for (int i = 0; i < nvars; i++) X(t, (l - 1) * nvars + i) = series[t + lags - l][i];
    X(t, npre - 1) = 1.0;
  }

  // B = (X'X)^-1 X'Y; Sigma from the residuals.
  Dense B = CrossProduct(X, Y);
  CholeskySolve(Cholesky(CrossProduct(X, X)), B);
  Dense U = Y;
  for (int t = 0; t < T; t++)
    for (int i = 0; i < nvars; i++)
      for (int k = 0; k < npre; k++) U(t, i) -= X(t, k) * B(k, i);
  Dense Sigma = CrossProduct(U, U);
  for (double &x : Sigma.a) x /= T;

  // A0 = R^-1 with R = L' upper triangular: A0 = (L^-1)'.
  Dense L = Cholesky(Sigma), Linv(nvars, nvars);
  for (int c = 0; c < nvars; c++) {
    for (int i = 0; i < nvars; i++) {
      double s = (i == c) ? 1.0 : 0.0;
      for (int k = 0; k < i; k++) s -= L(i, k) * Linv(k, c);
      Linv(i, c) = s / L(i, i);
    }
  }
  Dense A0(nvars, nvars), Aplus(npre, nvars);
  for (int i = 0; i < nvars; i++)
    for (int j = 0; j < nvars; j++) A0(i, j) = Linv(j, i);
  for (int i = 0; i < npre; i++)
    for (int j = 0; j < nvars; j++)
      for (int k = 0; k < nvars; k++) Aplus(i, j) += B(i, k) * A0(k, j);

  std::vector<double> h0(nvars), hp(npre);
  for (int i = 0; i < nvars; i++) {
    double s = std::sqrt(Sigma(i, i));
    h0[i] = 1.0 / (s * s);
    for (int l = 1; l <= lags; l++) {
      double sd = kLambda1 / (s * l);
      hp[(l - 1) * nvars + i] = sd * sd;
    }
  }
  hp[npre - 1] = kConstantScale * kConstantScale;

  FILE *f = std::fopen(argv[2], "w");
  if (!f) Fail(std::string("cannot create ") + argv[2]);
  std::fprintf(f, "//== lags, nvar, nStates, T ==//\n%d %d %d %d\n\n", lags, nvars, kStates, T);
  std::fprintf(f, "//== n0const: nvar-by-1 ==//\n");
  for (int j = 0; j < nvars; j++) std::fprintf(f, "%d\n", j + 1);
  std::fprintf(f, "\n//== Uiconst: cell(nvar,1) and nvar-by-n0const(i) for the ith cell (equation) ==//\n");
  for (int j = 0; j < nvars; j++) {
    Dense Uj(nvars, j + 1);
    for (int k = 0; k <= j; k++) Uj(k, k) = 1.0;
    WriteMatrix(f, Uj);
    std::fprintf(f, "\n");
  }
  std::fprintf(f, "//== npconst: nvar-by-1 ==//\n");
  for (int j = 0; j < nvars; j++) std::fprintf(f, "%d\n", npre);
  std::fprintf(f, "\n//== gxia: alpha parameter for gamma prior of xi ==//\n%.17g\n\n", kGammaA);
  std::fprintf(f, "//== gxib: beta parameter for gamma prior of xi ==//\n%.17g\n\n", kGammaB);
  std::fprintf(f, "//== H0barconstcell: cell(nvar,1) and n-by-n for the ith cell (equation) ==//\n");
  for (int j = 0; j < nvars; j++) {
    WriteMatrix(f, Diagonal(h0));
    std::fprintf(f, "\n");
  }
  std::fprintf(f, "//== Hpbarconstcell: cell(nvar,1) and ncoef-by-ncoef for the ith cell (equation) ==//\n");
  for (int j = 0; j < nvars; j++) {
    WriteMatrix(f, Diagonal(hp));
    std::fprintf(f, "\n");
  }
  WriteSection(f, "//== Yleft -- Y: T-by-nvar ==//", Y);
  WriteSection(f, "//== Xright -- X: T-by-ncoef ==//", X);
  std::fprintf(f, "//== glamdasig: sigma parameter for normal prior of lamda ==//\n%.17g\n\n", kLambdaSigma);
  WriteSection(f, "//== A0hat: nvar-by-nvar ==//", A0);
  WriteSection(f, "//== Aphat: ncoef(lags*nvar+1)-by-nvar ==//", Aplus);
  Dense Galpha(kStates, kStates);
  for (int i = 0; i < kStates; i++)
    for (int j = 0; j < kStates; j++) Galpha(i, j) = (i == j) ? 9.0 : 1.0;
  WriteSection(f, "//== Galpha: nStates-by-nStates ==//", Galpha);
  // Type 2: coefficients constant, shock variance switching with the chain.
  std::fprintf(f, "//== indxEqnTv_m: nvar-by-2 ==//\n");
  for (int j = 0; j < nvars; j++) std::fprintf(f, "%d 2\n", j + 1);
  if (std::fclose(f) != 0) Fail(std::string("cannot write ") + argv[2]);
  return 0;
}
