// Counts read from the worked example's files, one line at a time set far beyond what the file
// could hold: both programs stop at once with the reader's message and a non-zero status, and
// never spend memory in proportion to the count.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/prepared_file.h"
#include "support/var_text_reference.h"

namespace {

const std::string kSeed = std::string(MSV_BIN_DIR) + "/regimeseed";
const std::string kFit = std::string(MSV_BIN_DIR) + "/regimefit";
const std::string kPrepared = std::string(MSV_SOURCE_DIR) + "/examples/us_macro_prepared.txt";
const std::string kStates = std::string(MSV_SOURCE_DIR) + "/examples/us_macro_states.txt";

const char *const kCounts[] = {"400000000", "1000000000", "2000000000"};

// The sanitizers slow a run down: the normal build is held to the strict time bound.
#ifdef MSV_SANITIZE
const double kSeconds = 5.0;
#else
const double kSeconds = 1.0;
#endif
const long kResidentKb = 100 * 1024;

// text with the field-th number of the line after the identifier line id replaced by value.
std::string SetField(const std::string &text, const std::string &id, int field, const std::string &value) {
  size_t pos = text.find(id + "\n");
  EXPECT_NE(pos, std::string::npos) << id;
  if (pos == std::string::npos) return text;
  pos += id.size() + 1;
  for (int k = 0;; k++) {
    pos = text.find_first_not_of(' ', pos);
    size_t end = text.find_first_of(" \n", pos);
    if (k == field) return std::string(text).replace(pos, end - pos, value);
    pos = end;
  }
}

struct Row {
  std::string id;
  int field;            // which number of the line
  std::string message;  // all that goes to standard error
  int status;
};

// For every row and count: text edited is written to dir/name, argv is run in dir, and the run
// must stop with the row's message and status, quickly and small, leaving no output file.
void ExpectEveryCountRefused(const std::vector<Row> &rows, const std::string &text, const ScratchDirectory &dir,
                             const std::string &name, const std::vector<std::string> &argv,
                             const std::string &output) {
  for (const Row &row : rows)
    for (const char *count : kCounts) {
      SCOPED_TRACE(row.id + " field " + std::to_string(row.field) + " = " + count);
      WriteTextFile(dir.File(name), SetField(text, row.id, row.field, count));
      ChildResult r = RunProgram(argv, dir.path());
      ASSERT_TRUE(r.exited) << "signal " << r.signal;
      EXPECT_EQ(r.status, row.status);
      EXPECT_EQ(r.err, row.message);
      EXPECT_LT(r.seconds, kSeconds);
      EXPECT_LT(r.max_rss_kb, kResidentKb);
      EXPECT_FALSE(FileExists(dir.File(output)));
    }
}

std::string ReaderError(const std::string &id) { return "Error reading data after line identifier " + id + ".\n"; }
std::string VarError(const std::string &id) { return "Error after line identifier " + id + "\n"; }

TEST(UntrustedCounts, InitialisationFile) {
  ScratchDirectory dir;
  ChildResult seed = RunProgram({kSeed, kPrepared, kStates, "ex"}, dir.path());
  ASSERT_EQ(seed.status, 0) << seed.err;
  const std::string init = ReadTextFile(dir.File("init_ex.dat"));
  const std::string restrictions = "CreateMarkovStateVariable_Single(): Error in restrictions\n";
  const std::string different = "Read_VAR_Specification():  different values for nobs or nstates\n";
  const std::string spec = "//== Specification (0=default  1=Orne-Kel  2=Random Walk) ==//";
  std::vector<Row> rows = {
      {"//== Number observations ==//", 0, ReaderError("//== Number observations ==//"), 128},
      {"//== Number independent state variables ==//", 0,
       ReaderError("//== Number independent state variables ==//"), 128},
      {"//== Number states ==//", 0, ReaderError("//== Number states ==//"), 128},
      {"//== Number free Dirichlet variables ==//", 0, ReaderError("//== Number free Dirichlet variables ==//"), 128},
      {"//== Free Dirichlet dimensions ==//", 0, restrictions, 1},
      {"//== Free Dirichlet dimensions ==//", 1, restrictions, 1},
      {"//== Free Dirichlet index ==//", 0, restrictions, 1},
      {"//== Number Variables ==//", 0, VarError("//== Number Variables ==//"), 128},
      {"//== Number Lags ==//", 0, VarError("//== Number Lags ==//"), 128},
      {"//== Exogenous Variables ==//", 0, VarError("//== Exogenous Variables ==//"), 128},
      {"//== Number States ==//", 0, different, 1},
      {"//== Number Observations ==//", 0, different, 1},
      {"//== Number of free parameters in each column of A0 ==//", 0, VarError("//== U[1] ==//"), 128},
      {"//== Number of free parameters in each column of Aplus ==//", 0,
       VarError("//== Number of free parameters in each column of Aplus ==//"), 128},
      {spec, 0, VarError(spec), 128},
      {"//== Translation table for coefficient states ==//", 0,
       VarError("//== Translation table for coefficient states ==//"), 128},
      {"//== Translation table for variance states ==//", 1,
       VarError("//== Translation table for variance states ==//"), 128},
  };
  // Each stop is followed by the line naming the file being read.
  for (Row &row : rows) row.message += "Error while reading init_t.dat\n";
  ExpectEveryCountRefused(rows, init, dir, "init_t.dat", {kFit, "-ft", "t", "-cb", "1e-7"}, "est_final_t.dat");
}

TEST(UntrustedCounts, FlatStateFile) {
  ScratchDirectory dir;
  const std::string states = ReadTextFile(kStates);
  const std::string k = "//== Number Independent State Variables ==//";
  const std::string n = "//== Number of states for state_variable[1] ==//";
  const std::string reading = "Error while reading states.txt\n";
  ExpectEveryCountRefused({{k, 0, ReaderError(k) + reading, 1}, {n, 0, ReaderError(n) + reading, 1}}, states, dir,
                          "states.txt",
                          {kSeed, kPrepared, "states.txt", "t"}, "init_t.dat");
}

TEST(UntrustedCounts, PreparedFile) {
  ScratchDirectory dir;
  const std::string prepared = ReadTextFile(kPrepared);
  const std::string dims = "//== lags, nvar, nStates, T ==//";
  const std::string u = "//== Uiconst: cell(nvar,1) and nvar-by-n0const(i) for the ith cell (equation) ==//";
  // nStates (field 2) is not used: the flat state file defines the states.
  std::vector<Row> rows = {
      {dims, 0, VarError(dims), 128},
      {dims, 1, VarError(dims), 128},
      {dims, 3, VarError(dims), 128},
      {"//== n0const: nvar-by-1 ==//", 0, VarError(u), 128},
      {"//== npconst: nvar-by-1 ==//", 0, "V[0] not 7 x 7\n", 1},
  };
  for (Row &row : rows) row.message += "Error while reading prepared.txt\n";
  ExpectEveryCountRefused(rows, prepared, dir, "prepared.txt", {kSeed, "prepared.txt", kStates, "t"}, "init_t.dat");
}

}  // namespace
