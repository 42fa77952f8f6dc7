/*
 * Checks that a VAR model written to the sectioned text format can be read back without loss, and
 * that damaged text is refused at the right section. Fixture models go to scratch files through
 * the writers, and what comes back is compared as text, as parameter values or as log densities.
 * The specification is read first because that call creates the model which the transition
 * matrices and parameters then fill. Broken inputs are edits of a freshly written specification,
 * addressed by identifier line. Reads expected to end the process run in a child, so that the exit
 * status and error text can be compared. The likelihood and reduced-form tests recompute the
 * results with plain loops and naive matrix products.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "error/error.h"
#include "matrix/matrix.h"
#include "support/child_process.h"
#include "support/var_fixtures.h"
#include "switch/state_files.h"
#include "switch/state_model.h"
#include "var/var_io.h"
#include "var/var_parameters.h"

namespace {

// Specification, transition matrices and VAR parameters under one header, in one file.
void WriteModel(const std::string &path, TStateModel *model, const char *header) {
  // The three writers share one stream, so their sections follow one another in the file. Given a
  // file name instead of a stream, as in other tests here, a writer opens the file itself.
  FILE *f = std::fopen(path.c_str(), "w");
  Write_VAR_Specification(f, nullptr, model);
  WriteTransitionMatrices(f, nullptr, header, model);
  Write_VAR_Parameters(f, nullptr, header, model);
  std::fclose(f);
}

// Counterpart of WriteModel; header must be the one used for writing, since it is part of the
// identifiers being searched for. Failures are recorded with EXPECT because the ASSERT macros need
// a function that returns void. The caller frees the model.
TStateModel *ReadModel(const std::string &path, const char *header) {
  FILE *f = std::fopen(path.c_str(), "r");
  TStateModel *model = Read_VAR_Specification(f, nullptr);
  EXPECT_EQ(ReadTransitionMatrices(f, nullptr, header, model), 1);
  EXPECT_EQ(Read_VAR_Parameters(f, nullptr, header, model), 1);
  std::fclose(f);
  return model;
}

struct RoundTripCase {
  const char *name;
  VarSpec spec;
};

std::vector<RoundTripCase> RoundTripCases() {
  // Three Markov states with unequal tables: equation 0 has two coefficient states, the last two
  // Markov states sharing one, and equation 1 has a single one, while the variances have two and
  // three. Row lengths and counts that differ between equations show up any mix-up of the two.
  VarSpec mixed = TwoStateSpec(0);
  mixed.nstates = 3;
  mixed.coef_states = {{0, 1, 1}, {0, 0, 0}};
  mixed.var_states = {{0, 0, 1}, {0, 1, 2}};
  mixed.dim_b0 = {1, 2};
  mixed.dim_bplus = {0, 2};  // equation 0 without V
  mixed.w_given = {1, 0};    // only equation 0 with W
  return {{"general", TwoStateSpec(0)},
          {"random walk", TwoStateSpec(SPEC_RANDOM_WALK)},
          {"Orne-Kel", TwoStateSpec(SPEC_ORN_KEL)},
          {"general, missing V and W", mixed}};
}

TEST(VarIo, SpecificationAndParametersReadWrittenReadWrittenByteForByte) {
  unsigned seed = 200;
  for (const RoundTripCase &c : RoundTripCases()) {
    TStateModel *model = CreateVarModel(c.spec, seed++);
    T_VAR_Parameters *p = VarTheta(model);
    // Gives the scales different values, 0.25 and 0.75 in equation 0 and 1.25 and 1.75 in equation
    // 1 with two coefficient states, so that one read into the wrong place changes the text. These
    // are exact binary fractions, so printing them loses nothing.
    for (int j = 0; j < p->nvars; j++)
      for (int k = 0; k < p->n_coef_states[j]; k++) p->A0_Metropolis_Scale[j][k] = 0.25 + j + 0.5 * k;
    std::string first = ScratchPath("first.dat"), second = ScratchPath("second.dat"), third = ScratchPath("third.dat");
    // The chain is built model, first file, model, second file, model, third file. Equal second
    // and third files show that reading and writing has settled; an equal first file shows that
    // nothing was lost on the very first pass either.
    WriteModel(first, model, "Initial: ");
    TStateModel *again = ReadModel(first, "Initial: ");
    WriteModel(second, again, "Initial: ");
    TStateModel *third_model = ReadModel(second, "Initial: ");
    WriteModel(third, third_model, "Initial: ");
    std::string text = ReadWholeFile(second);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(ReadWholeFile(third), text) << c.name;
    EXPECT_EQ(ReadWholeFile(first), text) << c.name;  // 15 significant digits survive a read
    // The lambda section has to be present exactly when the Orne-Kel bit is set. Comparing the
    // masked bit with 0 turns it into a bool that can be matched with the result of the search.
    EXPECT_EQ(text.find("//== Variance of Gaussian prior on lambda ==//") != std::string::npos,
              (p->Specification & SPEC_ORN_KEL) != 0)
        << c.name;
    EXPECT_EQ(VarTheta(again)->Specification, p->Specification) << c.name;
    for (int j = 0; j < p->nvars; j++) {  // sections only for the columns that have V or W
      // Sections number the columns from 1, the arrays from 0.
      std::string n = std::to_string(j + 1);
      EXPECT_EQ(text.find("//== V[" + n + "] ==//") != std::string::npos, p->V[j] != nullptr) << c.name;
      EXPECT_EQ(text.find("//== W[" + n + "] ==//") != std::string::npos, p->W[j] != nullptr) << c.name;
    }
    EXPECT_NEAR(LogPrior_VAR(again), LogPrior_VAR(third_model), 1e-9) << c.name;
    std::remove(first.c_str());
    std::remove(second.c_str());
    std::remove(third.c_str());
    FreeStateModel(third_model);
    FreeStateModel(again);
    FreeStateModel(model);
  }
}

// The text of a written specification; sections are located by their identifier lines.
std::string SpecificationText(const VarSpec &spec) {
  TStateModel *model = CreateVarModel(spec, 7);
  std::string path = ScratchPath("base.dat");
  FILE *f = std::fopen(path.c_str(), "w");
  Write_VAR_Specification(f, nullptr, model);
  // Closing flushes the stream; without it the read below could find a short or empty file.
  std::fclose(f);
  FreeStateModel(model);
  std::string text = ReadWholeFile(path);
  std::remove(path.c_str());
  return text;
}

// Replaces the block after the identifier line (up to the next empty line).
std::string SetBlock(std::string text, const std::string &id, const std::string &block) {
  // Searching for the identifier together with its newline ties the match to the end of a line,
  // and the block then starts right after it.
  size_t at = text.find(id + "\n");
  EXPECT_NE(at, std::string::npos) << id;
  // The end found is the block's own last newline, so the empty line that closes the section
  // survives the replacement. A block passed with a trailing newline merely leaves one more empty
  // line.
  size_t begin = at + id.size() + 1, end = text.find("\n\n", begin);
  return text.replace(begin, end - begin, block);
}

// Takes out the identifier line alone. The section's numbers stay behind, after the block before
// them, so the reader fails because the identifier is not found and not because the file is
// shorter.
std::string RemoveSection(std::string text, const std::string &id) {
  size_t at = text.find(id + "\n");
  EXPECT_NE(at, std::string::npos) << id;
  return text.replace(at, id.size() + 1, "");
}

// Replaces the first number of the block after the identifier line by value.
std::string ReplaceFirstNumberAfter(std::string text, const std::string &id, const std::string &value) {
  // Leading blanks and newlines are skipped and the number ends at the next one, so the rest of
  // the block stays as written. The section keeps its count of numbers, and a refusal must come
  // from the value itself.
  size_t at = text.find(id + "\n");
  EXPECT_NE(at, std::string::npos) << id;
  size_t begin = text.find_first_not_of(" \n", at + id.size() + 1);
  size_t end = text.find_first_of(" \n", begin);
  return text.replace(begin, end - begin, value);
}

// One damaged specification: change is applied to the text of the chosen base, and the reader must
// then end the process with this status and exactly this error output. In the table, status 128
// goes with the message that names a section, and the other statuses go with errors from
// constructors or from the comparison with the state variables.
struct ReaderCase {
  const char *name;
  int base;  // 0: general, 2 variables, 1 lag, a constant; 1: two exogenous, full V; 2: no lags
  std::function<std::string(const std::string &)> change;
  int status;
  std::string err;
};

// The whole expected error output. The section named need not be the edited one: setting the
// specification code to 1 is reported on the lambda section, which that code makes necessary.
std::string UserError(const std::string &id) { return "Error after line identifier " + id + "\n"; }

const char kSpec[] = "//== Specification (0=default  1=Orne-Kel  2=Random Walk) ==//";
const char kAplusCounts[] = "//== Number of free parameters in each column of Aplus ==//";

// The dimensions behind the cases: the number of predetermined variables is variables times lags
// plus exogenous variables, 2 * 1 + 1 = 3 in base 0. With lags at -1 it becomes -1, and with -3
// exogenous variables also -1, so the matrices cannot be made. Rows of the translation tables are
// equations and columns are Markov states.
std::vector<ReaderCase> ReaderCases() {
  return {
      {"missing section", 0, [](const std::string &t) { return RemoveSection(t, "//== Number Lags ==//"); }, 128,
       UserError("//== Number Lags ==//")},
      {"number that does not read", 0,
       [](const std::string &t) { return SetBlock(t, "//== U[2] ==//", "1.0 0.0\nx 1.0"); }, 128,
       UserError("//== U[2] ==//")},
      {"too few numbers", 0, [](const std::string &t) { return SetBlock(t, "//== Data X (nobs x npre) ==//", "1 2 3"); },
       128, UserError("//== Data X (nobs x npre) ==//")},
      // Dimensions that no record can have fail where the Part puts them: in the array and
      // matrix constructors, or in the record's constructor once everything is read.
      {"no variables", 0, [](const std::string &t) { return SetBlock(t, "//== Number Variables ==//", "0"); },
       ERR_ARGUMENT, "Argument error.\n"},
      {"negative lags", 0, [](const std::string &t) { return SetBlock(t, "//== Number Lags ==//", "-1"); }, 1,
       "Matrices/vectors not conformable.\n"},
      {"negative lags, predetermined count still positive", 0,
       [](const std::string &t) {
         // The count stays at 2 * (-1) + 5 = 3, so all matrices keep their proper sizes and the
         // whole file reads. The negative lag count is then caught by the record's constructor.
         return SetBlock(SetBlock(t, "//== Number Lags ==//", "-1"), "//== Exogenous Variables ==//", "5");
       },
       1, "CreateTheta_VAR():  Invalid arguments passed.\n"},
      {"negative exogenous count", 0,
       [](const std::string &t) { return SetBlock(t, "//== Exogenous Variables ==//", "-3"); }, 1,
       "Matrices/vectors not conformable.\n"},
      {"negative exogenous count, predetermined count still positive", 0,
       [](const std::string &t) {
         // Again 2 * 2 - 1 = 3, which hides the negative exogenous count from the matrix
         // constructors.
         return SetBlock(SetBlock(t, "//== Number Lags ==//", "2"), "//== Exogenous Variables ==//", "-1");
       },
       1, "CreateTheta_VAR():  Invalid arguments passed.\n"},
      {"predetermined count beyond what the file holds", 0,
       [](const std::string &t) { return SetBlock(t, "//== Number Lags ==//", "2000000000"); }, 128,
       "Error after line identifier //== Number Lags ==//\n"},
      {"integer out of range", 0,
       [](const std::string &t) { return SetBlock(t, "//== Number Lags ==//", "99999999999"); }, 128,
       UserError("//== Number Lags ==//")},
      {"no free A0 parameter", 0,
       [](const std::string &t) {
         // Column 2 would need a U with two rows and no columns, which the matrix constructor
         // refuses.
         return SetBlock(t, "//== Number of free parameters in each column of A0 ==//", "2 0 ");
       },
       1, "Matrices/vectors not conformable.\n"},
      {"no free A0 parameter in column 2, U[1] missing", 0,
       [](const std::string &t) {
         // Two faults at once fix the order of work: U[1] is read before the matrix for column 2
         // is made. A reader that made all the matrices first would stop with status 1, as in the
         // case above.
         return RemoveSection(SetBlock(t, "//== Number of free parameters in each column of A0 ==//", "2 0 "),
                              "//== U[1] ==//");
       },
       128, UserError("//== U[1] ==//")},
      {"V wider than the predetermined variables", 0,
       [](const std::string &t) { return SetBlock(t, kAplusCounts, "4 3 "); }, 128, UserError(kAplusCounts)},
      {"negative coefficient state", 0,
       [](const std::string &t) {
         // The -1 is equation 1's coefficient state in the first Markov state. It would index in
         // front of the parameter arrays, so the table has to be refused as soon as it is read.
         return SetBlock(t, "//== Translation table for coefficient states ==//", "   0    1 \n  -1    1 \n");
       },
       128, UserError("//== Translation table for coefficient states ==//")},
      {"negative variance state", 0,
       [](const std::string &t) {
         return SetBlock(t, "//== Translation table for variance states ==//", "   0    1 \n   0   -2 \n");
       },
       128, UserError("//== Translation table for variance states ==//")},
      // A state no Markov state uses: its parameters are never read and the coefficient prior's
      // precision multiplier (an integer quotient) would be 0, so the log prior -inf.
      {"coefficient state 0 unused", 0,
       [](const std::string &t) {
         // Equation 0 uses coefficient state 1 in both Markov states and so leaves state 0 without
         // a user.
         return SetBlock(t, "//== Translation table for coefficient states ==//", "   1    1 \n   0    1 \n");
       },
       128, UserError("//== Translation table for coefficient states ==//")},
      {"coefficient state 1 skipped", 0,
       [](const std::string &t) {
         // Equation 1 uses states 0 and 2, which leaves a gap at 1. The states an equation uses
         // must run from 0 without holes.
         return SetBlock(t, "//== Translation table for coefficient states ==//", "   0    1 \n   0    2 \n");
       },
       128, UserError("//== Translation table for coefficient states ==//")},
      {"variance state beyond the Markov states", 0,
       [](const std::string &t) {
         // Two Markov states can tell apart at most variance states 0 and 1, so 4 cannot belong to
         // a table without holes.
         return SetBlock(t, "//== Translation table for variance states ==//", "   0    1 \n   0   4 \n");
       },
       128, UserError("//== Translation table for variance states ==//")},
      // Observations must be finite: one NaN or infinity makes every likelihood NaN or infinite.
      {"observation not a number", 0,
       [](const std::string &t) { return ReplaceFirstNumberAfter(t, "//== Data Y (nobs x nvars) ==//", "nan"); },
       128, UserError("//== Data Y (nobs x nvars) ==//")},
      {"regressor infinite", 0,
       [](const std::string &t) { return ReplaceFirstNumberAfter(t, "//== Data X (nobs x npre) ==//", "-inf"); },
       128, UserError("//== Data X (nobs x npre) ==//")},
      {"restriction infinite", 0,
       [](const std::string &t) { return ReplaceFirstNumberAfter(t, "//== U[1] ==//", "1e400"); }, 128,
       UserError("//== U[1] ==//")},
      {"prior variance not a number", 0,
       [](const std::string &t) {
         return ReplaceFirstNumberAfter(t, "//== Variance of Gaussian prior on column 1 of Aplus ==//", "nan");
       },
       128, UserError("//== Variance of Gaussian prior on column 1 of Aplus ==//")},
      {"unknown specification code", 0, [](const std::string &t) { return SetBlock(t, kSpec, "3"); }, 128,
       UserError(kSpec)},
      {"Orne-Kel without the lambda section", 0, [](const std::string &t) { return SetBlock(t, kSpec, "1"); }, 128,
       UserError("//== Variance of Gaussian prior on lambda ==//")},
      {"Orne-Kel with two exogenous variables", 1, [](const std::string &t) { return SetBlock(t, kSpec, "1"); }, 128,
       UserError(kSpec)},
      {"Orne-Kel with a V that is not full", 0,
       [](const std::string &t) {
         // With three predetermined variables a full V has three columns, and the count of 2 for
         // equation 0 makes it 3 x 2.
         std::string s = SetBlock(t, kSpec, "1");
         s = SetBlock(s, kAplusCounts, "2 3 ");
         // V[1] is rewritten as 3 x 2 to agree with the new count, so the file is consistent and
         // just the Orne-Kel condition fails. The base text has no lambda section, so the expected
         // message also requires this check to come before that section is looked for.
         return SetBlock(s, "//== V[1] ==//", "1 0\n0 1\n0 0\n");
       },
       128, UserError(kAplusCounts)},
      {"random walk with fewer predetermined than variables", 2,
       [](const std::string &t) { return SetBlock(t, kSpec, "2"); }, 128, UserError(kSpec)},
      {"gamma rate not positive", 0,
       [](const std::string &t) { return SetBlock(t, "//== Gamma prior on zeta - b ==//", "0 1.5\n"); }, 128,
       UserError("//== Gamma prior on zeta - b ==//")},
      {"gamma shape not a number", 0,
       [](const std::string &t) { return SetBlock(t, "//== Gamma prior on zeta - a ==//", "nan 1.5\n"); }, 128,
       UserError("//== Gamma prior on zeta - a ==//")},
      {"Metropolis scale infinite", 0,
       [](const std::string &t) { return SetBlock(t, "//== Metropolis kernel scales for A0 ==//", "1 inf\n1 1\n"); },
       128, UserError("//== Metropolis kernel scales for A0 ==//")},
      {"unreadable Metropolis scales", 0,
       [](const std::string &t) { return SetBlock(t, "//== Metropolis kernel scales for A0 ==//", "1 1\n1\n"); },
       128, UserError("//== Metropolis kernel scales for A0 ==//")},
      {"observations differ from the state variables", 0,
       [](const std::string &t) { return SetBlock(t, "//== Number Observations ==//", "7"); }, 1,
       "Read_VAR_Specification():  different values for nobs or nstates\n"},
  };
}

// dim_bplus has to follow the number of predetermined variables. Base 1 has 2 * 1 + 2 = 4 of them
// and base 2 has 2 * 0 + 1 = 1; both keep V full. One predetermined variable against two variables
// is what the random walk case of base 2 relies on.
VarSpec ReaderBase(int base) {
  VarSpec spec = TwoStateSpec(0);
  if (base == 1) {
    spec.nexg = 2;
    spec.dim_bplus = {4, 4};
  } else if (base == 2) {
    spec.nlags = 0;
    spec.dim_bplus = {1, 1};
  }
  return spec;
}

TEST(VarIo, SpecificationReaderErrors) {
  // The order here is the meaning of ReaderCase::base.
  std::string bases[] = {SpecificationText(ReaderBase(0)), SpecificationText(ReaderBase(1)),
                         SpecificationText(ReaderBase(2))};
  std::string path = ScratchPath("broken.dat");
  for (const ReaderCase &c : ReaderCases()) {
    WriteWholeFile(path, c.change(bases[c.base]));
    // The reader ends the process on these inputs, so it must run in a child for the loop to go on
    // to the next case.
    ChildResult r = RunInChild([&] { Read_VAR_Specification(nullptr, path.c_str()); });
    EXPECT_TRUE(r.exited) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
  }
  // The unchanged texts read.
  for (const std::string &text : bases) {
    // A control for the cases above: since the bases themselves read, each stop comes from the
    // edit and not from the text it was applied to.
    WriteWholeFile(path, text);
    TStateModel *model = Read_VAR_Specification(nullptr, path.c_str());
    ASSERT_NE(model, nullptr);
    FreeStateModel(model);
  }
  std::remove(path.c_str());
}

// The block of one section, identifier line and trailing empty line included.
std::string Section(const std::string &text, const std::string &id) {
  // The 2 added takes in both newlines that close the section, so a section cut out with this can
  // be appended elsewhere and still be separated from its neighbours.
  size_t at = text.find(id + "\n");
  return text.substr(at, text.find("\n\n", at) + 2 - at);
}

// One pass through reader and writer. The result shows what the reader understood, in the writer's
// own order and number format, whatever the layout of the input was.
std::string WrittenAgain(const std::string &text) {
  std::string in = ScratchPath("in.dat"), out = ScratchPath("out.dat");
  WriteWholeFile(in, text);
  TStateModel *model = Read_VAR_Specification(nullptr, in.c_str());
  EXPECT_NE(model, nullptr);
  Write_VAR_Specification(nullptr, out.c_str(), model);
  FreeStateModel(model);
  std::string again = ReadWholeFile(out);
  std::remove(in.c_str());
  std::remove(out.c_str());
  return again;
}

TEST(VarIo, SectionsAreFoundWhereverTheyLieAndScalesAreOptional) {
  std::string text = SpecificationText(ReaderBase(0));
  // Dimensions moved behind the data read as the original.
  std::string moved = text;
  // The lag count is needed to size the matrices but now lies behind them, so a reader that went
  // straight through the file would fail. The sections are moved one at a time, and each search
  // runs on the text as already rearranged.
  for (const char *id : {"//== Number Lags ==//", "//== U[1] ==//", kSpec}) {
    std::string block = Section(moved, id);
    moved.erase(moved.find(block), block.size());
    moved += block;
  }
  // The writer puts the sections back in their usual order, so the full text can be compared.
  EXPECT_EQ(WrittenAgain(moved), text);
  // Without the Metropolis section every scale is 1.
  std::string block = Section(text, "//== Metropolis kernel scales for A0 ==//");
  std::string without = text;
  without.erase(without.find(block), block.size());
  std::string ones = "//== Metropolis kernel scales for A0 ==//\n";
  char number[64];
  // Builds the expected block in the writer's format: 14 decimals, which makes 15 significant
  // digits, and a blank after each number.
  std::snprintf(number, sizeof number, "%22.14le ", 1.0);
  // One row for each of the two equations, with one scale for each of its two coefficient states.
  for (int j = 0; j < 2; j++) ones += std::string(number) + number + "\n";
  EXPECT_EQ(Section(WrittenAgain(without), "//== Metropolis kernel scales for A0 ==//"), ones + "\n");
}

TEST(VarIo, InformationDumpLayout) {
  TStateModel *model = CreateVarModel(TwoStateSpec(0), 3);
  T_VAR_Parameters *p = VarTheta(model);
  std::string path = ScratchPath("info.dat");
  Write_VAR_Info(nullptr, path.c_str(), p);
  std::string text = ReadWholeFile(path);
  std::remove(path.c_str());
  const char *order[] = {"//== Number Observations ==//\n6 \n\n", "//== Number Variables ==//\n2 \n\n",
                         "//== Number Lags ==//\n1 \n\n", "//== Exogenous Variables ==//\n1 \n\n",
                         "//== Number of free parameters in jth column of A0 ==//\n2 2 \n\n",
                         "//== U[j] 0 <= j < nvars ==//\n",
                         "//== Number of free parameters in jth column of Aplus ==//\n3 3 \n\n",
                         "//== V[j] 0 <= j < nvars ==//\n", "//== Non-zero W[j] ==//\n0 0 \n\n",
                         "//== W[j] 0 <= j < nvars ==//\n",
                         "//== Gamma prior on Xi ==//\n2.000000 1.500000\n3.000000 1.750000\n\n",
                         "//== Prior on jth column of A0 - Gaussian variance ==//\n",
                         "//== Prior on jth column of Aplus - Gaussian variance ==//\n"};
  size_t at = 0;
  // Each search starts where the previous part was found, so the test checks the order of the
  // sections as well as their presence. A missing part leaves the position alone, and the later
  // parts are still checked.
  for (const char *part : order) {
    size_t next = text.find(part, at);
    EXPECT_NE(next, std::string::npos) << part;
    if (next != std::string::npos) at = next;
  }
  FreeStateModel(model);
}

TEST(VarIo, ReaderWithUserErrorsNotFatalReturnsNull) {
  std::string path = ScratchPath("nonfatal.dat");
  const struct {
    const char *id, *block;
    int status;
  } cases[] = {
      {"//== U[2] ==//", "1.0 0.0\nx 1.0", 0},
      {"//== Translation table for variance states ==//", "0 1\n0 -1\n", 0},
      {kSpec, "5", 1},  // an unknown code ends the program even then
  };
  for (const auto &c : cases) {
    WriteWholeFile(path, SetBlock(SpecificationText(ReaderBase(0)), c.id, c.block));
    ChildResult r = RunInChild([&] {
      // With user errors taken out of the mask, the reader reports them and returns null instead
      // of ending the process. The mask is changed in the child, so the other tests keep theirs.
      kb_SetTerminalErrors(ERR_ALL & ~ERR_USER);
      TStateModel *model = Read_VAR_Specification(nullptr, path.c_str());
      // Makes the outcomes distinct: 0 for a null result, 3 for a model that should not have been
      // returned, and 1 when the reader ended the program itself.
      std::exit(model ? 3 : 0);
    });
    EXPECT_TRUE(r.exited) << c.id;
    EXPECT_EQ(r.status, c.status) << c.id;
    EXPECT_EQ(r.err, UserError(c.id)) << c.id;
  }
  std::remove(path.c_str());
}

// Equation 0 has a coefficient state of its own in each Markov state, while equation 1 shares one
// between the last two; the variances mirror this. Parameter files for it hold repeated columns,
// which must agree when they are read back.
VarSpec ThreeStates() {
  VarSpec spec = TwoStateSpec(0);
  spec.nstates = 3;
  spec.coef_states = {{0, 1, 2}, {0, 1, 1}};
  spec.var_states = {{0, 1, 0}, {0, 1, 2}};
  return spec;
}

// Flattens both the full columns (A0, Aplus) and their free parameters (b0, bplus), then the
// precisions, equation by equation. A reader that updated one form and not the other would be
// noticed. Two results can be compared element by element if the models have the same tables and
// dimensions.
std::vector<double> Parameters(TStateModel *model) {
  T_VAR_Parameters *p = VarTheta(model);
  std::vector<double> all;
  for (int j = 0; j < p->nvars; j++) {
    for (int k = 0; k < p->n_coef_states[j]; k++) {
      for (double x : VectorValues(p->A0[j][k])) all.push_back(x);
      for (double x : VectorValues(p->Aplus[j][k])) all.push_back(x);
      for (double x : VectorValues(p->b0[j][k])) all.push_back(x);
      for (double x : VectorValues(p->bplus[j][k])) all.push_back(x);
    }
    for (int k = 0; k < p->n_var_states[j]; k++) all.push_back(p->Zeta[j][k]);
  }
  return all;
}

// A second model with the restrictions of CreateVarModel(spec, seed) and other parameters.
TStateModel *SameRestrictionsOtherParameters(const VarSpec &spec, unsigned seed) {
  TStateModel *model = CreateVarModel(spec, seed);
  T_VAR_Parameters *p = VarTheta(model);
  int n = NumberFreeParametersVAR(model);
  Dense f = RandomDense(n, 1, seed + 1000);
  // The entries from ZetaIndex on are precisions and must be positive. A draw of -0.6 becomes 0.7;
  // any draw above -2 gives a positive value.
  for (int i = ZetaIndex(p); i < n; i++) f.a[i] = 1.0 + 0.5 * f.a[i];
  FreeParametersToVAR(model, f.a.data());
  return model;
}

// The header goes straight in front of the parameter's name in the identifiers, so an empty one
// gives plain A0[2] where "Initial: " gives Initial: A0[2].
std::string ParameterText(TStateModel *model, const char *header) {
  std::string path = ScratchPath("parameters.dat");
  Write_VAR_Parameters(nullptr, path.c_str(), header, model);
  std::string text = ReadWholeFile(path);
  std::remove(path.c_str());
  return text;
}

TEST(VarIo, ParameterReaderIsAllOrNothing) {
  // The two models must differ in their parameters; otherwise a target left alone could not be
  // told from one that had been loaded.
  TStateModel *target = CreateVarModel(ThreeStates(), 1), *source = SameRestrictionsOtherParameters(ThreeStates(), 1);
  std::string full = ParameterText(source, "Initial: ");
  // Each text fails at the section given in id, often after earlier states have already been read
  // in full, which is where a reader that stored values as it went would leave the target half
  // changed. The truncated text keeps the 26 characters of its identifier, the newline and three
  // characters more.
  const struct {
    const char *name;
    std::string text, id;
  } cases[] = {
      {"states 1 and 2 only", full.substr(0, full.find("//== Initial: A0[3] ==//")), "//== Initial: A0[3] ==//"},
      {"truncated last state", full.substr(0, full.find("//== Initial: Zeta[3] ==//") + 30),
       "//== Initial: Zeta[3] ==//"},
      {"a number that does not read", SetBlock(full, "//== Initial: Aplus[2] ==//", "1 2\n3 4\n5 y\n"),
       "//== Initial: Aplus[2] ==//"},
      {"other header", full, "//== MLE: A0[1] ==//"},
      // A parameter that is not finite is no point to start from or resume at.
      {"a parameter not a number", ReplaceFirstNumberAfter(full, "//== Initial: A0[2] ==//", "nan"),
       "//== Initial: A0[2] ==//"},
      {"an infinite precision", ReplaceFirstNumberAfter(full, "//== Initial: Zeta[3] ==//", "inf"),
       "//== Initial: Zeta[3] ==//"},
  };
  std::string path = ScratchPath("partial.dat"), messages = ScratchPath("messages.txt");
  // Taken once before the loop, so a change made by any case would show there and in the cases
  // after it.
  std::vector<double> before = Parameters(target);
  for (const auto &c : cases) {
    WriteWholeFile(path, c.text);
    FILE *err = std::fopen(messages.c_str(), "w");
    // Sends the message to a file for comparison, since the reader runs in this process here and
    // not in a child.
    FILE *old_stream = kb_SetErrorMessageFile(err);
    int old = kb_SetTerminalErrors(ERR_ALL & ~ERR_USER);
    int ok = Read_VAR_Parameters(nullptr, path.c_str(), std::string(c.name) == "other header" ? "MLE: " : "Initial: ",
                                 target);
    // Both settings are put back before the file is closed, so that the error handler is never
    // left with a closed stream.
    kb_SetTerminalErrors(old);
    kb_SetErrorMessageFile(old_stream);
    std::fclose(err);
    EXPECT_EQ(ok, 0) << c.name;
    EXPECT_EQ(ReadWholeFile(messages), UserError(c.id)) << c.name;
    EXPECT_EQ(Parameters(target), before) << c.name;
  }
  // Under the default masks the reader ends the process with the user error.
  WriteWholeFile(path, cases[0].text);
  ChildResult r = RunInChild([&] { Read_VAR_Parameters(nullptr, path.c_str(), "Initial: ", target); });
  EXPECT_EQ(r.status, 128);
  EXPECT_EQ(r.err, UserError("//== Initial: A0[3] ==//"));

  // The complete file loads every state.
  WriteWholeFile(path, full);
  ThetaChanged(target);
  InitializeForwardRecursion_VAR(target);
  EXPECT_EQ(Read_VAR_Parameters(nullptr, path.c_str(), "Initial: ", target), 1);
  // Products formed with the old parameters must not be combined with the loaded ones, so a
  // successful read has to leave this flag at 0.
  EXPECT_EQ(VarTheta(target)->valid_dot_products, 0);
  std::vector<double> loaded = Parameters(target), expected = Parameters(source);
  // Has to stop the test on a mismatch, because the loop below indexes both vectors by the length
  // of one.
  ASSERT_EQ(loaded.size(), expected.size());
  // The tolerance is absolute near zero and relative for large values: an expected 9 allows a
  // difference of 1e-12.
  for (size_t i = 0; i < loaded.size(); i++) EXPECT_NEAR(loaded[i], expected[i], 1e-13 * (1 + std::fabs(expected[i]))) << i;
  std::remove(path.c_str());
  std::remove(messages.c_str());
  FreeStateModel(source);
  FreeStateModel(target);
}

TEST(VarIo, SharedCoefficientStateTakesTheLaterState) {
  VarSpec spec = TwoStateSpec(0);
  // Equation 0 has the same coefficient state in both Markov states, so the file holds its column
  // twice, once under A0[1] and once under A0[2].
  spec.coef_states = {{0, 0}, {0, 1}};
  TStateModel *model = CreateVarModel(spec, 3);
  std::string text = ParameterText(model, "");
  // Column 0 of A0 in state 2 becomes (5, 6); state 1 keeps its column.
  size_t at = text.find("//== A0[2] ==//\n") + 16;
  // The 16 added to the position covers the 15 characters of the identifier and its newline, so
  // the range replaced is just the matrix.
  size_t end = text.find("\n\n", at);
  // State index 1 is the section numbered 2. Passing null asks for a new matrix, which this test
  // frees.
  TMatrix A0 = MakeA0(nullptr, 1, VarTheta(model));
  char block[256];
  // M is stored by columns, so M[2] and M[3] are equation 1's column. They are written back with
  // 17 digits, enough to recover the same doubles, and equation 0's column alone changes.
  std::snprintf(block, sizeof block, "5 %.17g\n6 %.17g", A0->M[2], A0->M[3]);
  text.replace(at, end - at, block);
  std::string path = ScratchPath("shared.dat");
  WriteWholeFile(path, text);
  // A null header finds the sections that were written with an empty one.
  EXPECT_EQ(Read_VAR_Parameters(nullptr, path.c_str(), nullptr, model), 1);
  EXPECT_EQ(VarTheta(model)->A0[0][0]->v[0], 5.0);
  EXPECT_EQ(VarTheta(model)->A0[0][0]->v[1], 6.0);
  FreeMatrix(A0);
  std::remove(path.c_str());
  FreeStateModel(model);
}

TEST(VarIo, WorkedLikelihoodOfHandWrittenModel) {
  std::string path = std::string(MSV_DATA_DIR) + "/var/worked_1var_2state.dat";
  TStateModel *model = Read_VAR_Specification(nullptr, path.c_str());
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(ReadTransitionMatrices(nullptr, path.c_str(), "", model), 1);
  EXPECT_EQ(Read_VAR_Parameters(nullptr, path.c_str(), "", model), 1);

  // By hand: u_s(t) = -ln(2 pi)/2 + ln|a0_s| + ln(zeta_s)/2 - zeta_s (y_t a0_s - x_t'a+_s)^2 / 2,
  // filtered from the uniform start with Q = [0.9 0.2; 0.1 0.8].
  const double y[3] = {1.0, 0.5, -0.2}, lag[3] = {0.3, 1.0, 0.5};
  const double a0[2] = {2.0, 1.5}, lag_coef[2] = {0.5, 0.9}, constant[2] = {0.1, -0.2}, zeta[2] = {1.0, 0.5};
  const double Q[2][2] = {{0.9, 0.2}, {0.1, 0.8}};
  double v[2] = {0.5, 0.5}, L = 0.0;
  for (int t = 0; t < 3; t++) {
    double z[2], w[2];
    // The prediction step: Q[s][r] is the probability of moving from state r to state s, so the
    // columns sum to 1. At t = 0 this gives 0.9 * 0.5 + 0.2 * 0.5 = 0.55 and 0.45. Both values are
    // taken from v before it is updated below.
    for (int s = 0; s < 2; s++) z[s] = Q[s][0] * v[0] + Q[s][1] * v[1];
    for (int s = 0; s < 2; s++) {
      // The first observation in state 0 gives 1.0 * 2.0 - (0.3 * 0.5 + 0.1) = 1.75.
      double e = y[t] * a0[s] - (lag[t] * lag_coef[s] + constant[s]);
      double u = -0.5 * std::log(2.0 * M_PI) + std::log(a0[s]) + 0.5 * std::log(zeta[s]) - 0.5 * zeta[s] * e * e;
      // The model counts observations from 1 and states from 0.
      EXPECT_NEAR(LogConditionalProbability_VAR(s, t + 1, model), u, 1e-13);
      w[s] = z[s] * std::exp(u);
    }
    // The sum of the weights is the density of this observation given the earlier ones, so its
    // logarithm adds to the likelihood, and dividing by it turns the weights into the filtered
    // probabilities for the next step.
    L += std::log(w[0] + w[1]);
    v[0] = w[0] / (w[0] + w[1]);
    v[1] = w[1] / (w[0] + w[1]);
  }
  EXPECT_NEAR(LogLikelihood_StatesIntegratedOut(model), L, 1e-12);
  // After the loop v holds the probabilities given all three observations.
  EXPECT_NEAR(ProbabilityStateConditionalCurrent(0, 3, model), v[0], 1e-12);
  FreeStateModel(model);
}

TEST(VarIo, AllParametersRoundTrip) {
  TStateModel *source = CreateVarModel(ThreeStates(), 4), *target = SameRestrictionsOtherParameters(ThreeStates(), 4);
  // Seven entries for six observations, because S also has an element 0 for the state before the
  // first one. All three states occur in the path.
  const int path_values[] = {0, 2, 1, 1, 0, 2, 2};
  for (int t = 0; t <= 6; t++) source->sv->S[t] = path_values[t];
  std::string path = ScratchPath("all.dat");
  WriteAllParameters(nullptr, path.c_str(), "Posterior mode: ", source);
  EXPECT_EQ(ReadAllParameters(nullptr, path.c_str(), "Posterior mode: ", target), 1);
  for (int t = 0; t <= 6; t++) EXPECT_EQ(target->sv->S[t], path_values[t]);
  std::vector<double> loaded = Parameters(target), expected = Parameters(source);
  for (size_t i = 0; i < loaded.size(); i++) EXPECT_NEAR(loaded[i], expected[i], 1e-13 * (1 + std::fabs(expected[i]))) << i;
  EXPECT_NEAR(MaxAbsDifference(DenseFromMatrix(target->sv->Q), DenseFromMatrix(source->sv->Q)), 0.0, 1e-13);
  std::remove(path.c_str());
  FreeStateModel(source);
  FreeStateModel(target);
}

// Reads the matrix after an identifier of a written file.
Dense ReadBack(const std::string &text, const std::string &id, int rows, int cols) {
  size_t at = text.find(id + "\n");
  EXPECT_NE(at, std::string::npos) << id;
  // Points into text, which must stay alive during the loop. strtod skips blanks and newlines, so
  // the numbers are taken row by row however the lines are broken.
  const char *s = text.c_str() + at + id.size() + 1;
  Dense x(rows, cols);
  for (int i = 0; i < rows; i++)
    for (int k = 0; k < cols; k++) {
      char *end;
      x(i, k) = std::strtod(s, &end);
      s = end;
    }
  return x;
}

TEST(VarIo, ReducedFormIsAplusInverseA0AndShockCovariance) {
  TStateModel *model = CreateVarModel(TwoStateSpec(0), 6);
  T_VAR_Parameters *p = VarTheta(model);
  std::string path = ScratchPath("reduced.dat");
  Write_ReducedFormVAR_Parameters(nullptr, path.c_str(), p);
  std::string text = ReadWholeFile(path);
  for (int s = 0; s < 2; s++) {
    TMatrix A0 = MakeA0(nullptr, s, p), Aplus = MakeAplus(nullptr, s, p), Zeta = MakeZeta(nullptr, s, p);
    Dense a0 = DenseFromMatrix(A0);
    // The structural form y'A0 = x'Aplus + e' is solved for y' by multiplying with the inverse of
    // A0 from the right, which gives a 3 x 2 matrix with one column per variable.
    Dense reduced = NaiveProduct(DenseFromMatrix(Aplus), DenseInverse(a0));
    // Zeta holds precisions, so A0 Zeta A0' is the precision matrix of the reduced-form shocks and
    // its inverse is their covariance.
    Dense covariance = DenseInverse(NaiveProduct(NaiveProduct(a0, DenseFromMatrix(Zeta)), NaiveTranspose(a0)));
    std::string n = std::to_string(s + 1);
    EXPECT_LT(MaxAbsDifference(ReadBack(text, "//== Reduced Form[" + n + "] ==//", 3, 2), reduced), 1e-5);
    EXPECT_LT(MaxAbsDifference(ReadBack(text, "//== Variance[" + n + "] ==//", 2, 2), covariance), 1e-5);
    FreeMatrix(A0);
    FreeMatrix(Aplus);
    FreeMatrix(Zeta);
  }
  std::remove(path.c_str());
  FreeStateModel(model);
}

}  // namespace
