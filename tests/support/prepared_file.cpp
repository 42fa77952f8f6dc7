/*
 * Generates input files as text, edits them and reads numbers back, and gives tests a scratch
 * directory. PreparedFile and FlatStateFile format their numbers with Rows and Ints and append
 * them to a SectionFile in file order; a test can then change sections by identifier before Text
 * joins them. Asking for an identifier that is not there records a test failure but does not stop
 * the test.
 */
#include "prepared_file.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

// Identifiers are not compared here; with duplicates, Set, Body and Remove act on the first one.
void SectionFile::Add(const std::string &id, const std::string &body) { sections_.push_back({id, body}); }

void SectionFile::Set(const std::string &id, const std::string &body) {
  for (Section &s : sections_)
    if (s.id == id) {
      s.body = body;
      return;
    }
  ADD_FAILURE() << "no section " << id;
}

std::string SectionFile::Body(const std::string &id) const {
  for (const Section &s : sections_)
    if (s.id == id) return s.body;
  ADD_FAILURE() << "no section " << id;
  return std::string();
}

void SectionFile::Remove(const std::string &id) {
  for (size_t k = 0; k < sections_.size(); k++)
    if (sections_[k].id == id) {
      // Erasing shifts the later sections down, so the search ends here rather than going on with
      // a stale index.
      sections_.erase(sections_.begin() + k);
      return;
    }
  ADD_FAILURE() << "no section " << id;
}

std::string SectionFile::Text() const {
  std::string text;
  // The newline added after each body means that a body ending in its own newline is followed by a
  // blank line.
  for (const Section &s : sections_) text += s.id + "\n" + s.body + "\n";
  return text;
}

std::string Rows(const std::vector<std::vector<double>> &rows) {
  std::string text;
  char number[32];
  for (const std::vector<double> &row : rows) {
    for (double x : row) {
      // Seventeen significant digits let a reader recover exactly the same double, and the longest
      // such number fits in the 32 characters.
      std::snprintf(number, sizeof number, "%.17g ", x);
      text += number;
    }
    text += "\n";
  }
  return text;
}

std::string EditRows(const std::string &text, const std::function<std::string(int, const std::string &)> &edit) {
  std::string result;
  int k = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    // The counter advances only for lines passed to edit: of the lines "a", "" and "b", edit sees
    // "a" as 1 and "b" as 2.
    result += line.find_first_not_of(" \t\r") == std::string::npos ? line : edit(++k, line);
    // A last line without a newline stays without one, and end + 1 then lies past the text and
    // ends the loop.
    if (end < text.size()) result += "\n";
    at = end + 1;
  }
  return result;
}

namespace {

// Diagonal(3, 5.0, 1.0) has 5, 6, 7 on the diagonal; a step of 0 gives a multiple of the identity.
std::vector<std::vector<double>> Diagonal(int n, double first, double step) {
  std::vector<std::vector<double>> D(n, std::vector<double>(n, 0.0));
  for (int i = 0; i < n; i++) D[i][i] = first + step * i;
  return D;
}

std::string Ints(const std::vector<int> &x, const char *separator) {
  std::string text;
  for (int v : x) text += std::to_string(v) + separator;
  return text;
}

// Variable i at date t (t from 1 - lags on).
double Series(int t, int i) { return std::sin(0.7 * t + 1.3 * i + 1.0) + 0.1 * i; }

}  // namespace

// Off the diagonal the sign flips with the order of the indices: (0, 2) gives 0.2 and (2, 0) gives
// -0.2.
double StartingA0(int i, int j) { return i == j ? 2.0 + 0.5 * i : 0.1 * (j - i); }
double StartingAplus(int i, int j) { return 0.05 * (i + 1) - 0.1 * j; }

