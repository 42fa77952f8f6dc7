// Fixtures for the import of the prepared input file: identifier-line files kept as ordered
// sections (so that a test can drop or replace one), builders of prepared input files and
// flat state files, the numbers of a section of a written file, and a scratch directory.
// Whole files are read and written with var_text_reference.h.
#ifndef MSV_TESTS_SUPPORT_PREPARED_FILE_H
#define MSV_TESTS_SUPPORT_PREPARED_FILE_H

#include <functional>
#include <string>
#include <vector>

// An identifier-line file: each section is its identifier line followed by its body.
class SectionFile {
 public:
  void Add(const std::string &id, const std::string &body);
  // Replaces the body of section id (which must exist).
  void Set(const std::string &id, const std::string &body);
  // The body of section id (which must exist).
  std::string Body(const std::string &id) const;
  void Remove(const std::string &id);
  std::string Text() const;

 private:
  struct Section {
    std::string id, body;
  };
  std::vector<Section> sections_;
};

// Rows of numbers, one line per row, blank-separated with 17 significant digits.
std::string Rows(const std::vector<std::vector<double>> &rows);

// text with every line that holds more than white space replaced by edit(k, line), k counting
// those lines from 1 and line given without its newline; the result may span several lines or
// none. Lines of white space only are kept as they are.
std::string EditRows(const std::string &text, const std::function<std::string(int, const std::string &)> &edit);

// A prepared input file for nvar variables, lags lags and T observations (nStates given as
// nstates): data from a fixed smooth series, U[j] = I, npconst = npre, gxia 2, gxib 3,
// H0 = 4 I, Hp = diag(5, 6, ...), sigma 0.5, Galpha with 9 on the diagonal and 1 off it,
// every equation of type 2, and the starting estimates of StartingA0 and StartingAplus.
SectionFile PreparedFile(int nvar, int lags, int T, int nstates);
double StartingA0(int i, int j);
double StartingAplus(int i, int j);

// A flat state file of independent chains with states[d] states each (Dirichlet counts 9 on
// the diagonal and 1 off it) and the two controlling-states tables, one row per equation.
SectionFile FlatStateFile(const std::vector<int> &states, const std::vector<std::vector<int>> &coefficients,
                          const std::vector<std::vector<int>> &variances);

// The numbers of the block after the line id in text, up to the next line that begins with
// "//"; an absent section gives an empty list.
std::vector<double> BlockNumbers(const std::string &text, const std::string &id);

// A new directory under the temporary directory, removed with everything in it.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory &) = delete;
  ScratchDirectory &operator=(const ScratchDirectory &) = delete;
  const std::string &path() const { return path_; }
  std::string File(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

bool FileExists(const std::string &path);
// The names in a directory, sorted.
std::vector<std::string> DirectoryEntries(const std::string &path);

#endif
