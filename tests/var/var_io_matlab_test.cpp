// Import of the prepared input file: translation tables from the controlling-states tables,
// the starting values in every state, agreement of the two builders, the round trip through
// the initialisation-file sections, the layout of the blocks' rows, and the loaders' stops.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "arrays/array.h"
#include "switch/state_files.h"
#include "switch/state_model.h"
#include "var/var_io.h"
#include "var/var_io_matlab.h"
#include "var/var_parameters.h"
#include "support/child_process.h"
#include "support/prepared_file.h"
#include "support/var_text_reference.h"

namespace {

T_VAR_Parameters *Theta(TStateModel *model) { return static_cast<T_VAR_Parameters *>(model->theta); }

std::vector<int> Row(int **table, int j) { return std::vector<int>(table[j], table[j] + kb_DimA(table[j])); }

struct Files {
  ScratchDirectory dir;
  std::string prepared, states;
  Files(const SectionFile &p, const SectionFile &s) : prepared(dir.File("prepared.txt")), states(dir.File("states.txt")) {
    WriteTextFile(prepared, p.Text());
    WriteTextFile(states, s.Text());
  }
};

// The line that follows a reader's stop, naming the file it was reading.
std::string Reading(const std::string &file) { return "Error while reading " + file + "\n"; }

TStateModel *Import(const Files &files) {
  TStateModel *model = Combine_matlab_standard(files.prepared.c_str(), files.states.c_str());
  ReadConstantParameters(files.prepared.c_str(), model);
  return model;
}

// Chains of 2 and 3 states. Equation 0: coefficients driven by both chains, variance by the
// second; equation 1: coefficients by neither, variance by the first. The composite state i
// is (i / 3, i % 3), the first listed chain most significant.
TEST(MatlabImport, TranslationTablesOfTwoChains) {
  Files files(PreparedFile(2, 1, 8, 7), FlatStateFile({2, 3}, {{1, 1}, {0, 0}}, {{0, 1}, {1, 0}}));
  TStateModel *model = Import(files);
  T_VAR_Parameters *p = Theta(model);

  EXPECT_EQ(p->nstates, 6);  // the flat file's, not the prepared file's nStates of 7
  EXPECT_EQ(p->nobs, 8);
  EXPECT_EQ(p->npre, 3);
  EXPECT_EQ(p->Specification, SPEC_ORN_KEL | SPEC_RANDOM_WALK);
  EXPECT_EQ(Row(p->coef_states, 0), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(Row(p->var_states, 0), (std::vector<int>{0, 1, 2, 0, 1, 2}));
  EXPECT_EQ(Row(p->coef_states, 1), (std::vector<int>{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Row(p->var_states, 1), (std::vector<int>{0, 0, 0, 1, 1, 1}));
  EXPECT_EQ(p->n_coef_states[0], 6);
  EXPECT_EQ(p->n_var_states[0], 3);
  EXPECT_EQ(p->n_coef_states[1], 1);
  EXPECT_EQ(p->n_var_states[1], 2);
  EXPECT_DOUBLE_EQ(p->lambda_prior, 0.25);
  FreeStateModel(model);
}

// Every coefficient state holds the estimates, every Zeta is 1, and Q is the Kronecker
// product of the chains' prior means (counts 9 on the diagonal, 1 off it).
TEST(MatlabImport, StartingValuesInEveryState) {
  Files files(PreparedFile(2, 2, 9, 2), FlatStateFile({2, 3}, {{1, 0}, {1, 1}}, {{1, 1}, {0, 1}}));
  TStateModel *model = Import(files);
  T_VAR_Parameters *p = Theta(model);
  for (int j = 0; j < p->nvars; j++) {
    for (int k = 0; k < p->n_coef_states[j]; k++) {
      for (int i = 0; i < p->nvars; i++) EXPECT_EQ(p->A0[j][k]->v[i], StartingA0(i, j));
      for (int i = 0; i < p->npre; i++) EXPECT_EQ(p->Aplus[j][k]->v[i], StartingAplus(i, j));
    }
    for (int k = 0; k < p->n_var_states[j]; k++) EXPECT_EQ(p->Zeta[j][k], 1.0);
  }
  auto mean = [](int n, int i, int j) { return (i == j ? 9.0 : 1.0) / (9.0 + (n - 1)); };
  TMatrix Q = model->sv->Q;
  for (int i = 0; i < 6; i++)
    for (int j = 0; j < 6; j++)
      EXPECT_NEAR(Q->M[i + 6 * j], mean(2, i / 3, j / 3) * mean(3, i % 3, j % 3), 1e-15) << i << "," << j;
  EXPECT_EQ(model->ValidTransitionMatrix, 1);
  FreeStateModel(model);
}

// The sections regimeseed writes read back into the same model with the same values.
TEST(MatlabImport, InitialisationSectionsReadBack) {
  Files files(PreparedFile(2, 1, 10, 2), FlatStateFile({2, 3}, {{1, 1}, {0, 0}}, {{0, 1}, {1, 0}}));
  TStateModel *model = Import(files);
  std::string init = files.dir.File("init.dat");
  FILE *f = std::fopen(init.c_str(), "w");
  ASSERT_NE(f, nullptr);
  Write_VAR_Specification(f, nullptr, model);
  WriteTransitionMatrices(f, nullptr, "Initial: ", model);
  Write_VAR_Parameters(f, nullptr, "Initial: ", model);
  std::fclose(f);

  TStateModel *back = Read_VAR_Specification(nullptr, init.c_str());
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(ReadTransitionMatrices(nullptr, init.c_str(), "Initial: ", back), 1);
  ASSERT_EQ(Read_VAR_Parameters(nullptr, init.c_str(), "Initial: ", back), 1);
  T_VAR_Parameters *p = Theta(model), *q = Theta(back);
  for (int j = 0; j < p->nvars; j++) {
    EXPECT_EQ(Row(q->coef_states, j), Row(p->coef_states, j));
    EXPECT_EQ(Row(q->var_states, j), Row(p->var_states, j));
  }
  EXPECT_EQ(q->Specification, p->Specification);
  for (int k = 0; k < 36; k++) EXPECT_NEAR(back->sv->Q->M[k], model->sv->Q->M[k], 1e-14);
  double L = LogLikelihood_StatesIntegratedOut(model);
  EXPECT_TRUE(std::isfinite(L) && L > -1e300) << L;
  EXPECT_NEAR(LogLikelihood_StatesIntegratedOut(back), L, 1e-10);
  EXPECT_NEAR(LogPrior_VAR(back), LogPrior_VAR(model), 1e-10);
  FreeStateModel(back);
  FreeStateModel(model);
}

// The single-file builder with every equation of type 2 is the model of one chain that drives
// every variance and no coefficient.
TEST(MatlabImport, SingleFileBuilderAgreesWithTheFlatFile) {
  Files files(PreparedFile(2, 1, 12, 2), FlatStateFile({2}, {{0}, {0}}, {{1}, {1}}));
  TStateModel *flat = Import(files);
  TStateModel *single = CreateStateModel_VAR_matlab(files.prepared.c_str());
  ReadConstantParameters(files.prepared.c_str(), single);
  T_VAR_Parameters *p = Theta(flat), *q = Theta(single);
  for (int j = 0; j < 2; j++) {
    EXPECT_EQ(Row(q->coef_states, j), (std::vector<int>{0, 0}));
    EXPECT_EQ(Row(q->var_states, j), (std::vector<int>{0, 1}));
  }
  EXPECT_EQ(q->Specification, p->Specification);
  for (int k = 0; k < 4; k++) EXPECT_NEAR(single->sv->Q->M[k], flat->sv->Q->M[k], 1e-15);
  EXPECT_NEAR(LogLikelihood_StatesIntegratedOut(single), LogLikelihood_StatesIntegratedOut(flat), 1e-12);
  EXPECT_NEAR(LogPrior_VAR(single), LogPrior_VAR(flat), 1e-12);
  FreeStateModel(single);
  FreeStateModel(flat);
}

TEST(MatlabImport, SingleFileBuilderEquationTypes) {
  SectionFile prepared = PreparedFile(2, 1, 6, 3);
  prepared.Set("//== indxEqnTv_m: nvar-by-2 ==//", "1 1\n2 3\n");
  Files files(prepared, SectionFile());
  TStateModel *model = CreateStateModel_VAR_matlab(files.prepared.c_str());
  T_VAR_Parameters *p = Theta(model);
  EXPECT_EQ(Row(p->coef_states, 0), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(Row(p->var_states, 0), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(Row(p->coef_states, 1), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(Row(p->var_states, 1), (std::vector<int>{0, 0, 0}));
  FreeStateModel(model);
}

const char kDimensions[] = "//== lags, nvar, nStates, T ==//";
const char kA0Counts[] = "//== n0const: nvar-by-1 ==//";
const char kAplusCounts[] = "//== npconst: nvar-by-1 ==//";
const char kU[] = "//== Uiconst: cell(nvar,1) and nvar-by-n0const(i) for the ith cell (equation) ==//";
const char kH0[] = "//== H0barconstcell: cell(nvar,1) and n-by-n for the ith cell (equation) ==//";
const char kHp[] = "//== Hpbarconstcell: cell(nvar,1) and ncoef-by-ncoef for the ith cell (equation) ==//";
const char kY[] = "//== Yleft -- Y: T-by-nvar ==//";
const char kX[] = "//== Xright -- X: T-by-ncoef ==//";
const char kA0hat[] = "//== A0hat: nvar-by-nvar ==//";
const char kAphat[] = "//== Aphat: ncoef(lags*nvar+1)-by-nvar ==//";
const char *const kMatrixBlocks[] = {kU, kH0, kHp, kY, kX, kA0hat, kAphat};

// The numbers the model holds from the matrix block id, in the order the block writes them
// (each matrix row by row).
std::vector<double> ModelBlock(const T_VAR_Parameters *p, const std::string &id) {
  std::vector<double> x;
  auto rows = [&x](TMatrix *A, int n) {
    for (int j = 0; j < n; j++)
      for (int i = 0; i < A[j]->nrows; i++)
        for (int k = 0; k < A[j]->ncols; k++) x.push_back(A[j]->M[i + k * A[j]->nrows]);
  };
  if (id == kU) rows(p->U, p->nvars);
  if (id == kH0) rows(p->A0_prior, p->nvars);
  if (id == kHp) rows(p->Aplus_prior, p->nvars);
  for (int t = 1; t <= p->nobs; t++) {
    if (id == kY) x.insert(x.end(), p->Y[t]->v, p->Y[t]->v + p->nvars);
    if (id == kX) x.insert(x.end(), p->X[t]->v, p->X[t]->v + p->npre);
  }
  for (int i = 0; id == kA0hat && i < p->nvars; i++)
    for (int j = 0; j < p->nvars; j++) x.push_back(p->A0[j][0]->v[i]);
  for (int i = 0; id == kAphat && i < p->npre; i++)
    for (int j = 0; j < p->nvars; j++) x.push_back(p->Aplus[j][0]->v[i]);
  return x;
}

// Row edits (row k of a block, given without its newline): a number in front, one more at the
// end, the last one dropped, the row split after its first number, blank lines around it, a
// carriage return before its newline.
using RowEdit = std::string (*)(int, const std::string &);
std::string Dated(int k, const std::string &row) { return std::to_string(1959 + k) + ".25 " + row; }
std::string Extra(int, const std::string &row) { return row + " 7"; }
std::string Dropped(int, const std::string &row) {
  return row.substr(0, row.find_last_of(' ', row.find_last_not_of(' ')));
}
std::string Split(int, const std::string &row) {
  return "\t" + row.substr(0, row.find(' ')) + "\n   " + row.substr(row.find(' '));
}
std::string Spaced(int, const std::string &row) { return "\n" + row + "\n"; }
std::string Crlf(int, const std::string &row) { return row + "\r"; }
std::string Noted(int, const std::string &row) { return row + " % 1960Q1"; }

// Block id with row r (counted from 1 over its lines that are not blank) edited; every row for
// r = 0.
void EditBlock(SectionFile &f, const char *id, RowEdit edit, int r = 0) {
  f.Set(id, EditRows(f.Body(id), [&](int k, const std::string &row) { return r == 0 || k == r ? edit(k, row) : row; }));
}

// Every row of a matrix block ends at the end of a line: it may go on over several lines, but
// a row that shares its line with another number is refused, naming the section and the row,
// instead of shifting every later row. Three variables and one lag: every matrix of 3 or 4
// columns, U, H0 and Hp three matrices each, six observations.
TEST(MatlabImport, RowsOfTheBlocksEndTheirLines) {
  const SectionFile original = PreparedFile(3, 1, 6, 2);
  const SectionFile states = FlatStateFile({2}, {{1}, {0}, {0}}, {{1}, {1}, {1}});
  const std::string after = "Error after line identifier ";
  auto refused = [&](const char *id, const std::string &row, int numbers) {
    return after + id + ": " + row + " is not alone on its line (a row holds " + std::to_string(numbers) +
           " numbers)\n";
  };
  const struct {
    const char *why;
    std::function<void(SectionFile &)> damage;
    std::string err;  // empty: read, every block holding the numbers of the original
  } cases[] = {
      {"a date column in front of the observations", [](SectionFile &f) { EditBlock(f, kY, Dated); },
       refused(kY, "row 1", 3)},
      {"an extra number in the last observation", [](SectionFile &f) { EditBlock(f, kY, Extra, 6); },
       refused(kY, "row 6", 3)},
      {"an extra column in a row of regressors", [](SectionFile &f) { EditBlock(f, kX, Extra, 3); },
       refused(kX, "row 3", 4)},
      {"an extra number in a restriction", [](SectionFile &f) { EditBlock(f, kU, Extra, 5); },
       refused(kU, "row 2 of cell 2", 3)},
      {"an extra number in the last row of the last A0 prior", [](SectionFile &f) { EditBlock(f, kH0, Extra, 9); },
       refused(kH0, "row 3 of cell 3", 3)},
      {"an extra number in the first row of an Aplus prior", [](SectionFile &f) { EditBlock(f, kHp, Extra, 1); },
       refused(kHp, "row 1 of cell 1", 4)},
      {"an extra number in the starting A0", [](SectionFile &f) { EditBlock(f, kA0hat, Extra, 2); },
       refused(kA0hat, "row 2", 3)},
      {"an extra number in the last row of the starting Aplus", [](SectionFile &f) { EditBlock(f, kAphat, Extra, 4); },
       refused(kAphat, "row 4", 3)},
      // The short row takes the first number of the next line, which then holds the rest of
      // the next row.
      {"a missing number in an observation", [](SectionFile &f) { EditBlock(f, kY, Dropped, 2); },
       refused(kY, "row 2", 3)},
      {"a missing number in a restriction", [](SectionFile &f) { EditBlock(f, kU, Dropped, 1); },
       refused(kU, "row 1 of cell 1", 3)},
      {"a missing number in the last row of a block runs into the next identifier",
       [](SectionFile &f) { EditBlock(f, kA0hat, Dropped, 3); }, after + kA0hat + "\n"},
      {"two rows of regressors on one line",
       [](SectionFile &f) {
         std::string x = f.Body(kX);
         f.Set(kX, x.replace(x.find('\n', x.find('\n') + 1), 1, " "));
       },
       refused(kX, "row 2", 4)},
      {"a note after a row on its line", [](SectionFile &f) { EditBlock(f, kY, Noted, 1); }, refused(kY, "row 1", 3)},
      {"every row of every block split over two lines",
       [](SectionFile &f) {
         for (const char *id : kMatrixBlocks) EditBlock(f, id, Split);
       },
       ""},
      {"blank lines between the rows",
       [](SectionFile &f) {
         for (const char *id : kMatrixBlocks) EditBlock(f, id, Spaced);
       },
       ""},
      {"rows after T",
       [](SectionFile &f) {
         f.Set(kY, f.Body(kY) + "9 9 9\n1 e 2\n");
         f.Set(kX, f.Body(kX) + "9 9\n");
       },
       ""},
      {"a comment line after every block",
       [](SectionFile &f) {
         for (const char *id : kMatrixBlocks) f.Set(id, f.Body(id) + "% written by the preparation step\n");
       },
       ""},
      {"n0const and npconst on one line",
       [](SectionFile &f) {
         f.Set(kA0Counts, "3 3 3\n");
         f.Set(kAplusCounts, "4 4 4 \n");
       },
       ""},
      {"n0const and npconst over lines of one and two",
       [](SectionFile &f) {
         f.Set(kA0Counts, "3\n3 3\n");
         f.Set(kAplusCounts, "4 4\n\n4\n");
       },
       ""},
      {"Windows line ends",
       [](SectionFile &f) {
         for (const char *id : {kDimensions, kA0Counts, kAplusCounts, kU, kH0, kHp, kY, kX, kA0hat, kAphat})
           EditBlock(f, id, Crlf);
       },
       ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    SectionFile damaged = original;
    c.damage(damaged);
    Files files(damaged, states);
    if (!c.err.empty()) {
      ChildResult r = RunInChild([&] { Import(files); });
      ASSERT_TRUE(r.exited);
      EXPECT_EQ(r.status, 128);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, c.err + Reading(files.prepared));
      continue;
    }
    TStateModel *model = Import(files);
    const std::string text = original.Text();
    for (const char *id : kMatrixBlocks) EXPECT_EQ(ModelBlock(Theta(model), id), BlockNumbers(text, id)) << id;
    FreeStateModel(model);
  }
}

// A singular prior variance is refused on its section before the priors are set.
TEST(MatlabImport, SingularPriorVariances) {
  const struct {
    const char *why, *id;
    std::string body;
  } cases[] = {
      {"A0 prior variance zero", kH0, Rows({{0, 0}, {0, 0}}) + Rows({{4, 0}, {0, 4}})},
      {"A0 prior variance of rank one", kH0, Rows({{4, 0}, {0, 4}}) + Rows({{1, 2}, {2, 4}})},
      {"Aplus prior variance zero", kHp,
       Rows({{5, 0, 0}, {0, 6, 0}, {0, 0, 7}}) + Rows({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}})},
      {"Aplus prior variance with a zero row", kHp,
       Rows({{5, 0, 0}, {0, 0, 0}, {0, 0, 7}}) + Rows({{5, 0, 0}, {0, 6, 0}, {0, 0, 7}})},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    SectionFile prepared = PreparedFile(2, 1, 5, 2);
    prepared.Set(c.id, c.body);
    Files files(prepared, FlatStateFile({2}, {{0}, {0}}, {{1}, {1}}));
    ChildResult r = RunInChild([&] { Import(files); });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 128);
    EXPECT_EQ(r.err, std::string("Error after line identifier ") + c.id + "\n" + Reading(files.prepared));
  }
}

// Stops of the loaders that the programs' table does not reach.
TEST(MatlabImport, Stops) {
  SectionFile type4 = PreparedFile(1, 1, 5, 2), type7 = PreparedFile(1, 1, 5, 2);
  type4.Set("//== indxEqnTv_m: nvar-by-2 ==//", "1 4\n");
  type7.Set("//== indxEqnTv_m: nvar-by-2 ==//", "1 7\n");
  Files four(type4, SectionFile()), seven(type7, SectionFile());
  Files ok(PreparedFile(1, 1, 5, 2), FlatStateFile({2}, {{0}}, {{1}}));
  SectionFile sizes = PreparedFile(2, 1, 5, 2);
  sizes.Set("//== npconst: nvar-by-1 ==//", "4\n4\n");
  Files npconst(sizes, FlatStateFile({2}, {{0}, {0}}, {{1}, {1}}));
  const std::string missing = four.dir.File("nosuch.txt");
  const struct {
    const char *why;
    std::function<void()> body;
    std::string out, err;
  } cases[] = {
      {"starting values: file missing",
       [&] { ReadConstantParameters(missing.c_str(), Import(ok)); },
       "Unable to read the input data file: " + missing + "\n", ""},
      {"single-file builder: file missing", [&] { CreateStateModel_VAR_matlab(missing.c_str()); },
       "Unable to read the input data file: " + missing + "\n", ""},
      {"npconst checked from the last equation", [&] { Import(npconst); }, "",
       "V[1] not 3 x 3\n" + Reading(npconst.prepared)},
      {"single-file builder: type 4", [&] { CreateStateModel_VAR_matlab(four.prepared.c_str()); }, "",
       "Case 4 not implimented.\n"},
      {"single-file builder: unknown type", [&] { CreateStateModel_VAR_matlab(seven.prepared.c_str()); }, "",
       "Unknown type.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    ChildResult r = RunInChild(c.body);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