SectionFile PreparedFile(int nvar, int lags, int T, int nstates) {
  // One coefficient per variable and lag plus one for the constant: 2 variables and 3 lags give 7.
  int npre = nvar * lags + 1;
  SectionFile file;
  file.Add("//== lags, nvar, nStates, T ==//",
           Ints({lags, nvar, nstates, T}, " ") + "\n");
  file.Add("//== n0const: nvar-by-1 ==//", Ints(std::vector<int>(nvar, nvar), "\n"));
  std::string U;
  // Each block is nvar by nvar, in step with the n0const entries above, and a blank line follows
  // each.
  for (int j = 0; j < nvar; j++) U += Rows(Diagonal(nvar, 1.0, 0.0)) + "\n";
  file.Add("//== Uiconst: cell(nvar,1) and nvar-by-n0const(i) for the ith cell (equation) ==//", U);
  file.Add("//== npconst: nvar-by-1 ==//", Ints(std::vector<int>(nvar, npre), "\n"));
  file.Add("//== gxia: alpha parameter for gamma prior of xi ==//", "2\n");
  file.Add("//== gxib: beta parameter for gamma prior of xi ==//", "3\n");
  std::string H0, Hp;
  for (int j = 0; j < nvar; j++) {
    H0 += Rows(Diagonal(nvar, 4.0, 0.0)) + "\n";
    Hp += Rows(Diagonal(npre, 5.0, 1.0)) + "\n";
  }
  file.Add("//== H0barconstcell: cell(nvar,1) and n-by-n for the ith cell (equation) ==//", H0);
  file.Add("//== Hpbarconstcell: cell(nvar,1) and ncoef-by-ncoef for the ith cell (equation) ==//", Hp);
  // X starts as all ones because the lag loop below never writes its last column, which thus
  // remains the constant term.
  std::vector<std::vector<double>> Y(T, std::vector<double>(nvar)), X(T, std::vector<double>(npre, 1.0));
  for (int t = 1; t <= T; t++) {
    for (int i = 0; i < nvar; i++) Y[t - 1][i] = Series(t, i);
    // Lag l of variable i goes to column (l - 1) * nvar + i, so with 2 variables the second lag of
    // variable 1 is column 3. Early rows reach back to date 1 - lags, which Series also covers, so
    // no observation is lost to the lags.
    for (int l = 1; l <= lags; l++)
      for (int i = 0; i < nvar; i++) X[t - 1][(l - 1) * nvar + i] = Series(t - l, i);
  }
  file.Add("//== Yleft -- Y: T-by-nvar ==//", Rows(Y));
  file.Add("//== Xright -- X: T-by-ncoef ==//", Rows(X));
  file.Add("//== glamdasig: sigma parameter for normal prior of lamda ==//", "0.5\n");
  std::vector<std::vector<double>> A0(nvar, std::vector<double>(nvar)), Aplus(npre, std::vector<double>(nvar));
  for (int i = 0; i < nvar; i++)
    for (int j = 0; j < nvar; j++) A0[i][j] = StartingA0(i, j);
  for (int i = 0; i < npre; i++)
    for (int j = 0; j < nvar; j++) Aplus[i][j] = StartingAplus(i, j);
  file.Add("//== A0hat: nvar-by-nvar ==//", Rows(A0));
  file.Add("//== Aphat: ncoef(lags*nvar+1)-by-nvar ==//", Rows(Aplus));
  std::vector<std::vector<double>> Galpha(nstates, std::vector<double>(nstates, 1.0));
  for (int s = 0; s < nstates; s++) Galpha[s][s] = 9.0;
  file.Add("//== Galpha: nStates-by-nStates ==//", Rows(Galpha));
  std::string types;
  // Equations are numbered from 1 in the file, while j runs from 0.
  for (int j = 0; j < nvar; j++) types += std::to_string(j + 1) + " 2\n";
  file.Add("//== indxEqnTv_m: nvar-by-2 ==//", types);
  return file;
}

SectionFile FlatStateFile(const std::vector<int> &states, const std::vector<std::vector<int>> &coefficients,
                          const std::vector<std::vector<int>> &variances) {
  SectionFile file;
  file.Add("//== Flat Independent Markov States and Simple Restrictions ==//", "");
  file.Add("//== Number Independent State Variables ==//", std::to_string(states.size()) + "\n");
  // d is the number written into the identifiers, counted from 1, hence states[d - 1] below.
  for (size_t d = 1; d <= states.size(); d++) {
    int n = states[d - 1];
    std::string chain = "state_variable[" + std::to_string(d) + "]";
    file.Add("//== Number of states for " + chain + " ==//", std::to_string(n) + "\n");
    std::vector<std::vector<double>> prior(n, std::vector<double>(n, 1.0));
    for (int s = 0; s < n; s++) prior[s][s] = 9.0;
    file.Add("//== Transition matrix prior for " + chain + ". (n_states x n_states) ==//", Rows(prior));
  }
  std::string coef, var;
  for (const std::vector<int> &row : coefficients) coef += Ints(row, " ") + "\n";
  for (const std::vector<int> &row : variances) var += Ints(row, " ") + "\n";
  file.Add("//== Controlling states variables for coefficients ==//", coef);
  file.Add("//== Controlling states variables for variance ==//", var);
  return file;
}

std::vector<double> BlockNumbers(const std::string &text, const std::string &id) {
  std::istringstream in(text);
  std::string line;
  // The whole line must equal id. When none does, the stream is used up here and the loop below
  // reads nothing.
  while (std::getline(in, line) && line != id) {
  }
  std::vector<double> numbers;
  while (std::getline(in, line) && line.compare(0, 2, "//") != 0) {
    const char *p = line.c_str();
    char *end;
    // strtod leaves end at p when it finds no number, which ends the line; anything after that
    // point is ignored. Blank lines add nothing, so matrices separated by them come back as one
    // flat list.
    for (double x = std::strtod(p, &end); end != p; x = std::strtod(p, &end)) {
      numbers.push_back(x);
      p = end;
    }
  }
  return numbers;
}

ScratchDirectory::ScratchDirectory() {
  std::string pattern = ::testing::TempDir() + "msv_scratch_XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable buffer with a terminating
  // null.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!::mkdtemp(name.data())) ADD_FAILURE() << "mkdtemp " << pattern;
  path_ = name.data();
}

ScratchDirectory::~ScratchDirectory() {
  // With an error code, a failed removal is not thrown out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// True for directories as well as for regular files.
bool FileExists(const std::string &path) { return std::filesystem::exists(path); }

std::vector<std::string> DirectoryEntries(const std::string &path) {
  std::vector<std::string> names;
  // The iterator gives entries in no particular order, hence the sort; it throws if the directory
  // cannot be opened.
  for (const auto &e : std::filesystem::directory_iterator(path)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}
