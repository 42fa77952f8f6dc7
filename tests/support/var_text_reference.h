// Independent reading of the switching VAR's text files and a reference likelihood: the
// numbers after an identifier line, the data and dimensions of a specification, the point
// stored under a header, the filtered log likelihood of that point (a plain Hamilton filter
// from the uniform distribution) and the closed-form maximum of a one-state Gaussian VAR.
// Nothing here calls the library.
#ifndef MSV_TESTS_SUPPORT_VAR_TEXT_REFERENCE_H
#define MSV_TESTS_SUPPORT_VAR_TEXT_REFERENCE_H

#include <string>
#include <vector>

std::string ReadTextFile(const std::string &path);
void WriteTextFile(const std::string &path, const std::string &text);

// The count numbers after the first line of text that begins with id; fewer when the text
// ends or a field does not read.
std::vector<double> SectionNumbers(const std::string &text, const std::string &id, size_t count);
bool HasLine(const std::string &text, const std::string &id);

struct VarSpecification {
  int nvars = 0, npre = 0, nstates = 0, nobs = 0;
  std::vector<double> Y;  // row t - 1 holds y_t, nvars per row
  std::vector<double> X;  // npre per row
};

// One point: the transition matrix (row-major as written) and per state A0 (nvars x nvars),
// Aplus (npre x nvars) and the diagonal of Zeta, row-major as written.
struct VarPoint {
  std::vector<double> Q;
  std::vector<std::vector<double>> A0, Aplus, zeta;
  // Every number of the point in file order, for comparisons.
  std::vector<double> All() const;
};

VarSpecification ReadVarSpecification(const std::string &text);
// The point under header; complete is false when a section is missing or short.
VarPoint ReadVarPoint(const std::string &text, const std::string &header, const VarSpecification &spec,
                      bool *complete = nullptr);

// ln p(y_1..y_T) of the switching VAR at the point, the states integrated out by a filter
// that starts from the uniform distribution over the states.
double FilteredLogLikelihood(const VarSpecification &spec, const VarPoint &point);

// max over B and Sigma of the Gaussian VAR y_t' = x_t' B + u_t': -T n/2 (ln 2 pi + 1)
// - T/2 ln det Sigma_OLS.
double GaussianVarMaximum(const VarSpecification &spec);

#endif
