// The initialisation-file program run as a program: the file it writes for a one-variable,
// one-lag model worked out by hand, the estimation program's first likelihood from that file,
// and the stops on bad input, which leave an earlier file of the same tag untouched.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/prepared_file.h"
#include "support/small_tmpfs.h"
#include "support/var_text_reference.h"

namespace {

const std::string kSeed = std::string(MSV_BIN_DIR) + "/regimeseed";
const std::string kFit = std::string(MSV_BIN_DIR) + "/regimefit";

// y_t = 0.25 + 0.5 y_{t-1} + e_t / 2 written as 2 y_t = 0.5 y_{t-1} + 0.25 + e_t: nvar 1, lags 1,
// the presample value 1.0 and five observations.
const double kY[] = {1.0, 1.5, 0.5, 2.0, 1.0, 1.25};

SectionFile HandPrepared() {
  SectionFile f;
  f.Add("//== lags, nvar, nStates, T ==//", "1 1 2 5\n");
  f.Add("//== n0const: nvar-by-1 ==//", "1\n");
  f.Add("//== Uiconst: cell(nvar,1) and nvar-by-n0const(i) for the ith cell (equation) ==//", "1\n");
  f.Add("//== npconst: nvar-by-1 ==//", "2\n");
  f.Add("//== gxia: alpha parameter for gamma prior of xi ==//", "2\n");
  f.Add("//== gxib: beta parameter for gamma prior of xi ==//", "3\n");
  f.Add("//== H0barconstcell: cell(nvar,1) and n-by-n for the ith cell (equation) ==//", "4\n");
  f.Add("//== Hpbarconstcell: cell(nvar,1) and ncoef-by-ncoef for the ith cell (equation) ==//", "5 0\n0 6\n");
  f.Add("//== Yleft -- Y: T-by-nvar ==//", "1.5\n0.5\n2.0\n1.0\n1.25\n");
  f.Add("//== Xright -- X: T-by-ncoef ==//", "1.0 1\n1.5 1\n0.5 1\n2.0 1\n1.0 1\n");
  f.Add("//== glamdasig: sigma parameter for normal prior of lamda ==//", "0.5\n");
  f.Add("//== A0hat: nvar-by-nvar ==//", "2\n");
  f.Add("//== Aphat: ncoef(lags*nvar+1)-by-nvar ==//", "0.5\n0.25\n");
  return f;
}

// One chain of two states with Dirichlet counts (9 3; 1 1): the coefficients are constant, the
// shock variance switches with the chain.
SectionFile HandStates() {
  SectionFile f;
  f.Add("//== Flat Independent Markov States and Simple Restrictions ==//", "");
  f.Add("//== Number Independent State Variables ==//", "1\n");
  f.Add("//== Number of states for state_variable[1] ==//", "2\n");
  f.Add("//== Transition matrix prior for state_variable[1]. (n_states x n_states) ==//", "9 3\n1 1\n");
  f.Add("//== Controlling states variables for coefficients ==//", "0\n");
  f.Add("//== Controlling states variables for variance ==//", "1\n");
  return f;
}

struct SeedRun {
  ChildResult result;
  std::string init;  // the init file of the tag after the run ("" when absent)
};

SeedRun Seed(const ScratchDirectory &dir, const SectionFile &prepared, const SectionFile &states,
         const std::string &tag) {
  WriteTextFile(dir.File("prepared.txt"), prepared.Text());
  WriteTextFile(dir.File("states.txt"), states.Text());
  SeedRun run;
  run.result = RunProgram({kSeed, "prepared.txt", "states.txt", tag}, dir.path());
  run.init = ReadTextFile(dir.File("init_" + tag + ".dat"));
  return run;
}

void ExpectNumbers(const std::string &text, const std::string &id, const std::vector<double> &expected) {
  std::vector<double> got = BlockNumbers(text, id);
  ASSERT_EQ(got.size(), expected.size()) << id;
  for (size_t k = 0; k < got.size(); k++) EXPECT_NEAR(got[k], expected[k], 1e-13) << id << " entry " << k;
}

TEST(Regimeseed, InitialisationFileOfTheHandWorkedModel) {
  ScratchDirectory dir;
  SeedRun run = Seed(dir, HandPrepared(), HandStates(), "hand");
  ASSERT_TRUE(run.result.exited);
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(run.result.err, "");
  const std::string &f = run.init;

  const struct {
    const char *id;
    std::vector<double> values;
  } rows[] = {
      // The chain in the nested format, its transition matrix at the prior mean: each column
      // of the Dirichlet counts divided by its sum.
      {"//== Number observations ==//", {5}},
      {"//== Number states ==//", {2}},
      {"//== Prior ==//", {9, 3, 1, 1}},
      {"//== Initial: Transition matrix ==//", {0.9, 0.75, 0.1, 0.25}},
      // Dimensions: the constant is the one exogenous variable.
      {"//== Number Variables ==//", {1}},
      {"//== Number Lags ==//", {1}},
      {"//== Exogenous Variables ==//", {1}},
      {"//== Number States ==//", {2}},
      {"//== Number Observations ==//", {5}},
      // Restrictions: U as given, V = I, W = -[I; 0].
      {"//== Number of free parameters in each column of A0 ==//", {1}},
      {"//== U[1] ==//", {1}},
      {"//== Number of free parameters in each column of Aplus ==//", {2}},
      {"//== V[1] ==//", {1, 0, 0, 1}},
      {"//== Non-zero W[j] ==//", {1}},
      {"//== W[1] ==//", {-1, 0}},
      // Priors; the lambda variance is sigma squared.
      {"//== Gamma prior on zeta - a ==//", {2}},
      {"//== Gamma prior on zeta - b ==//", {3}},
      {"//== Variance of Gaussian prior on column 1 of A0 ==//", {4}},
      {"//== Variance of Gaussian prior on column 1 of Aplus ==//", {5, 0, 0, 6}},
      {"//== Specification (0=default  1=Orne-Kel  2=Random Walk) ==//", {1}},
      {"//== Variance of Gaussian prior on lambda ==//", {0.25}},
      // Translation tables from the controlling-states rows "0" and "1".
      {"//== Translation table for coefficient states ==//", {0, 0}},
      {"//== Translation table for variance states ==//", {0, 1}},
      {"//== Data Y (nobs x nvars) ==//", {1.5, 0.5, 2.0, 1.0, 1.25}},
      {"//== Data X (nobs x npre) ==//", {1.0, 1, 1.5, 1, 0.5, 1, 2.0, 1, 1.0, 1}},
      // The estimates in every state, unit precision scales.
      {"//== Initial: A0[1] ==//", {2}},
      {"//== Initial: A0[2] ==//", {2}},
      {"//== Initial: Aplus[1] ==//", {0.5, 0.25}},
      {"//== Initial: Aplus[2] ==//", {0.5, 0.25}},
      {"//== Initial: Zeta[1] ==//", {1}},
      {"//== Initial: Zeta[2] ==//", {1}},
  };
  for (const auto &row : rows) ExpectNumbers(f, row.id, row.values);
  // The flat input format is not written back.
  EXPECT_FALSE(HasLine(f, "//== Flat Independent Markov States and Simple Restrictions ==//"));
}

// text with the first occurrence of from replaced by to.
std::string Edited(std::string text, const std::string &from, const std::string &to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// mended: each block is read as T rows from the line after its identifier and the next section
// is found by its own identifier line, so rows beyond T and a comment after a block are not
// read, and a lowered T estimates on the first T dates.
TEST(Regimeseed, DataAreTheFirstTRowsOfThePreparedFile) {
  const std::string prepared = ReadTextFile(std::string(MSV_SOURCE_DIR) + "/examples/us_macro_prepared.txt");
  const std::string states = ReadTextFile(std::string(MSV_SOURCE_DIR) + "/examples/us_macro_states.txt");
  const std::string dims = "//== lags, nvar, nStates, T ==//\n2 3 2 200\n";
  const std::string Y = "//== Yleft -- Y: T-by-nvar ==//", X = "//== Xright -- X: T-by-ncoef ==//";
  const std::string sigma = "//== glamdasig: sigma parameter for normal prior of lamda ==//";
  const int nvar = 3, npre = 7, T_prepared = 200;
  const std::string comment = "% written by the preparation step\n";
  const std::string extra_y = "9 9 9\n-9 -9 -9\n", extra_x = "9 9 9 9 9 9 9\n";
  const struct {
    const char *why;
    std::string text;
    int T;
  } rows[] = {
      {"T lowered: the later rows stay unread", Edited(prepared, dims, "//== lags, nvar, nStates, T ==//\n2 3 2 150\n"), 150},
      {"T of one observation", Edited(prepared, dims, "//== lags, nvar, nStates, T ==//\n2 3 2 1\n"), 1},
      {"rows beyond T in both data blocks",
       Edited(Edited(prepared, "\n\n" + X, "\n" + extra_y + "\n" + X), "\n\n" + sigma, "\n" + extra_x + "\n" + sigma),
       T_prepared},
      {"a comment line after the dimensions, the data and the last block",
       Edited(Edited(Edited(prepared, dims, dims + comment), "\n\n" + X, "\n" + comment + "\n" + X), "\n\n" + sigma,
              "\n" + comment + "\n" + sigma) +
           comment,
       T_prepared},
      {"T lowered, extra rows and a comment together",
       Edited(Edited(prepared, dims, "//== lags, nvar, nStates, T ==//\n2 3 2 120\n" + comment), "\n\n" + X,
              "\n" + extra_y + comment + "\n" + X),
       120},
  };
  const std::vector<double> y = BlockNumbers(prepared, Y), x = BlockNumbers(prepared, X);
  ASSERT_EQ(y.size(), static_cast<size_t>(T_prepared) * nvar);
  ASSERT_EQ(x.size(), static_cast<size_t>(T_prepared) * npre);
  for (const auto &row : rows) {
    SCOPED_TRACE(row.why);
    ScratchDirectory dir;
    WriteTextFile(dir.File("prepared.txt"), row.text);
    WriteTextFile(dir.File("states.txt"), states);
    ChildResult r = RunProgram({kSeed, "prepared.txt", "states.txt", "t"}, dir.path());
    EXPECT_TRUE(r.exited && r.status == 0) << r.err;
    if (!r.exited || r.status != 0) continue;
    const std::string init = ReadTextFile(dir.File("init_t.dat"));
    EXPECT_EQ(BlockNumbers(init, "//== Number Observations ==//"), std::vector<double>{double(row.T)});
    const std::vector<double> init_y = BlockNumbers(init, "//== Data Y (nobs x nvars) ==//"),
                              init_x = BlockNumbers(init, "//== Data X (nobs x npre) ==//");
    ASSERT_EQ(init_y.size(), static_cast<size_t>(row.T) * nvar);
    ASSERT_EQ(init_x.size(), static_cast<size_t>(row.T) * npre);
    // The init file writes 15 significant digits of the prepared file's 17.
    for (size_t k = 0; k < init_y.size(); k++) EXPECT_NEAR(init_y[k], y[k], 1e-14 * std::fabs(y[k])) << "Y " << k;
    for (size_t k = 0; k < init_x.size(); k++) EXPECT_NEAR(init_x[k], x[k], 1e-14 * std::fabs(x[k])) << "X " << k;
  }
}

TEST(Regimeseed, ReplacesAnEarlierFileOfTheTag) {
  ScratchDirectory dir;
  WriteTextFile(dir.File("init_run1.dat"), "earlier\n");
  SeedRun run = Seed(dir, HandPrepared(), HandStates(), "run1");
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_NE(run.init.find("//== Initial: Zeta[2] ==//"), std::string::npos);
  EXPECT_EQ(run.init.find("earlier"), std::string::npos);
}

// ln p(y_t) summed over the five dates: both variance states have precision 1, so the
// states drop out whatever the transition matrix.
double HandLogLikelihood() {
  double sum = 0.0;
  for (int t = 1; t <= 5; t++) {
    double e = 2.0 * kY[t] - 0.5 * kY[t - 1] - 0.25;
    sum += std::log(2.0) - 0.5 * std::log(2.0 * M_PI) - 0.5 * e * e;
  }
  return sum;
}

TEST(Regimeseed, EstimationStartsFromTheFileAtItsLikelihood) {
  ScratchDirectory dir;
  ASSERT_EQ(Seed(dir, HandPrepared(), HandStates(), "hand").result.status, 0);
  // A criterion start below its end: nothing is minimised.
  ChildResult fit = RunProgram({kFit, "-ft", "hand", "-cb", "1e-7", "-ce", "1e-6"}, dir.path());
  ASSERT_TRUE(fit.exited);
  ASSERT_EQ(fit.status, 0) << fit.err;
  EXPECT_NE(fit.out.find("Using initial data\n"), std::string::npos) << fit.out;
  std::string final_text = ReadTextFile(dir.File("est_final_hand.dat"));
  size_t at = final_text.find("Likelihood Value: ");
  ASSERT_NE(at, std::string::npos);
  double value = std::strtod(final_text.c_str() + at + 18, nullptr);
  // The value is printed with %g (six significant digits).
  EXPECT_NEAR(value, HandLogLikelihood(), 1e-5 * std::fabs(HandLogLikelihood()));
}

// A change-point chain: column restrictions keep the chain in its last state, but only after
// the dimensions identifier as the reader spells it. Spelt otherwise, the chain moves freely
// and the user is told which line was expected.
TEST(Regimeseed, ColumnRestrictionsWithoutTheDimensionsIdentifierAreNamed) {
  const std::string dims = "//== Free Dirichet dimensions for state_variable[1]  ==//";
  const std::string warning =
      "Warning: the column restrictions for state_variable[1] are ignored without the line identifier\n" + dims + "\n";
  const struct {
    const char *why;
    std::string dims_id;
    std::vector<double> Q;  // the prior mean, row by row
    std::string err;
  } cases[] = {
      {"spelt as the reader expects", dims, {0.9, 0, 0.1, 1}, ""},
      {"Dirichlet", "//== Free Dirichlet dimensions for state_variable[1]  ==//", {0.9, 0.75, 0.1, 0.25}, warning},
      {"one blank before ==//", "//== Free Dirichet dimensions for state_variable[1] ==//", {0.9, 0.75, 0.1, 0.25}, warning},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    ScratchDirectory dir;
    SectionFile states = HandStates();
    states.Remove("//== Controlling states variables for coefficients ==//");
    states.Remove("//== Controlling states variables for variance ==//");
    states.Add(c.dims_id, "2 1\n");
    states.Add("//== Column restrictions for state_variable[1] ==//", "1 0\n0 1\n\n0\n1\n");
    states.Add("//== Controlling states variables for coefficients ==//", "0\n");
    states.Add("//== Controlling states variables for variance ==//", "1\n");
    SeedRun run = Seed(dir, HandPrepared(), states, "t");
    ASSERT_TRUE(run.result.exited);
    EXPECT_EQ(run.result.status, 0);
    EXPECT_EQ(run.result.err, c.err);
    ExpectNumbers(run.init, "//== Initial: Transition matrix ==//", c.Q);
  }
}

// Bad inputs: each stops with its message and status, before anything is written.
TEST(Regimeseed, BadInputsStopAndLeaveTheEarlierFile) {
  const std::string syntax = "Syntax:\n  regimeseed <matlab filename> <specs filename> <file tag>\n";
  const std::string after = "Error after line identifier ";
  const std::string gxia = "//== gxia: alpha parameter for gamma prior of xi ==//";
  const std::string dims = "//== lags, nvar, nStates, T ==//";
  const std::string Y = "//== Yleft -- Y: T-by-nvar ==//";
  const std::string X = "//== Xright -- X: T-by-ncoef ==//";
  const std::string Aphat = "//== Aphat: ncoef(lags*nvar+1)-by-nvar ==//";
  const std::string coefficients = "//== Controlling states variables for coefficients ==//";
  const std::string variance = "//== Controlling states variables for variance ==//";
  const std::string flat = "//== Flat Independent Markov States and Simple Restrictions ==//";
  const std::string reading_prepared = "Error while reading prepared.txt\n";
  const std::string reading_states = "Error while reading states.txt\n";

  struct Case {
    const char *why;
    std::vector<std::string> args;  // after the program name
    void (*prepared)(SectionFile &);
    void (*states)(SectionFile &);
    std::string out, err;
    int status;
  };
  auto none = [](SectionFile &) {};
  const std::vector<std::string> run = {"prepared.txt", "states.txt", "t"};
  const std::vector<Case> cases = {
      {"no arguments", {}, none, none, "", syntax, 1},
      {"two arguments", {"prepared.txt", "states.txt"}, none, none, "", syntax, 1},
      {"four arguments", {"prepared.txt", "states.txt", "t", "extra"}, none, none, "", syntax, 1},
      {"prepared file missing", {"nosuch.txt", "states.txt", "t"}, none, none, "Unable to open nosuch.txt\n", "", 1},
      {"state file missing", {"prepared.txt", "nosuch.txt", "t"}, none, none, "Unable to open nosuch.txt\n", "", 1},
      {"missing section", run, [](SectionFile &f) { f.Remove("//== gxia: alpha parameter for gamma prior of xi ==//"); },
       none, "", after + gxia + "\n" + reading_prepared, 128},
      {"npconst not npre (wrong V size)", run, [](SectionFile &f) { f.Set("//== npconst: nvar-by-1 ==//", "3\n"); },
       none, "", "V[0] not 2 x 2\n" + reading_prepared, 1},
      {"dimensions unreadable", run, [](SectionFile &f) { f.Set("//== lags, nvar, nStates, T ==//", "1 1 2\n"); },
       none, "", after + dims + "\n" + reading_prepared, 128},
      {"no variables", run, [](SectionFile &f) { f.Set("//== lags, nvar, nStates, T ==//", "1 0 2 5\n"); }, none, "",
       after + dims + "\n" + reading_prepared, 128},
      {"no lags with two variables (npre below nvar)", run,
       [](SectionFile &f) { f.Set("//== lags, nvar, nStates, T ==//", "0 2 2 5\n"); }, none, "",
       after + dims + "\n" + reading_prepared, 128},
      {"matrices too large to index", run,
       [](SectionFile &f) { f.Set("//== lags, nvar, nStates, T ==//", "1 50000 2 5\n"); }, none, "",
       after + dims + "\n" + reading_prepared, 128},
      {"negative lags", run, [](SectionFile &f) { f.Set("//== lags, nvar, nStates, T ==//", "-1 1 2 5\n"); }, none,
       "", after + dims + "\n" + reading_prepared, 128},
      {"data shorter than T", run, [](SectionFile &f) { f.Set("//== Yleft -- Y: T-by-nvar ==//", "1.5\n0.5\n2.0\n1.0\n"); },
       none, "", after + Y + "\n" + reading_prepared, 128},
      // Two rows never share a line: read as a stream, every later row would be shifted.
      {"a date column in front of the observations", run,
       [](SectionFile &f) { f.Set("//== Yleft -- Y: T-by-nvar ==//", "1 1.5\n2 0.5\n3 2.0\n4 1.0\n5 1.25\n"); }, none,
       "", after + Y + ": row 1 is not alone on its line (a row holds 1 number)\n" + reading_prepared, 128},
      {"two starting Aplus rows on one line", run,
       [](SectionFile &f) { f.Set("//== Aphat: ncoef(lags*nvar+1)-by-nvar ==//", "0.5 0.25\n"); }, none, "",
       after + Aphat + ": row 1 is not alone on its line (a row holds 1 number)\n" + reading_prepared, 128},
      // The prior variances are inverted.
      {"A0 prior variance zero", run,
       [](SectionFile &f) {
         f.Set("//== H0barconstcell: cell(nvar,1) and n-by-n for the ith cell (equation) ==//", "0\n");
       },
       none, "",
       after + "//== H0barconstcell: cell(nvar,1) and n-by-n for the ith cell (equation) ==//\n" + reading_prepared, 128},
      {"Aplus prior variance zero", run,
       [](SectionFile &f) {
         f.Set("//== Hpbarconstcell: cell(nvar,1) and ncoef-by-ncoef for the ith cell (equation) ==//", "0 0\n0 0\n");
       },
       none, "",
       after + "//== Hpbarconstcell: cell(nvar,1) and ncoef-by-ncoef for the ith cell (equation) ==//\n" +
           reading_prepared,
       128},
      {"regressors without the constant", run,
       [](SectionFile &f) { f.Set("//== Xright -- X: T-by-ncoef ==//", "1.0\n1.5\n0.5\n2.0\n1.0\n"); }, none, "",
       after + X + "\n" + reading_prepared, 128},
      {"starting Aplus missing", run, [](SectionFile &f) { f.Remove("//== Aphat: ncoef(lags*nvar+1)-by-nvar ==//"); },
       none, "", after + Aphat + "\n" + reading_prepared, 128},
      {"flat header missing", run, none,
       [](SectionFile &f) { f.Remove("//== Flat Independent Markov States and Simple Restrictions ==//"); }, "",
       "Line identifier " + flat + " not found.\n" + reading_states, 1},
      {"variance table missing", run, none,
       [](SectionFile &f) { f.Remove("//== Controlling states variables for variance ==//"); }, "",
       after + variance + "\n" + reading_states, 128},
      {"coefficient table empty", run, none,
       [](SectionFile &f) { f.Set("//== Controlling states variables for coefficients ==//", ""); }, "",
       after + coefficients + "\n" + reading_states, 128},
      {"gamma prior not proper where the variance switches", run,
       [](SectionFile &f) { f.Set("//== gxia: alpha parameter for gamma prior of xi ==//", "0\n"); }, none, "",
       after + gxia + "\n" + reading_prepared, 128},
      {"gamma prior rate infinite (the log prior would be NaN)", run,
       [](SectionFile &f) { f.Set("//== gxib: beta parameter for gamma prior of xi ==//", "inf\n"); }, none, "",
       after + "//== gxib: beta parameter for gamma prior of xi ==//\n" + reading_prepared, 128},
      {"gamma prior shape infinite", run,
       [](SectionFile &f) { f.Set("//== gxia: alpha parameter for gamma prior of xi ==//", "inf\n"); }, none, "",
       after + gxia + "\n" + reading_prepared, 128},
      // Finite prior parameters whose log densities overflow: every log prior would be infinite.
      {"gamma prior shape whose log gamma overflows", run,
       [](SectionFile &f) { f.Set("//== gxia: alpha parameter for gamma prior of xi ==//", "1e308\n"); }, none, "",
       after + gxia + "\n" + reading_prepared, 128},
      {"A0 prior variance whose precision overflows", run,
       [](SectionFile &f) {
         f.Set("//== H0barconstcell: cell(nvar,1) and n-by-n for the ith cell (equation) ==//", "1e-320\n");
       },
       none, "",
       after + "//== H0barconstcell: cell(nvar,1) and n-by-n for the ith cell (equation) ==//\n" + reading_prepared, 128},
      {"lambda prior whose precision overflows where the coefficients switch", run,
       [](SectionFile &f) { f.Set("//== glamdasig: sigma parameter for normal prior of lamda ==//", "1e-160\n"); },
       [](SectionFile &f) { f.Set("//== Controlling states variables for coefficients ==//", "1\n"); }, "",
       after + "//== glamdasig: sigma parameter for normal prior of lamda ==//\n" + reading_prepared, 128},
      {"transition prior whose log gamma overflows", run, none,
       [](SectionFile &f) {
         f.Set("//== Transition matrix prior for state_variable[1]. (n_states x n_states) ==//", "9 3\n1 1e308\n");
       },
       "",
       "Error reading data after line identifier //== Transition matrix prior for state_variable[1]. (n_states x "
       "n_states) ==//.\n" + reading_states,
       1},
      {"transition prior infinite (the prior mean would be NaN)", run, none,
       [](SectionFile &f) {
         f.Set("//== Transition matrix prior for state_variable[1]. (n_states x n_states) ==//", "9 3\n1 inf\n");
       },
       "", "CreateMarkovStateVariable_Single(): Error in priors\n" + reading_states, 1},
      // A non-finite observation would make every likelihood NaN or infinite.
      {"observation not a number", run,
       [](SectionFile &f) { f.Set("//== Yleft -- Y: T-by-nvar ==//", "1.5\n0.5\nnan\n1.0\n1.25\n"); }, none, "",
       after + Y + "\n" + reading_prepared, 128},
      {"restriction not a number", run,
       [](SectionFile &f) {
         f.Set("//== Uiconst: cell(nvar,1) and nvar-by-n0const(i) for the ith cell (equation) ==//", "nan\n");
       },
       none, "",
       after + "//== Uiconst: cell(nvar,1) and nvar-by-n0const(i) for the ith cell (equation) ==//\n" + reading_prepared,
       128},
      {"starting Aplus infinite", run,
       [](SectionFile &f) { f.Set("//== Aphat: ncoef(lags*nvar+1)-by-nvar ==//", "0.5\ninf\n"); }, none, "",
       after + Aphat + "\n" + reading_prepared, 128},
      {"regressor infinite", run,
       [](SectionFile &f) { f.Set("//== Xright -- X: T-by-ncoef ==//", "1.0 1\n1.5 1\n0.5 1\n2.0 -inf\n1.0 1\n"); },
       none, "", after + X + "\n" + reading_prepared, 128},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    ScratchDirectory dir;
    SectionFile prepared = HandPrepared(), states = HandStates();
    c.prepared(prepared);
    c.states(states);
    WriteTextFile(dir.File("prepared.txt"), prepared.Text());
    WriteTextFile(dir.File("states.txt"), states.Text());
    WriteTextFile(dir.File("init_t.dat"), "earlier\n");
    std::vector<std::string> argv = {kSeed};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ChildResult r = RunProgram(argv, dir.path());
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(ReadTextFile(dir.File("init_t.dat")), "earlier\n");
  }
}

// regimeseed writes no file that regimefit refuses: every damaged prepared file is either
// refused by regimeseed, with the section it comes from (or, for a starting point that no one
// section spoils, the value the search could not use), or read by regimefit, which starts a
// search from it.
TEST(Regimeseed, WritesOnlyFilesThatTheEstimationStartsFrom) {
  const std::string after = "Error after line identifier ";
  const std::string sigma = "//== glamdasig: sigma parameter for normal prior of lamda ==//";
  const std::string U = "//== Uiconst: cell(nvar,1) and nvar-by-n0const(i) for the ith cell (equation) ==//";
  const std::string gxib = "//== gxib: beta parameter for gamma prior of xi ==//";
  const std::string Y = "//== Yleft -- Y: T-by-nvar ==//";
  const std::string H0 = "//== H0barconstcell: cell(nvar,1) and n-by-n for the ith cell (equation) ==//";
  const std::string A0hat = "//== A0hat: nvar-by-nvar ==//";
  const std::string Aphat = "//== Aphat: ncoef(lags*nvar+1)-by-nvar ==//";
  const std::string start = " value at the starting point is ";
  const std::string tail = ": the search cannot use a point it cannot evaluate.\n";
  const std::string reading = "Error while reading prepared.txt\n";
  const struct {
    const char *why;
    std::string section, body;
    std::string err;  // regimeseed's refusal; empty: regimefit reads the file and starts
  } cases[] = {
      // The lambda prior's variance sigma^2 is written even where no coefficient switches, and
      // its reader refuses one that is not finite.
      {"sigma whose square overflows", sigma, "1e200\n", after + sigma + "\n" + reading},
      {"sigma whose square just overflows", sigma, "1e155\n", after + sigma + "\n" + reading},
      {"negative sigma whose square overflows", sigma, "-1e200\n", after + sigma + "\n" + reading},
      {"sigma of 0 where no coefficient switches", sigma, "0\n", ""},
      {"sigma whose square underflows where no coefficient switches", sigma, "1e-200\n", ""},
      // A zero column of U makes the prior precision of b0 singular (and the starting A0 zero).
      {"zero restriction column", U, "0\n", after + U + "\n" + reading},
      // The gamma log density at the starting scale 1 is a log b - log Gamma(a) - b.
      {"gamma rate of 1e308", gxib, "1e308\n", after + gxib + "\n" + reading},
      {"gamma rate of 1e299", gxib, "1e299\n", ""},
      {"A0 prior variance of 1e300", H0, "1e300\n", ""},
      // Starting points the search cannot use, though every section reads.
      {"singular starting A0", A0hat, "0\n", "Likelihood" + start + "-inf" + tail},
      {"observation of 1e200", Y, "1.5\n0.5\n1e200\n1.0\n1.25\n", "Likelihood" + start + "-inf" + tail},
      {"starting Aplus of 1e200", Aphat, "0.5\n1e200\n", "Likelihood" + start + "-inf" + tail},
      // Finite numbers whose fifteen-digit form in the file overflows when read back.
      {"A0 prior variance of the largest double", H0, "1.7976931348623157e308\n",
       after + "//== Variance of Gaussian prior on column 1 of A0 ==//\n"},
      {"starting Aplus of the largest double", Aphat, "0.5\n1.7976931348623157e308\n",
       after + "//== Initial: Aplus[1] ==//\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    ScratchDirectory dir;
    SectionFile prepared = HandPrepared();
    prepared.Set(c.section, c.body);
    WriteTextFile(dir.File("init_t.dat"), "earlier\n");
    SeedRun seed = Seed(dir, prepared, HandStates(), "t");
    ASSERT_TRUE(seed.result.exited);
    if (!c.err.empty()) {
      EXPECT_NE(seed.result.status, 0);
      EXPECT_EQ(seed.result.err, c.err);
      EXPECT_EQ(seed.init, "earlier\n");
      EXPECT_EQ(DirectoryEntries(dir.path()), (std::vector<std::string>{"init_t.dat", "prepared.txt", "states.txt"}))
          << "no temporary left behind";
      continue;
    }
    ASSERT_EQ(seed.result.status, 0) << seed.result.err;
    ChildResult fit = RunProgram({kFit, "-ft", "t", "-cb", "1e-7"}, dir.path());
    ASSERT_TRUE(fit.exited);
    EXPECT_EQ(fit.status, 0) << fit.err;
    EXPECT_EQ(fit.err, "");
    EXPECT_EQ(fit.out, "Reading data...\nUsing initial data\nBeginning estimation...\n");
  }
}

// The output file cannot be created or put in place: never status 0.
TEST(Regimeseed, UnwritableInitialisationFile) {
  ScratchDirectory dir;
  WriteTextFile(dir.File("prepared.txt"), HandPrepared().Text());
  WriteTextFile(dir.File("states.txt"), HandStates().Text());
  ASSERT_EQ(mkdir(dir.File("init_dir.dat").c_str(), 0700), 0);
  ChildResult r = RunProgram({kSeed, "prepared.txt", "states.txt", "dir"}, dir.path());
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Unable to open init_dir.dat\n");
  EXPECT_EQ(DirectoryEntries(dir.path()), (std::vector<std::string>{"init_dir.dat", "prepared.txt", "states.txt"}))
      << "no temporary left behind";
}

// The initialisation file is replaced as a plain write would treat it: a file the user may not
// write is refused and kept, a symbolic link is written through and kept, and every name the
// file system takes works, up to the longest.
TEST(Regimeseed, OutputTargetsAsAPlainWriteTreatsThem) {
  ScratchDirectory reference;
  const std::string expected = Seed(reference, HandPrepared(), HandStates(), "ref").init;
  ASSERT_FALSE(expected.empty());
  const size_t longest = static_cast<size_t>(pathconf(reference.path().c_str(), _PC_NAME_MAX));
  enum Target { kNew, kProtected, kLink, kDanglingLink };
  const struct {
    const char *name;
    std::string tag;
    Target target;
    bool unprivileged, replaced;
  } cases[] = {
      {"protected, a user without privileges", "p", kProtected, true, false},
      {"protected, the tests' own user (root may write it)", "p", kProtected, false, geteuid() == 0},
      {"symbolic link", "l", kLink, false, true},
      {"dangling symbolic link", "d", kDanglingLink, false, true},
      {"name of 249 characters", std::string(240, 'n'), kNew, false, true},
      {"longest name", std::string(longest - 9, 'n'), kNew, false, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    WriteTextFile(dir.File("prepared.txt"), HandPrepared().Text());
    WriteTextFile(dir.File("states.txt"), HandStates().Text());
    ASSERT_EQ(mkdir(dir.File("results").c_str(), 0755), 0);
    const std::string name = "init_" + c.tag + ".dat";
    std::string written = name, link;
    if (c.target == kProtected) {
      WriteTextFile(dir.File(name), "earlier\n");
      ASSERT_EQ(chmod(dir.File(name).c_str(), 0444), 0);
    } else if (c.target != kNew) {
      written = link = c.target == kLink ? "results/run1.dat" : "results/new.dat";
      if (c.target == kLink) WriteTextFile(dir.File(written), "earlier\n");
      ASSERT_EQ(symlink(link.c_str(), dir.File(name).c_str()), 0);
    }
    const std::vector<std::string> argv = {kSeed, "prepared.txt", "states.txt", c.tag};
    ChildResult r;
    if (c.unprivileged) {
      for (const std::string &path : {dir.path(), dir.File(name), dir.File("prepared.txt"), dir.File("states.txt")})
        ASSERT_TRUE(GiveToUnprivilegedUser(path));
      r = RunProgramUnprivileged(argv, dir.path());
      if (r.status == kCannotBecomeUnprivileged) {
        std::cout << "[   NOTE   ] no user without privileges to run as\n";
        continue;
      }
    } else {
      r = RunProgram(argv, dir.path());
    }
    ASSERT_TRUE(r.exited);
    if (c.replaced) {
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_TRUE(ReadTextFile(dir.File(written)) == expected);
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "Unable to open " + name + "\n");
      EXPECT_EQ(ReadTextFile(dir.File(name)), "earlier\n");
    }
    struct stat st;
    ASSERT_EQ(lstat(dir.File(name).c_str(), &st), 0);
    if (c.target == kProtected) {
      EXPECT_EQ(st.st_mode & 07777, 0444u);
    }
    if (!link.empty()) {
      ASSERT_TRUE(S_ISLNK(st.st_mode)) << "the link is kept";
      EXPECT_EQ(ReadTextFile(dir.File("results/run1.dat")), c.target == kLink ? expected : std::string());
    }
    std::vector<std::string> top = {name, "prepared.txt", "results", "states.txt"};
    std::sort(top.begin(), top.end());
    EXPECT_EQ(DirectoryEntries(dir.path()), top) << "no temporary left behind";
    EXPECT_EQ(DirectoryEntries(dir.File("results")),
              link.empty() ? std::vector<std::string>{} : std::vector<std::string>{link.substr(8)});
  }
}

// A disk without room for the new file beside the earlier one: the earlier file stays as it
// was, byte for byte, and the run says so. The disk is a small tmpfs where the test may mount
// one, and a file-size limit on the program in any case.
TEST(Regimeseed, FullDiskKeepsTheEarlierFile) {
  for (bool tmpfs : {true, false}) {
    SCOPED_TRACE(tmpfs ? "tmpfs" : "file-size limit");
    ScratchDirectory dir;
    // Three variables and two lags: a file of several pages.
    WriteTextFile(dir.File("prepared.txt"), PreparedFile(3, 2, 30, 2).Text());
    WriteTextFile(dir.File("states.txt"), FlatStateFile({2}, {{1}, {1}, {1}}, {{1}, {1}, {1}}).Text());
    ASSERT_EQ(mkdir(dir.File("init_m").c_str(), 0700), 0);
    const std::vector<std::string> argv = {kSeed, "prepared.txt", "states.txt", "m/run"};
    const std::string earlier = "earlier\n";
    ChildResult r;
    if (tmpfs) {
      // Two pages: one for the earlier file, one for a filler.
      SmallTmpfs disk(dir.File("init_m"), 8192);
      if (!disk.mounted()) {
        std::cout << "[   NOTE   ] no tmpfs here (" << disk.failure() << "); the file-size limit stands for a full disk\n";
        continue;
      }
      WriteTextFile(dir.File("init_m/run.dat"), earlier);
      WriteTextFile(dir.File("init_m/filler"), std::string(4096, '.'));
      r = RunProgram(argv, dir.path());
      const std::string kept = ReadTextFile(dir.File("init_m/run.dat"));
      EXPECT_TRUE(kept == earlier) << "a file of " << kept.size() << " bytes in its place";
      EXPECT_EQ(DirectoryEntries(dir.File("init_m")), (std::vector<std::string>{"filler", "run.dat"}))
          << "no temporary left behind";
    } else {
      WriteTextFile(dir.File("init_m/run.dat"), earlier);
      r = RunProgramWithFileSizeLimit(argv, dir.path(), 4096);
      const std::string kept = ReadTextFile(dir.File("init_m/run.dat"));
      EXPECT_TRUE(kept == earlier) << "a file of " << kept.size() << " bytes in its place";
      EXPECT_EQ(DirectoryEntries(dir.File("init_m")), std::vector<std::string>{"run.dat"}) << "no temporary left behind";
    }
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Unable to write init_m/run.dat\n");
  }
  // The same model on a disk with room writes a file larger than either limit.
  ScratchDirectory dir;
  WriteTextFile(dir.File("prepared.txt"), PreparedFile(3, 2, 30, 2).Text());
  WriteTextFile(dir.File("states.txt"), FlatStateFile({2}, {{1}, {1}, {1}}, {{1}, {1}, {1}}).Text());
  ASSERT_EQ(RunProgram({kSeed, "prepared.txt", "states.txt", "run"}, dir.path()).status, 0);
  EXPECT_GT(ReadTextFile(dir.File("init_run.dat")).size(), 8192u);
}

// Only regular files are inputs: a FIFO or a directory given as either file does not open,
// and the run ends at once instead of waiting for a writer.
TEST(Regimeseed, InputsThatAreNotRegularFilesDoNotOpen) {
  struct Case {
    const char *why;
    std::string prepared, states, unopened;
  } cases[] = {
      {"prepared file a FIFO", "fifo", "states.txt", "fifo"},
      {"state file a FIFO", "prepared.txt", "fifo", "fifo"},
      {"prepared file a directory", "sub", "states.txt", "sub"},
      {"state file a directory", "prepared.txt", "sub", "sub"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    ScratchDirectory dir;
    WriteTextFile(dir.File("prepared.txt"), HandPrepared().Text());
    WriteTextFile(dir.File("states.txt"), HandStates().Text());
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.File("sub").c_str(), 0700), 0);
    ChildResult r = RunProgram({kSeed, c.prepared, c.states, "t"}, dir.path(), 10);
    ASSERT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_LT(r.seconds, 1.0 * kWallTimeScale);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Unable to open " + c.unopened + "\n");
    EXPECT_FALSE(FileExists(dir.File("init_t.dat")));
  }
}

}  // namespace
