// Damaged input files run through the programs: the reader's message and exit status stay as
// they are, and one more line on standard error names the file that was being read when the
// program stopped. A fault that the restart probe passes over ends nothing and names nothing.
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/prepared_file.h"
#include "support/var_text_reference.h"

namespace {

const std::string kFit = std::string(MSV_BIN_DIR) + "/regimefit";
const std::string kSeed = std::string(MSV_BIN_DIR) + "/regimeseed";

const std::string &Init() {
  static const std::string text = ReadTextFile(std::string(MSV_DATA_DIR) + "/estimate/switch2.dat");
  return text;
}

std::string Replace(std::string text, const std::string &from, const std::string &to) {
  size_t pos = text.find(from);
  if (pos == std::string::npos) {
    ADD_FAILURE() << "no " << from;
    return text;
  }
  return text.replace(pos, from.size(), to);
}

std::string ReplaceAll(std::string text, const std::string &from, const std::string &to) {
  for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
    text.replace(pos, from.size(), to);
  return text;
}

// The starting point of the fixture as record k of an intermediate file.
std::string IntermediateRecord(int k) {
  const std::string point = Init().substr(Init().find("//== Initial: Transition matrix ==//"));
  const std::string header = "Iteration " + std::to_string(k) + ": ";
  return "//=== Iteration " + std::to_string(k) + " ===//\n" + ReplaceAll(point, "Initial: ", header) + "\n";
}

// Record k with a transition-matrix column that does not sum to one.
std::string BrokenRecord(int k) {
  const std::string id = "//== Iteration " + std::to_string(k) + ": Transition matrix ==//\n";
  return Replace(IntermediateRecord(k), id + "0.9000000000", id + "1.5000000000");
}

std::string Named(const std::string &file) { return "Error while reading " + file + "\n"; }

struct Input {
  std::string name, text;
  long hole = 0;  // bytes of a hole after the text (a sparse file)
};

struct Invocation {
  std::vector<std::string> argv;  // the program first
  std::vector<Input> files;       // written into the working directory first
  size_t address_space_kb = 0;    // the program's address space limit; 0 for none
};

ChildResult RunIn(const ScratchDirectory &dir, const Invocation &run) {
  for (const Input &f : run.files) {
    WriteTextFile(dir.File(f.name), f.text);
    if (f.hole > 0 && truncate(dir.File(f.name).c_str(), static_cast<off_t>(f.text.size()) + f.hole) != 0)
      ADD_FAILURE() << "truncate " << f.name;
  }
  if (run.address_space_kb == 0) return RunProgram(run.argv, dir.path(), 120);
  // One BLAS thread: where OpenBLAS is the library loaded, its workers' stacks and buffers would
  // not fit under the limit.
  std::vector<std::string> argv = {"/bin/sh", "-c",
                                   "ulimit -v " + std::to_string(run.address_space_kb) +
                                       " && OPENBLAS_NUM_THREADS=1 exec \"$0\" \"$@\""};
  argv.insert(argv.end(), run.argv.begin(), run.argv.end());
  return RunProgram(argv, dir.path(), 120);
}

// regimefit with args and a schedule that minimises nothing.
std::vector<std::string> Fit(std::vector<std::string> args) {
  args.insert(args.begin(), kFit);
  args.insert(args.end(), {"-cb", "1e-7"});
  return args;
}

TEST(DamagedInputs, StopsNameTheFileBeingRead) {
  const std::string spec_only = ReplaceAll(Init(), "//== Initial: ", "//== ");
  const std::string states = FlatStateFile({2}, {{0}}, {{1}}).Text();
  const std::string aphat = "//== Aphat: ncoef(lags*nvar+1)-by-nvar ==//";
  SectionFile bad_aphat = PreparedFile(1, 1, 5, 2);
  bad_aphat.Set(aphat, "0.5\nx\n");

  struct Case {
    const char *why;
    Invocation run;
    std::string message;  // the reader's, as it is without the file named
    int status;
    std::string file;     // the file named
  };
  std::vector<Case> cases = {
      // The intact initialisation file beside it holds the line the message names.
      {"final file without a state section",
       {Fit({"-ft", "t"}),
        {{"est_final_t.dat", Replace(Init(), "//== Number observations ==//\n40\n", "")}, {"init_t.dat", Init()}}},
       "Line identifier //== Number observations ==// not found.\n", 128, "est_final_t.dat"},
      {"final file of a maximum-likelihood run read under the default header",
       {Fit({"-ft", "t"}), {{"est_final_t.dat", ReplaceAll(Init(), "Initial: ", "MLE: ")}}},
       "Error after line identifier //== Posterior mode: A0[1] ==//\n", 128, "est_final_t.dat"},
      // A stop of the reader's own, outside the error masks.
      {"initialisation file whose two counts of observations differ",
       {Fit({"-ft", "t"}),
        {{"init_t.dat", Replace(Init(), "//== Number Observations ==//\n40", "//== Number Observations ==//\n39")}}},
       "Read_VAR_Specification():  different values for nobs or nstates\n", 1, "init_t.dat"},
      // An error through the masks that is not the user error.
      {"initialisation file with no variables",
       {Fit({"-ft", "t"}),
        {{"init_t.dat", Replace(Init(), "//== Number Variables ==//\n2", "//== Number Variables ==//\n-7")}}},
       "Argument error.\n", 32, "init_t.dat"},
      // The probe reports the record it passes over; the initialisation file, read again for
      // its starting point, is the one that stops the run.
      {"initialisation file without its starting point, after the probe",
       {Fit({"-ft", "t"}),
        {{"init_t.dat", Replace(Init(), "//== Initial: A0[1] ==//", "//== Initial: B0[1] ==//")},
         {"est_intermediate_t.dat", BrokenRecord(1)}}},
       "Transition matrix columns must sum to one.\nError after line identifier //== Initial: A0[1] ==//\n", 128,
       "init_t.dat"},
      {"specification file named on the command line",
       {Fit({"-di", ".", "-fs", "spec.dat"}), {{"spec.dat", Replace(spec_only, "//== Number states ==//", "")}}},
       "Line identifier //== Number states ==// not found.\n", 128, "./spec.dat"},
      {"parameter file named on the command line",
       {Fit({"-fs", "spec.dat", "-fr", "point.dat"}),
        {{"spec.dat", spec_only}, {"point.dat", Replace(spec_only, "//== Zeta[2] ==//", "")}}},
       "Error after line identifier //== Zeta[2] ==//\n", 128, "point.dat"},
      {"starting estimates of the prepared file",
       {{kSeed, "prepared.txt", "states.txt", "t"}, {{"prepared.txt", bad_aphat.Text()}, {"states.txt", states}}},
       "Error after line identifier " + aphat + "\n", 128, "prepared.txt"},
  };
#if !defined(__SANITIZE_ADDRESS__)
  // The probe stops on the errors other than the user error: here memory runs out on a record
  // larger than the address space allows, a hole of 1 GiB after its marker line. (The address
  // sanitizer reserves more address space than any such limit allows.)
  cases.push_back({"intermediate file whose last record does not fit in memory",
                   {Fit({"-ft", "t"}),
                    {{"init_t.dat", Init()},
                     {"est_intermediate_t.dat", IntermediateRecord(1) + "//=== Iteration 2 ===//\n", 1L << 30}},
                    400000},
                   "Out of memory.\n",
                   1,
                   "est_intermediate_t.dat"});
#endif
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    ScratchDirectory dir;
    ChildResult r = RunIn(dir, c.run);
    ASSERT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.message + Named(c.file));
  }
}

TEST(DamagedInputs, RecordsThatTheProbePassesOverNameNothing) {
  const struct {
    const char *why;
    std::string intermediate, err;
  } cases[] = {
      {"transition matrix of the last record", IntermediateRecord(1) + BrokenRecord(2),
       "Transition matrix columns must sum to one.\n"},
      {"VAR parameters of the last record",
       IntermediateRecord(1) + Replace(IntermediateRecord(2), "//== Iteration 2: Aplus[1] ==//", ""),
       "Error after line identifier //== Iteration 2: Aplus[1] ==//\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    ScratchDirectory dir;
    ChildResult r = RunIn(dir, {Fit({"-ft", "t", "-fo", "next"}),
                                {{"init_t.dat", Init()}, {"est_intermediate_t.dat", c.intermediate}}});
    ASSERT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Reading data...\nUsing intermediate output - Iteration 1: \nBeginning estimation...\n");
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
