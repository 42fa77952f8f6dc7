// End-to-end tests of the estimation program: each test runs the built regimefit in a
// scratch directory on the fixtures of tests/data/estimate and reads what it wrote.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/prepared_file.h"
#include "support/small_tmpfs.h"
#include "support/terminal_child.h"
#include "support/var_text_reference.h"

namespace fs = std::filesystem;

namespace {

const std::string kProgram = std::string(MSV_BIN_DIR) + "/regimefit";
const std::string kFixtures = std::string(MSV_DATA_DIR) + "/estimate/";
const char *const kShortSchedule[] = {"-cb", "0.1", "-ce", "0.01", "-ib", "5", "-ii", "2"};

std::string Fixture(const std::string &name) { return ReadTextFile(kFixtures + name); }

// A scratch directory, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir() {
    char name[] = "/tmp/regimefit_test_XXXXXX";
    path_ = mkdtemp(name);
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string operator/(const std::string &file) const { return path_ + "/" + file; }
  const std::string &path() const { return path_; }
  std::string Read(const std::string &file) const { return ReadTextFile(*this / file); }
  void Write(const std::string &file, const std::string &text) const { WriteTextFile(*this / file, text); }
  bool Exists(const std::string &file) const { return fs::exists(*this / file); }

 private:
  std::string path_;
};

ChildResult Regimefit(const ScratchDir &dir, std::vector<std::string> args) {
  args.insert(args.begin(), kProgram);
  return RunProgram(args, dir.path(), 120);
}

// Runs regimefit in a child as a batch script would: standard input an open pipe that never
// answers, standard output and error files. setup runs in the child first (it may change the
// working directory).
ChildResult RegimefitInBatch(const std::function<void()> &setup, std::vector<std::string> args) {
  args.insert(args.begin(), kProgram);
  return RunInChild(
      [&] {
        KeepStandardInputOpen();
        setup();
        std::vector<char *> argv;
        for (std::string &a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(kProgram.c_str(), argv.data());
        _exit(127);
      },
      120);
}

std::vector<std::string> WithShortSchedule(std::vector<std::string> args) {
  args.insert(args.end(), std::begin(kShortSchedule), std::end(kShortSchedule));
  return args;
}

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string Marker(int k) { return "//=== Iteration " + std::to_string(k) + " ===//"; }
std::string Header(int k) { return "Iteration " + std::to_string(k) + ": "; }

// Numbers written as "<label>  %22.14le" in order of appearance.
std::vector<double> LabelledValues(const std::string &text, const std::string &label) {
  std::vector<double> values;
  for (const std::string &line : Lines(text))
    if (line.compare(0, label.size(), label) == 0) values.push_back(std::strtod(line.c_str() + label.size(), nullptr));
  return values;
}

// The record text between marker k and the next marker (or the end).
std::string RecordText(const std::string &text, int k) {
  size_t start = text.find(Marker(k) + "\n");
  if (start == std::string::npos) return "";
  size_t end = text.find("//=== Iteration ", start + 1);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Number of consecutive markers 1, 2, ... present in the text.
int MarkerCount(const std::string &text) {
  int k = 0;
  while (HasLine(text, Marker(k + 1))) k++;
  return k;
}

// The record's last section (Zeta of the last state) is there with all its rows ended.
bool RecordComplete(const std::string &text, const std::string &header, const VarSpecification &spec) {
  std::string id = "//== " + header + "Zeta[" + std::to_string(spec.nstates) + "] ==//\n";
  size_t pos = text.find(id);
  if (pos == std::string::npos) return false;
  pos += id.size();
  for (int i = 0; i < spec.nvars; i++) {
    pos = text.find('\n', pos);
    if (pos == std::string::npos) return false;
    pos++;
  }
  return true;
}

void ExpectClose(const std::vector<double> &a, const std::vector<double> &b, double tol, const std::string &what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (size_t i = 0; i < a.size(); i++) EXPECT_NEAR(a[i], b[i], tol * (1.0 + std::fabs(b[i]))) << what << " at " << i;
}

// Runs the short schedule of the two-state fixture in dir as tag t.
ChildResult RunShortSchedule(const ScratchDir &dir) {
  dir.Write("init_t.dat", Fixture("switch2.dat"));
  return Regimefit(dir, WithShortSchedule({"-ft", "t"}));
}

// ---------------------------------------------------------------------------------------

TEST(RegimefitCommandLine, FailuresBeforeTheSearchEndWithStatusOneAndTheirMessage) {
  struct Case {
    std::vector<std::string> args;
    std::string out, err;
  } cases[] = {
      {{}, "Reading data...\n", "GetModelFromCommandLine():  No specification file defined.\n"},
      {{"-ft", "nothing"}, "Reading data...\n", "GetModelFromCommandLine():  Unable to create model.\n"},
      {{"-fs", "missing.dat"}, "Reading data...\nUnable to open missing.dat\n", ""},
      {{"-di", "sub", "-fs", "missing.dat"}, "Reading data...\nUnable to open sub/missing.dat\n", ""},
  };
  for (const Case &c : cases) {
    ScratchDir dir;
    ChildResult r = Regimefit(dir, c.args);
    ASSERT_TRUE(r.exited) << c.out;
    EXPECT_EQ(r.status, 1) << c.out;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(fs::is_empty(dir.path())) << "nothing written for " << c.out;
  }
}

TEST(RegimefitCommandLine, DirectoryPrefixAndTagsNameTheFiles) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> written;
  } cases[] = {
      {{"-di", "out", "-fs", "spec.dat"}, {"out/est_intermediate_default.dat", "out/est_final_default.dat"}},
      {{"-di", "out/", "-fs", "spec.dat"}, {"out/est_intermediate_default.dat", "out/est_final_default.dat"}},
      {{"-di", "", "-fs", "out/spec.dat"}, {"est_intermediate_default.dat", "est_final_default.dat"}},
      {{"-di", "out", "-ft", "run1"}, {"out/est_intermediate_run1.dat", "out/est_final_run1.dat"}},
      {{"-di", "out", "-ft", "run1", "-fo", "run2"}, {"out/est_intermediate_run2.dat", "out/est_final_run2.dat"}},
  };
  for (const Case &c : cases) {
    ScratchDir dir;
    fs::create_directory(dir / "out");
    // A lone specification file holds its parameters under the empty header.
    dir.Write("out/spec.dat", std::regex_replace(Fixture("switch2.dat"), std::regex("//== Initial: "), "//== "));
    dir.Write("out/init_run1.dat", Fixture("switch2.dat"));
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-cb", "1e-7"});
    ChildResult r = Regimefit(dir, args);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.err;
    size_t files = 0;
    for (auto &e : fs::recursive_directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 2 + c.written.size()) << "only the inputs and the two outputs";
    for (const std::string &f : c.written) EXPECT_TRUE(dir.Exists(f)) << f;
    if (c.args[2] == "-fs") {
      EXPECT_NE(dir.Read(c.written[1]).find("\nInitialization header: \"\"\n"), std::string::npos);
    }
  }
}

// Directory chains and files below a directory descriptor, through the *at calls, so that
// their paths may be longer than the kernel takes in one name.
int MakeChain(int parent, const std::vector<std::string> &components) {
  int fd = dup(parent);
  for (const std::string &c : components) {
    mkdirat(fd, c.c_str(), 0755);
    const int next = openat(fd, c.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
  }
  return fd;
}

void WriteAt(int dir, const std::string &name, const std::string &text) {
  const int fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << name;
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
}

std::string ReadAt(int dir, const std::string &name) {
  std::string text;
  const int fd = openat(dir, name.c_str(), O_RDONLY);
  char buffer[4096];
  for (ssize_t got; fd >= 0 && (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
  if (fd >= 0) close(fd);
  return text;
}

// Removes name below dir with all it holds.
void RemoveTree(int dir, const std::string &name) {
  const int fd = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) {
    unlinkat(dir, name.c_str(), 0);
    return;
  }
  std::vector<std::string> entries;
  if (DIR *d = fdopendir(dup(fd))) {
    while (const dirent *e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) entries.push_back(e->d_name);
    closedir(d);
  }
  for (const std::string &e : entries) RemoveTree(fd, e);
  close(fd);
  unlinkat(dir, name.c_str(), AT_REMOVEDIR);
}

// Names of any length the file system takes: a directory prefix of 200 characters, a tag of 175
// bytes (est_intermediate_<tag>.dat is a component of 196 bytes), both together, and names of
// about 700 characters relative to a working directory whose own path is longer than any path
// the kernel takes.
TEST(RegimefitCommandLine, DirectoryPrefixesAndTagsOfAnyLength) {
  const std::string tag(175, 'g');
  const auto expect_outputs = [&](const std::string &restart, const std::string &final_file, const ChildResult &r) {
    ASSERT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.status, 0) << r.out.substr(r.out.size() - std::min<size_t>(r.out.size(), 300)) << r.err;
    EXPECT_EQ(restart.rfind("--------Numerical gradient---------\n", 0), 0u) << "restart file";
    EXPECT_NE(final_file.find("//== Posterior mode: "), std::string::npos) << "final file";
  };
  for (const std::string &t : {std::string("t"), tag}) {
    for (bool long_prefix : {true, false}) {
      if (!long_prefix && t == "t") continue;
      SCOPED_TRACE("tag of " + std::to_string(t.size()) + (long_prefix ? " bytes, long prefix" : " bytes"));
      ScratchDir dir;
      const std::string di = long_prefix ? dir.path() + "/" + std::string(200 - dir.path().size() - 2, 'd') + "/" : "";
      if (long_prefix) fs::create_directory(di);
      ASSERT_TRUE(di.empty() || di.size() == 200);
      WriteTextFile((di.empty() ? dir.path() + "/" : di) + "init_" + t + ".dat", Fixture("switch2.dat"));
      ChildResult r = Regimefit(dir, WithShortSchedule({"-di", di, "-ft", t}));
      const std::string at = di.empty() ? dir.path() + "/" : di;
      expect_outputs(ReadTextFile(at + "est_gbminwel_" + t + ".dat"), ReadTextFile(at + "est_final_" + t + ".dat"), r);
      EXPECT_NE(ReadTextFile(at + "est_intermediate_" + t + ".dat").find("//=== Iteration 1 ===//"), std::string::npos);
    }
  }

  SCOPED_TRACE("working directory of more than 4096 bytes");
  ScratchDir dir;
  const std::string component(250, 'c');
  const int top = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  const std::vector<std::string> chain(17, component);
  ASSERT_GT(dir.path().size() + chain.size() * (component.size() + 1), 4096u);
  const int deep = MakeChain(top, chain);
  ASSERT_GE(deep, 0);
  close(MakeChain(deep, {component, component}));
  const std::string di = component + "/" + component + "/";
  WriteAt(deep, di + "init_" + tag + ".dat", Fixture("switch2.dat"));
  ChildResult r = RegimefitInBatch(
      [&] {
        if (fchdir(deep) != 0) _exit(127);
      },
      WithShortSchedule({"-di", di, "-ft", tag}));
  expect_outputs(ReadAt(deep, di + "est_gbminwel_" + tag + ".dat"), ReadAt(deep, di + "est_final_" + tag + ".dat"), r);
  close(deep);
  RemoveTree(top, component);
  close(top);
}

TEST(RegimefitSearch, CriterionStartBelowEndMinimisesNothing) {
  ScratchDir dir;
  const std::string init = Fixture("switch2.dat");
  dir.Write("init_t.dat", init);
  const time_t started = std::time(nullptr);
  ChildResult r = Regimefit(dir, {"-ft", "t", "-cb", "1e-7"});
  const time_t ended = std::time(nullptr);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Reading data...\nUsing initial data\nBeginning estimation...\n");
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(dir.Exists("est_gbminwel_t.dat")) << "the minimiser never ran";

  const std::string intermediate = dir.Read("est_intermediate_t.dat");
  EXPECT_EQ(intermediate.find("//=== Iteration"), std::string::npos);
  ASSERT_EQ(intermediate.rfind("\n//=== Initial Values ===//\nLikelihood value:  ", 0), 0u);

  VarSpecification spec = ReadVarSpecification(init);
  double expected = FilteredLogLikelihood(spec, ReadVarPoint(init, "Initial: ", spec));
  std::vector<double> L = LabelledValues(intermediate, "Likelihood value:  ");
  std::vector<double> P = LabelledValues(intermediate, "Prior value:  ");
  std::vector<double> post = LabelledValues(intermediate, "Posterior value:  ");
  ASSERT_EQ(L.size(), 1u);
  EXPECT_NEAR(L[0], expected, 1e-10 * std::fabs(expected));
  EXPECT_NEAR(post[0], L[0] + P[0], 1e-12 * std::fabs(post[0]));

  // The final file holds the starting point under "Posterior mode: ".
  const std::string final_text = dir.Read("est_final_t.dat");
  ExpectClose(ReadVarPoint(final_text, "Posterior mode: ", spec).All(), ReadVarPoint(init, "Initial: ", spec).All(),
              1e-13, "final point");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(final_text, m,
                                std::regex("Specification file: init_t.dat\nInitialization file: init_t.dat\n"
                                           "Initialization header: \"Initial: \"\nTime stamp:  "
                                           "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\n"
                                           "Elapsed time: (\\d+) seconds\nLikelihood Value: (\\S+)\n"
                                           "Prior Value: (\\S+)\nPosterior Value: (\\S+)\n\n//== Posterior mode: ")));
  EXPECT_LE(std::stoi(m[1]), ended - started) << "whole seconds within the run";
  EXPECT_NEAR(std::stod(m[2]), expected, 1e-5 * std::fabs(expected));
  EXPECT_EQ(final_text.rfind("//== Number observations ==//\n40", 0), 0u) << "the specification comes first";
  EXPECT_EQ(ReadVarSpecification(final_text).Y, spec.Y);
}

// Settings under which the criterion never falls below its end would run until stopped from
// outside, appending records without bound; they are refused before the intermediate file of
// an earlier run is touched. A factor of 0 or less ends after one pass and is accepted.
TEST(RegimefitSearch, SchedulesThatNeverEndAreRefusedAndKeepTheIntermediateFile) {
  struct Case {
    std::vector<std::string> settings;
    int status;
  } cases[] = {
      {{"-ci", "1"}, 1},      {{"-ci", "2"}, 1},         {{"-ce", "0"}, 1},   {{"-ce", "-1e-3"}, 1},
      {{"-cb", "1e400"}, 1},  {{"-ce", "0", "-cb", "0"}, 1}, {{"-ci", "0"}, 0}, {{"-ci", "-0.5"}, 0},
  };
  const std::string earlier = "work of an earlier run\n";
  for (const Case &c : cases) {
    ScratchDir dir;
    dir.Write("init_t.dat", Fixture("switch2.dat"));
    dir.Write("est_intermediate_t.dat", earlier);
    std::vector<std::string> args = {"-ft", "t", "-cb", "0.1", "-ce", "0.01", "-ib", "2"};
    args.insert(args.end(), c.settings.begin(), c.settings.end());
    ChildResult r = Regimefit(dir, args);
    const std::string what = c.settings[0] + " " + c.settings[1];
    ASSERT_TRUE(r.exited) << what;
    EXPECT_EQ(r.status, c.status) << what;
    if (c.status == 0) {
      // One pass at 0.1: its block iterations and closing step, and no second criterion.
      const std::string text = dir.Read("est_intermediate_t.dat");
      EXPECT_GE(MarkerCount(text), 2) << what;
      EXPECT_EQ(text.find("Criterion/Max Iteration:  1.000000e-02"), std::string::npos) << what;
      EXPECT_TRUE(dir.Exists("est_final_t.dat")) << what;
      continue;
    }
    EXPECT_EQ(r.err,
              "FindMode_VAR_gbminwel():  criterion_start must be finite, criterion_end positive and "
              "criterion_increment below 1 for the passes to end\n")
        << what;
    EXPECT_EQ(dir.Read("est_intermediate_t.dat"), earlier) << what;
    EXPECT_FALSE(dir.Exists("est_final_t.dat")) << what;
  }
}

TEST(RegimefitSearch, ShortScheduleRecordsConsecutiveNumberedSteps) {
  ScratchDir dir;
  ChildResult r = RunShortSchedule(dir);
  ASSERT_TRUE(r.exited);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("Reading data...\nUsing initial data\nBeginning estimation...\n", 0), 0u);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(dir.Exists("est_gbminwel_t.dat"));

  const std::string text = dir.Read("est_intermediate_t.dat");
  VarSpecification spec = ReadVarSpecification(Fixture("switch2.dat"));
  const int n = MarkerCount(text);
  ASSERT_GE(n, 4);
  EXPECT_EQ(text.find(Marker(n + 1)), std::string::npos);

  // Walk the records: the "Previous" values of each are the values the previous one ended
  // with; block iterations end a pass when the objective moved by no more than crit, and a
  // closing step (one VAR minimisation) ends every pass.
  double last_L = LabelledValues(text, "Likelihood value:  ")[0];
  double last_post = LabelledValues(text, "Posterior value:  ")[0];
  double pass_crit = 0.1;
  int pass_nit = 5, passes = 0, in_pass = 0;
  size_t previous_start = 0;
  for (int k = 1; k <= n; k++) {
    std::string rec = RecordText(text, k);
    ASSERT_FALSE(rec.empty()) << k;
    size_t start = text.find(Marker(k) + "\n");
    EXPECT_GT(start, previous_start) << "records in file order";
    previous_start = start;
    EXPECT_EQ(text.compare(start - 2, 2, "\n\n"), 0) << "two newlines before marker " << k;

    std::smatch m;
    ASSERT_TRUE(std::regex_search(rec, m, std::regex("Criterion/Max Iteration:  (\\S+)  (\\d+)\n")));
    EXPECT_DOUBLE_EQ(std::stod(m[1]), pass_crit) << k;
    EXPECT_EQ(std::stoi(m[2]), pass_nit) << k;
    EXPECT_NEAR(LabelledValues(rec, "Previous likelihood value:  ")[0], last_L, 1e-13 * std::fabs(last_L)) << k;
    EXPECT_NEAR(LabelledValues(rec, "Previous posterior value:  ")[0], last_post, 1e-13 * std::fabs(last_post)) << k;
    EXPECT_TRUE(RecordComplete(rec, Header(k), spec)) << k;

    std::vector<double> post0 = LabelledValues(rec, "Posterior value after pass 0:  ");
    std::vector<double> post1 = LabelledValues(rec, "Posterior value after pass 1:  ");
    std::vector<double> closing = LabelledValues(rec, "Posterior value:  ");
    double end_post;
    if (closing.empty()) {  // a block iteration: both blocks
      ASSERT_EQ(post0.size(), 1u) << k;
      ASSERT_EQ(post1.size(), 1u) << k;
      EXPECT_GE(post0[0], last_post) << k;
      EXPECT_GE(post1[0], post0[0]) << k;
      end_post = post1[0];
      last_L = LabelledValues(rec, "Likelihood value after pass 1:  ")[0];
      in_pass++;
    } else {  // the closing step of a pass
      EXPECT_TRUE(post0.empty() && post1.empty()) << k;
      ASSERT_GE(in_pass, 1) << "a pass holds at least one block iteration before record " << k;
      end_post = closing[0];
      last_L = LabelledValues(rec, "Likelihood value:  ")[0];
      passes++;
      in_pass = 0;
      pass_crit *= 0.1;
      pass_nit *= 2;
    }
    EXPECT_GE(end_post, last_post) << k;
    last_post = end_post;
    if (closing.empty() && k < n) {
      // A block iteration is followed by a closing step exactly when it met the criterion.
      bool met = std::fabs(end_post - LabelledValues(rec, "Previous posterior value:  ")[0]) <= pass_crit;
      EXPECT_EQ(met, !LabelledValues(RecordText(text, k + 1), "Posterior value:  ").empty()) << k;
    }
  }
  EXPECT_EQ(passes, 2) << "criteria 0.1 and 0.01";
  EXPECT_EQ(in_pass, 0) << "the last record is a closing step";

  // The final file holds the last record's point.
  ExpectClose(ReadVarPoint(dir.Read("est_final_t.dat"), "Posterior mode: ", spec).All(),
              ReadVarPoint(text, Header(n), spec).All(), 1e-13, "final point");

  // A second run from the same files writes the same intermediate file.
  ScratchDir again;
  ASSERT_EQ(RunShortSchedule(again).status, 0);
  EXPECT_EQ(again.Read("est_intermediate_t.dat"), text);
}

TEST(RegimefitSearch, PassesThatNeverMeetTheCriterionHoldOneHundredBlockIterations) {
  ScratchDir dir;
  dir.Write("init_t.dat", Fixture("switch2.dat"));
  // A criterion that only an unchanged objective meets, for two passes.
  ChildResult r = Regimefit(dir, {"-ft", "t", "-cb", "1e-300", "-ce", "1e-301", "-ib", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = dir.Read("est_intermediate_t.dat");
  ASSERT_EQ(MarkerCount(text), 202);
  EXPECT_EQ(text.find(Marker(203)), std::string::npos);
  for (int k = 1; k <= 202; k++) {
    const std::string rec = RecordText(text, k);
    const bool closing = k == 101 || k == 202;
    EXPECT_EQ(LabelledValues(rec, "Posterior value:  ").size(), closing ? 1u : 0u) << k;
    EXPECT_EQ(LabelledValues(rec, "Posterior value after pass 1:  ").size(), closing ? 0u : 1u) << k;
    const std::string head = k <= 101 ? "Criterion/Max Iteration:  1.000000e-300  1\n"
                                      : "Criterion/Max Iteration:  1.000000e-301  2\n";
    EXPECT_NE(rec.find(head), std::string::npos) << k;
  }
}

TEST(RegimefitSearch, EveryMinimisationStartsFromTheScaledIdentity) {
  ScratchDir dir;
  ChildResult r = RunShortSchedule(dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // The first step of a minimisation from H0 = 0.0005 I predicts the improvement
  // -0.5 dx.g = 0.5 * 0.0005 * |g|^2; a minimisation begins after the program's own lines
  // and after the message with which the previous one ended.
  const std::regex predicted("Predicted improvement: +(\\S+), Norm of gradient: +(\\S+)");
  bool first = true;
  int starts = 0;
  for (const std::string &line : Lines(r.out)) {
    std::smatch m;
    if (first && std::regex_search(line, m, predicted)) {
      const double improvement = std::stod(m[1]), gnorm = std::stod(m[2]);
      EXPECT_NEAR(improvement, 0.00025 * gnorm * gnorm, 1e-9 + 1e-7 * improvement) << line;
      starts++;
      first = false;
    }
    if (line.rfind("Convergence (improvement < crit", 0) == 0 ||
        line.rfind("Warning: termination as the maximum number of iterations is reached.", 0) == 0)
      first = true;
  }
  std::vector<std::string> codes;
  for (const std::string &line : Lines(dir.Read("est_intermediate_t.dat")))
    if (line.rfind("Gbminwel return code: ", 0) == 0) codes.push_back(line);
  EXPECT_EQ(starts, static_cast<int>(codes.size())) << "one fresh start per recorded minimisation";
}

TEST(RegimefitSearch, MaximumLikelihoodOfOneStateVarIsTheGaussianMaximum) {
  ScratchDir dir;
  const std::string init = Fixture("onestate.dat");
  dir.Write("init_o.dat", init);
  ChildResult r = Regimefit(dir, {"-ft", "o", "-MLE"});
  ASSERT_TRUE(r.exited);
  ASSERT_EQ(r.status, 0) << r.err;

  VarSpecification spec = ReadVarSpecification(init);
  const double closed_form = GaussianVarMaximum(spec);
  const std::string final_text = dir.Read("est_final_o.dat");
  bool complete = false;
  VarPoint mle = ReadVarPoint(final_text, "MLE: ", spec, &complete);
  ASSERT_TRUE(complete);
  EXPECT_FALSE(HasLine(final_text, "//== Posterior mode: "));
  EXPECT_NEAR(FilteredLogLikelihood(spec, mle), closed_form, 1e-4);
  EXPECT_LT(FilteredLogLikelihood(spec, ReadVarPoint(init, "Initial: ", spec)), closed_form - 1.0)
      << "the start is well away from the maximum";

  // Without transition-matrix parameters every block iteration minimises the VAR block alone.
  const std::string text = dir.Read("est_intermediate_o.dat");
  EXPECT_EQ(text.find("after pass 1"), std::string::npos);
  EXPECT_NE(text.find("Likelihood value after pass 0:  "), std::string::npos);
  std::vector<double> L = LabelledValues(text, "Likelihood value:  ");
  EXPECT_NEAR(L.back(), closed_form, 1e-4);
  // Four passes with the default schedule.
  std::vector<std::string> heads;
  for (const std::string &line : Lines(text))
    if (line.rfind("Criterion/Max Iteration:  ", 0) == 0) heads.push_back(line);
  ASSERT_FALSE(heads.empty());
  EXPECT_EQ(heads.front(), "Criterion/Max Iteration:  1.000000e-03  50");
  EXPECT_EQ(heads.back(), "Criterion/Max Iteration:  1.000000e-06  400");
}

TEST(RegimefitSearch, MaximumLikelihoodTestsConvergenceOnTheLikelihoodAlone) {
  ScratchDir dir;
  dir.Write("init_t.dat", Fixture("switch2.dat"));
  ChildResult r = Regimefit(dir, {"-ft", "t", "-MLE"});
  ASSERT_TRUE(r.exited);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = dir.Read("est_intermediate_t.dat");
  const int n = MarkerCount(text);
  ASSERT_GE(n, 4);
  int block_iterations = 0, likelihood_differs = 0;
  for (int k = 1; k < n; k++) {
    const std::string rec = RecordText(text, k);
    if (LabelledValues(rec, "Posterior value:  ").size() == 1) continue;  // a closing step
    block_iterations++;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(rec, m, std::regex("Criterion/Max Iteration:  (\\S+)  ")));
    const double crit = std::stod(m[1]);
    // The prior and posterior lines are written all the same.
    ASSERT_EQ(LabelledValues(rec, "Prior value after pass 1:  ").size(), 1u) << k;
    const double L = LabelledValues(rec, "Likelihood value after pass 1:  ")[0];
    const double L_before = LabelledValues(rec, "Previous likelihood value:  ")[0];
    const double post = LabelledValues(rec, "Posterior value after pass 1:  ")[0];
    const double post_before = LabelledValues(rec, "Previous posterior value:  ")[0];
    const bool met = std::fabs(L - L_before) <= crit;
    likelihood_differs += met != (std::fabs(post - post_before) <= crit);
    EXPECT_EQ(met, LabelledValues(RecordText(text, k + 1), "Posterior value:  ").size() == 1u) << k;
  }
  EXPECT_GE(block_iterations, 2);
  EXPECT_GE(likelihood_differs, 1) << "some block iteration where the posterior would decide otherwise";
}

TEST(RegimefitSearch, IterationLimitSaturatesAtTheLargestInt) {
  // 2e9 iterations doubled after the first pass would overflow an int.
  ScratchDir dir;
  dir.Write("init_t.dat", Fixture("switch2.dat"));
  ChildResult r = Regimefit(dir, {"-ft", "t", "-cb", "0.1", "-ce", "0.01", "-ib", "2000000000", "-ii", "2"});
  ASSERT_TRUE(r.exited);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> heads;
  for (const std::string &line : Lines(dir.Read("est_intermediate_t.dat")))
    if (line.rfind("Criterion/Max Iteration:  ", 0) == 0) heads.push_back(line);
  ASSERT_FALSE(heads.empty());
  EXPECT_EQ(heads.front(), "Criterion/Max Iteration:  1.000000e-01  2000000000");
  EXPECT_EQ(heads.back(), "Criterion/Max Iteration:  1.000000e-02  2147483647");
}

// ---------------------------------------------------------------------------------------
// Resume.

TEST(RegimefitResume, EditedIntermediateFilesPickTheLastCompleteRecord) {
  ScratchDir base;
  ASSERT_EQ(RunShortSchedule(base).status, 0);
  const std::string full = base.Read("est_intermediate_t.dat");
  const VarSpecification spec = ReadVarSpecification(Fixture("switch2.dat"));
  const int n = MarkerCount(full);
  ASSERT_GE(n, 4);
  const size_t last_marker = full.find(Marker(n));
  const std::string last_zeta = "//== " + Header(n) + "Zeta[2] ==//\n";
  const size_t last_number_end = full.rfind(' ', full.size() - 3);  // after the final number

  auto cut = [&](size_t at) { return full.substr(0, at); };
  std::string missing_marker = full;
  missing_marker.erase(missing_marker.find(Marker(3)), Marker(3).size() + 1);
  std::string bad_column = full;
  {
    size_t q = bad_column.find("//== " + Header(n) + "Transition matrix ==//\n");
    q = bad_column.find('\n', q) + 1;
    size_t first = bad_column.find_first_not_of(' ', q);
    size_t end = bad_column.find(' ', first);
    bad_column.replace(first, end - first, "1.50000000000000e+00");
  }
  const size_t first_marker = full.find("\n\n" + Marker(1));
  // The last record moved in front of the first: the count still reaches it.
  const size_t last_record = full.find("\n\n" + Marker(n));
  const std::string reordered =
      full.substr(0, first_marker) + full.substr(last_record) + full.substr(first_marker, last_record - first_marker);

  struct Case {
    std::string name, text;
    int record;  // expected record; 0 the intermediate file's initial record, -1 the init file
    std::string err;
  } cases[] = {
      {"intact", full, n, ""},
      // The readers report the section they cannot read; a record whose last number was cut
      // short reads, but is not complete.
      {"cut inside the last record", cut(full.find(last_zeta) - 40), n - 1,
       "Error after line identifier //== " + Header(n) + "Aplus[2] ==//\n"},
      {"cut inside the last number", cut(last_number_end - 6), n - 1, ""},
      {"cut after the last marker", cut(last_marker + Marker(n).size() + 1), n - 1, ""},
      {"missing marker of record 3", missing_marker, 2, ""},
      {"last record first in the file", reordered, n, ""},
      {"column not summing to one", bad_column, n - 1, "Transition matrix columns must sum to one."},
      {"only the initial record", cut(first_marker), 0, ""},
      {"initial record cut", cut(full.find("//== Initial: Aplus[2]")), -1, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.Write("init_t.dat", Fixture("switch2.dat"));
    dir.Write("est_intermediate_t.dat", c.text);
    ChildResult r = Regimefit(dir, {"-ft", "t", "-fo", "next", "-cb", "1e-7"});
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string header = c.record > 0 ? Header(c.record) : "Initial: ";
    std::string used = c.record >= 0 ? "Using intermediate output - " + header + "\n" : "Using initial data\n";
    EXPECT_EQ(r.out, "Reading data...\n" + used + "Beginning estimation...\n");
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }

    // The run started from that record's point and says so in its final file.
    const std::string source = c.record >= 0 ? c.text : Fixture("switch2.dat");
    ExpectClose(ReadVarPoint(dir.Read("est_intermediate_next.dat"), "Initial: ", spec).All(),
                ReadVarPoint(source, header, spec).All(), 1e-12, "starting point");
    const std::string final_text = dir.Read("est_final_next.dat");
    const std::string from = c.record >= 0 ? "est_intermediate_t.dat" : "init_t.dat";
    EXPECT_NE(final_text.find("Specification file: init_t.dat\nInitialization file: " + from +
                              "\nInitialization header: \"" + header + "\"\n"),
              std::string::npos);
  }
}

// True once the child sleeps in a write to its standard output (system call 1 on fd 1), or
// has ended. Only a write that cannot complete sleeps there: the pipe is full.
bool BlockedOnStandardOutput(pid_t pid) {
  std::string stat = ReadTextFile("/proc/" + std::to_string(pid) + "/stat");
  size_t paren = stat.rfind(')');
  if (paren == std::string::npos || paren + 2 >= stat.size()) return true;
  char state = stat[paren + 2];
  if (state == 'Z' || state == 'X') return true;
  return state == 'S' && ReadTextFile("/proc/" + std::to_string(pid) + "/syscall").rfind("1 0x1 ", 0) == 0;
}

// In a forked child: becomes regimefit with args, in dir.
[[noreturn]] void ExecRegimefit(const ScratchDir &dir, std::vector<std::string> args) {
  if (chdir(dir.path().c_str()) != 0) _exit(127);
  args.insert(args.begin(), kProgram);
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  execv(kProgram.c_str(), argv.data());
  _exit(127);
}

// Runs the program with its standard output on a full pipe of 4096 bytes, lets exactly
// `output_bytes` of that output through, waits until the program blocks on its next write
// to standard output and kills it with SIGKILL. The program's output is the same from run to
// run, so it stops at the same point whatever the load: at output_bytes 0, inside the first
// minimisation, when its own buffer of standard output first fills.
void RunAndKill(const ScratchDir &dir, const std::vector<std::string> &args, size_t output_bytes) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(fcntl(fds[0], F_SETPIPE_SZ, 4096), 4096);
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  size_t prefill = 0;
  std::string filler(4096, '.');
  for (ssize_t w; (w = write(fds[1], filler.data(), filler.size())) > 0;) prefill += static_cast<size_t>(w);
  fcntl(fds[1], F_SETFL, 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(fds[1], 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(fds[0]);
    ExecRegimefit(dir, args);
  }
  close(fds[1]);
  // The filler is read first, so that the program's own bytes then take its place.
  char buffer[1024];
  size_t total = 0;
  const size_t read_bytes = output_bytes + prefill;
  while (total < read_bytes) {
    ssize_t got = read(fds[0], buffer, std::min(sizeof buffer, read_bytes - total));
    if (got <= 0) break;
    total += static_cast<size_t>(got);
  }
  bool blocked = false;
  for (int i = 0; i < 120000 && !(blocked = BlockedOnStandardOutput(pid)); i++) usleep(1000);
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  close(fds[0]);
  ASSERT_TRUE(blocked) << "the program neither blocked on its output nor ended";
}

// The highest record that the consecutive markers reach and that is complete; 0 for the
// initial record, -1 when even that is incomplete.
int LastCompleteRecord(const std::string &text, const VarSpecification &spec) {
  for (int k = MarkerCount(text); k >= 1; k--)
    if (RecordComplete(text, Header(k), spec)) return k;
  return RecordComplete(text, "Initial: ", spec) ? 0 : -1;
}

double BestRecordedPosterior(const std::string &text) {
  double best = -HUGE_VAL;
  for (const std::string &line : Lines(text)) {
    size_t p = line.find("osterior value");
    if (p == std::string::npos) continue;
    size_t colon = line.find(':', p);
    best = std::max(best, std::strtod(line.c_str() + colon + 1, nullptr));
  }
  return best;
}

TEST(RegimefitResume, KilledRunsContinueFromTheirLastCompleteRecord) {
  const VarSpecification spec = ReadVarSpecification(Fixture("switch2.dat"));
  const std::vector<std::string> args = {"-ft", "t", "-cb", "0.001", "-ce", "1e-9", "-ci", "0.3"};
  std::vector<int> resumed_records;
  for (size_t read_bytes : {size_t(0), size_t(6000), size_t(30000), size_t(70000), size_t(110000)}) {
    SCOPED_TRACE(read_bytes);
    ScratchDir dir;
    dir.Write("init_t.dat", Fixture("switch2.dat"));
    RunAndKill(dir, args, read_bytes);
    ASSERT_FALSE(dir.Exists("est_final_t.dat")) << "the run was stopped before its end";
    std::string killed = dir.Exists("est_intermediate_t.dat") ? dir.Read("est_intermediate_t.dat") : "";
    int k = LastCompleteRecord(killed, spec);
    resumed_records.push_back(k);

    ChildResult r = Regimefit(dir, args);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.status, 0);
    std::string used = k > 0 ? "Using intermediate output - " + Header(k) + "\n"
                             : k == 0 ? "Using intermediate output - Initial: \n" : "Using initial data\n";
    EXPECT_EQ(r.out.substr(0, r.out.find("Beginning")), "Reading data...\n" + used);
    if (k >= 0) {
      ExpectClose(ReadVarPoint(dir.Read("est_intermediate_t.dat"), "Initial: ", spec).All(),
                  ReadVarPoint(killed, k > 0 ? Header(k) : "Initial: ", spec).All(), 1e-12, "resumed point");
    }
    const std::string done = dir.Read("est_intermediate_t.dat");
    double final_posterior = LabelledValues(done, "Posterior value:  ").back();
    if (!killed.empty()) {
      EXPECT_GE(final_posterior, BestRecordedPosterior(killed) - 1e-9);
    }
  }
  EXPECT_GT(*std::max_element(resumed_records.begin(), resumed_records.end()), 3) << "some kills came late";
}

TEST(RegimefitResume, SecondInterruptionBeforeAnyRecordKeepsTheResumedPoint) {
  const VarSpecification spec = ReadVarSpecification(Fixture("switch2.dat"));
  const std::vector<std::string> args = {"-ft", "t", "-cb", "0.001", "-ce", "1e-9", "-ci", "0.3"};
  ScratchDir dir;
  dir.Write("init_t.dat", Fixture("switch2.dat"));
  RunAndKill(dir, args, 30000);
  const std::string first = dir.Read("est_intermediate_t.dat");
  const int k = LastCompleteRecord(first, spec);
  ASSERT_GE(k, 1);

  // Stop the resumed run at its first write to standard output, inside its first
  // minimisation: its new intermediate file (a new inode) is in place and holds the initial
  // record and no more.
  struct stat before;
  ASSERT_EQ(stat((dir / "est_intermediate_t.dat").c_str(), &before), 0);
  RunAndKill(dir, args, 0);
  struct stat now;
  ASSERT_EQ(stat((dir / "est_intermediate_t.dat").c_str(), &now), 0);
  EXPECT_NE(now.st_ino, before.st_ino) << "the resumed run replaced the file";
  const std::string second = dir.Read("est_intermediate_t.dat");
  ASSERT_EQ(LastCompleteRecord(second, spec), 0) << "no numbered record is complete";
  EXPECT_NE(second.find(Marker(1)), std::string::npos) << "the kill came inside record 1";

  ChildResult r = Regimefit(dir, args);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Reading data...\nUsing intermediate output - Initial: \nBeginning estimation...\n", 0), 0u);
  ExpectClose(ReadVarPoint(second, "Initial: ", spec).All(), ReadVarPoint(first, Header(k), spec).All(), 1e-12,
              "the second run's initial record is the first run's last record");
}

// ---------------------------------------------------------------------------------------
// Bad input.

std::string Without(std::string text, const std::string &id) {
  size_t start = text.find(id);
  size_t end = text.find("\n\n", start);
  return text.erase(start, end - start);
}

std::string Replace(std::string text, const std::string &from, const std::string &to) {
  size_t pos = text.find(from);
  return pos == std::string::npos ? text : text.replace(pos, from.size(), to);
}

// The stop for a starting point whose value (likelihood, prior or posterior) is NaN, infinite
// or a placeholder of magnitude 1e300 or more.
std::string Unevaluable(const std::string &name, const std::string &value) {
  return name + " value at the starting point is " + value + ": the search cannot use a point it cannot evaluate.\n";
}

// The number after label on the first line that begins with it; NaN when there is none.
double LineValue(const std::string &text, const std::string &label) {
  for (const std::string &line : Lines(text))
    if (line.compare(0, label.size(), label) == 0) return std::strtod(line.c_str() + label.size(), nullptr);
  return std::nan("");
}

// The maximum likelihood judges the likelihood alone: a prior that it does not use, unusable
// where the search starts or ends, neither stops the run nor withholds its result, and the
// final file reports that prior and the posterior as they are. The posterior mode refuses the
// same starts before any output file is touched.
TEST(RegimefitSearch, MaximumLikelihoodRunsWhereOnlyThePriorIsUnusable) {
  const std::string init = Fixture("switch2.dat");
  // An exact zero where the Dirichlet count is 5: the prior is the log of zero.
  const std::string zero =
      Replace(init, "//== Initial: Transition matrix ==//\n0.9000000000 0.2000000000\n0.1000000000 0.8000000000",
              "//== Initial: Transition matrix ==//\n0.0 0.2\n1.0 0.8");
  // A prior variance of A0 of 2.64e-301: a prior beyond -1e300 at every point the search visits.
  const std::string tiny = Replace(init, "//== Variance of Gaussian prior on column 1 of A0 ==//\n100.0",
                                   "//== Variance of Gaussian prior on column 1 of A0 ==//\n2.64e-301");
  const std::vector<std::string> at_start = {"-cb", "1e-7"};
  const std::vector<std::string> short_schedule(std::begin(kShortSchedule), std::end(kShortSchedule));
  const struct {
    const char *why;
    std::string init;
    std::vector<std::string> schedule;
    std::string refusal;  // the posterior mode's
    bool final_prior_unusable;
  } cases[] = {
      {"exact zero, nothing minimised", zero, at_start, Unevaluable("Prior", "-1.79769e+308"), true},
      {"exact zero, a search that leaves it", zero, short_schedule, Unevaluable("Prior", "-1.79769e+308"), false},
      {"tiny A0 prior variance", tiny, short_schedule, Unevaluable("Prior", "-1.28825e+300"), true},
  };
  ASSERT_NE(zero, init);
  ASSERT_NE(tiny, init);
  const VarSpecification spec = ReadVarSpecification(init);
  for (const auto &c : cases) {
    for (bool mle : {false, true}) {
      SCOPED_TRACE(std::string(c.why) + (mle ? ", maximum likelihood" : ", posterior mode"));
      ScratchDir dir;
      dir.Write("init_t.dat", c.init);
      dir.Write("est_final_out.dat", "earlier final file\n");
      dir.Write("est_intermediate_out.dat", "earlier intermediate file\n");
      std::vector<std::string> args = {"-ft", "t", "-fo", "out"};
      args.insert(args.end(), c.schedule.begin(), c.schedule.end());
      if (mle) args.push_back("-MLE");
      ChildResult r = Regimefit(dir, args);
      ASSERT_TRUE(r.exited);
      if (!mle) {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.refusal);
        EXPECT_EQ(dir.Read("est_final_out.dat"), "earlier final file\n");
        EXPECT_EQ(dir.Read("est_intermediate_out.dat"), "earlier intermediate file\n");
        continue;
      }
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      const std::string text = dir.Read("est_final_out.dat");
      bool complete = false;
      const VarPoint point = ReadVarPoint(text, "MLE: ", spec, &complete);
      ASSERT_TRUE(complete);
      const double L = LineValue(text, "Likelihood Value: "), P = LineValue(text, "Prior Value: ");
      EXPECT_NEAR(L, FilteredLogLikelihood(spec, point), 1e-5 * std::fabs(L));
      EXPECT_EQ(!(std::fabs(P) < 1e300), c.final_prior_unusable) << P;
      EXPECT_EQ(!(std::fabs(LineValue(text, "Posterior Value: ")) < 1e300), c.final_prior_unusable);
      if (c.schedule == at_start) {
        EXPECT_NE(text.find("Prior Value: -1.79769e+308\nPosterior Value: -1.79769e+308\n"), std::string::npos);
      }
    }
  }
}

TEST(RegimefitBadInput, ReportsTheFaultWithNonZeroStatusAndKeepsTheEarlierFinalFile) {
  const std::string init = Fixture("switch2.dat");
  struct Case {
    std::string name;
    std::string init;  // empty: init_t.dat is a directory
    std::string message;
    int status;
  } cases[] = {
      {"missing VAR section", Without(init, "//== Data Y (nobs x nvars) ==//"),
       "Error after line identifier //== Data Y (nobs x nvars) ==//", 128},
      {"missing state section", Without(init, "//== Number states ==//"),
       "Line identifier //== Number states ==// not found.", 128},
      {"truncated file", init.substr(0, init.find("//== Data X")) + "//== Data X (nobs x npre) ==//\n1.0 2.0\n",
       "Error after line identifier //== Data X (nobs x npre) ==//", 128},
      {"number that does not read", Replace(init, "//== U[2] ==//\n1.0", "//== U[2] ==//\nabc"),
       "Error after line identifier //== U[2] ==//", 128},
      {"missing parameters", Without(init, "//== Initial: A0[1] ==//"),
       "Error after line identifier //== Initial: A0[1] ==//", 128},
      {"missing transition matrix", Without(init, "//== Initial: Transition matrix ==//"),
       "ConvertQToFreeParameters():  Transition matrices not valid.\n", 1},
      {"absurd count of states", Replace(init, "//== Number states ==//\n2", "//== Number states ==//\n2000000000"),
       "Error reading data after line identifier //== Number states ==//.\n", 128},
      {"absurd count of variables", Replace(init, "//== Number Variables ==//\n2", "//== Number Variables ==//\n-7"),
       "Argument error.", 32},  // nvars below 1 fails in the first array constructor
      {"observations disagreeing", Replace(init, "//== Number Observations ==//\n40", "//== Number Observations ==//\n39"),
       "Read_VAR_Specification():  different values for nobs or nstates\n", 1},
      {"directory for a file", "", "", -1},
      // Starting points the search cannot evaluate: refused before any output file is touched.
      {"gamma prior infinite", Replace(init, "//== Gamma prior on zeta - a ==//\n1.0", "//== Gamma prior on zeta - a ==//\ninf"),
       "Error after line identifier //== Gamma prior on zeta - a ==//\n", 128},
      {"gamma prior whose constant overflows",
       Replace(init, "//== Gamma prior on zeta - a ==//\n1.0 1.0", "//== Gamma prior on zeta - a ==//\n1e308 1e308"),
       Unevaluable("Prior", "-inf"), 1},
      {"singular starting A0",
       Replace(init, "//== Initial: A0[2] ==//\n0.8247415173 0.1110185044", "//== Initial: A0[2] ==//\n0.0 0.0"),
       Unevaluable("Likelihood", "-inf"), 1},
      {"starting precision scale of zero",
       Replace(init, "//== Initial: Zeta[2] ==//\n0.5000000000", "//== Initial: Zeta[2] ==//\n0.0"),
       Unevaluable("Prior", "-1.79769e+308"), 1},
      {"observation of 1e200",
       Replace(init, "//== Data Y (nobs x nvars) ==//\n2.7400000000", "//== Data Y (nobs x nvars) ==//\n1e200"),
       Unevaluable("Likelihood", "-inf"), 1},
      // Finite placeholders that the minimiser cannot use either: the singular-determinant
      // placeholder halved by the prior constant, values beyond 1e300 in size, and the largest
      // double for a Dirichlet density that is infinite.
      {"zero restriction column (singular prior precision)",
       Replace(init, "//== U[2] ==//\n1.0 0.0", "//== U[2] ==//\n0.0 0.0"), Unevaluable("Prior", "-8.98847e+307"), 1},
      {"starting precision scale of 1e308",
       Replace(init, "//== Initial: Zeta[2] ==//\n0.5000000000", "//== Initial: Zeta[2] ==//\n1e308"),
       Unevaluable("Prior", "-1e+308"), 1},
      {"gamma prior rate of 1e308",
       Replace(init, "//== Gamma prior on zeta - b ==//\n1.0", "//== Gamma prior on zeta - b ==//\n1e308"),
       Unevaluable("Prior", "-5e+307"), 1},
      {"Dirichlet parameter below 1 at an exact zero of the transition matrix",
       Replace(Replace(init, "//== Prior ==//\n5.0 1.0\n1.0 5.0", "//== Prior ==//\n5.0 1.0\n0.5 5.0"),
               "//== Initial: Transition matrix ==//\n0.9000000000 0.2000000000\n0.1000000000 0.8000000000",
               "//== Initial: Transition matrix ==//\n1.0 0.2\n0.0 0.8"),
       Unevaluable("Prior", "1.79769e+308"), 1},
      // The point read satisfies nothing the restrictions impose; the search starts from its
      // projection, here a zero column of A0.
      {"restriction that zeroes a column of the starting A0",
       Replace(init, "//== U[1] ==//\n1.0", "//== U[1] ==//\n0.0"), Unevaluable("Likelihood", "-inf"), 1},
      {"free A0 parameter count that does not read as an integer",
       Replace(init, "//== Number of free parameters in each column of A0 ==//\n1 2",
               "//== Number of free parameters in each column of A0 ==//\n1 1.5"),
       Unevaluable("Likelihood", "-inf"), 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    if (c.init.empty())
      fs::create_directory(dir / "init_t.dat");
    else
      dir.Write("init_t.dat", c.init);
    dir.Write("est_final_out.dat", "earlier final file\n");
    dir.Write("est_intermediate_out.dat", "earlier intermediate file\n");
    ChildResult r = Regimefit(dir, {"-ft", "t", "-fo", "out", "-cb", "1e-7"});
    ASSERT_TRUE(r.exited) << "signal " << r.signal;
    if (c.status >= 0) {
      EXPECT_EQ(r.status, c.status) << r.err;
    } else {
      EXPECT_NE(r.status, 0);
    }
    EXPECT_FALSE(r.err.empty() && r.out.find("Unable") == std::string::npos) << "a message";
    if (!c.message.empty()) {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(dir.Read("est_final_out.dat"), "earlier final file\n");
    // Invalid transition matrices stop the search before it replaces the intermediate file; a
    // failure while reading stops before the search.
    EXPECT_EQ(dir.Read("est_intermediate_out.dat"), "earlier intermediate file\n");
    EXPECT_EQ(DirectoryEntries(dir.path()).size(), 3u) << "no temporary left behind";
  }
}

TEST(RegimefitBadInput, OutputFilesThatCannotBeWritten) {
  for (const std::string blocked : {"est_intermediate_out.dat", "est_final_out.dat"}) {
    SCOPED_TRACE(blocked);
    ScratchDir dir;
    dir.Write("init_t.dat", Fixture("switch2.dat"));
    fs::create_directory(dir / blocked);  // a directory where the output should go
    ChildResult r = Regimefit(dir, {"-ft", "t", "-fo", "out", "-cb", "1e-7"});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Unable to open " + blocked + "\n"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::is_directory(dir / blocked));
    EXPECT_EQ(DirectoryEntries(dir.path()).size(), 2u) << "refused before the search: nothing written";
  }
  {
    // An output tag naming a directory that does not exist: nothing can be created.
    ScratchDir dir;
    dir.Write("init_t.dat", Fixture("switch2.dat"));
    ChildResult r = Regimefit(dir, {"-ft", "t", "-fo", "none/x", "-cb", "1e-7"});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Unable to open est_intermediate_none/x.dat\n"), std::string::npos) << r.out;
  }
  // The final output file of an earlier run, unreadable under the default header: the run
  // stops before touching it.
  ScratchDir dir;
  dir.Write("init_t.dat", Fixture("onestate.dat"));
  ASSERT_EQ(Regimefit(dir, {"-ft", "t", "-MLE", "-cb", "1e-7"}).status, 0);
  const std::string earlier = dir.Read("est_final_t.dat");
  ChildResult r = Regimefit(dir, {"-ft", "t", "-cb", "1e-7"});
  EXPECT_EQ(r.status, 128);
  EXPECT_NE(r.err.find("Error after line identifier //== Posterior mode: A0[1] ==//"), std::string::npos) << r.err;
  EXPECT_EQ(dir.Read("est_final_t.dat"), earlier);
  // With the header that the earlier run wrote it resumes from the final file.
  r = Regimefit(dir, {"-ft", "t", "-rh", "MLE: ", "-MLE", "-cb", "1e-7"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Reading data...\nUsing final output\nBeginning estimation...\n");
  EXPECT_NE(dir.Read("est_final_t.dat").find("Specification file: est_final_t.dat\nInitialization file: "
                                            "est_final_t.dat\nInitialization header: \"MLE: \"\n"),
            std::string::npos)
      << "rewritten in place";
}

// The text of an output file without its time fields, which differ from run to run.
std::string WithoutTimes(const std::string &text) {
  return std::regex_replace(text, std::regex("\nTime stamp:  [^\n]*\nElapsed time: [^\n]*\n"), "\n");
}

const std::vector<std::string> kOutFiles = {"est_final_out.dat", "est_gbminwel_out.dat", "est_intermediate_out.dat"};

// The output files, without their time fields, of the short schedule of the two-state fixture
// under the output tag out; empty when the run fails.
std::map<std::string, std::string> ShortScheduleOutputs() {
  ScratchDir dir;
  std::map<std::string, std::string> outputs;
  dir.Write("init_t.dat", Fixture("switch2.dat"));
  if (Regimefit(dir, WithShortSchedule({"-ft", "t", "-fo", "out"})).status == 0)
    for (const std::string &f : kOutFiles) outputs[f] = WithoutTimes(dir.Read(f));
  return outputs;
}

// The three output files replaced as plain writes would treat them: a file the user may not
// write is refused with the writer's own message and kept, a symbolic link is written through
// and kept. A process that may override permissions (root) writes a protected file.
TEST(RegimefitOutputs, ProtectedAndLinkedTargets) {
  const std::vector<std::string> &files = kOutFiles;
  const std::vector<std::string> args = WithShortSchedule({kProgram, "-ft", "t", "-fo", "out"});
  const std::map<std::string, std::string> alone = ShortScheduleOutputs();
  ASSERT_EQ(alone.size(), files.size());
  enum Target { kProtected, kLink };
  const struct {
    const char *name;
    Target target;
    bool unprivileged, replaced;
  } cases[] = {
      {"protected, a user without privileges", kProtected, true, false},
      {"protected, the tests' own user", kProtected, false, geteuid() == 0},
      {"symbolic link", kLink, false, true},
  };
  for (const std::string &file : files) {
    for (const auto &c : cases) {
      SCOPED_TRACE(file + ", " + c.name);
      ScratchDir dir;
      dir.Write("init_t.dat", Fixture("switch2.dat"));
      fs::create_directory(dir / "results");
      const std::string written = c.target == kLink ? "results/" + file : file;
      dir.Write(written, "earlier\n");
      if (c.target == kLink) {
        fs::create_symlink(written, dir / file);
      } else {
        fs::permissions(dir / file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
      }
      ChildResult r;
      if (c.unprivileged) {
        for (const std::string &path : {dir.path(), dir / file, dir / "init_t.dat"}) ASSERT_TRUE(GiveToUnprivilegedUser(path));
        r = RunProgramUnprivileged(args, dir.path(), 120);
        if (r.status == kCannotBecomeUnprivileged) {
          std::cout << "[   NOTE   ] no user without privileges to run as\n";
          continue;
        }
      } else {
        r = RunProgram(args, dir.path(), 120);
      }
      ASSERT_TRUE(r.exited);
      if (c.replaced) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(WithoutTimes(dir.Read(written)) == alone.at(file));
      } else {
        EXPECT_EQ(r.status, 1);
        const std::string message = file == "est_gbminwel_out.dat"
                                        ? "\n\nUnable to create the starting point data file " + file + " in gbminwel!\n"
                                        : "Unable to open " + file + "\n";
        EXPECT_NE(r.out.find(message), std::string::npos) << r.out.substr(r.out.size() > 300 ? r.out.size() - 300 : 0);
        EXPECT_EQ(dir.Read(file), "earlier\n");
      }
      if (c.target == kLink) {
        EXPECT_TRUE(fs::is_symlink(dir / file)) << "the link is kept";
      } else {
        EXPECT_EQ(fs::status(dir / file).permissions(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
      }
      for (const std::string &entry : DirectoryEntries(dir.path()))
        EXPECT_TRUE(entry == "init_t.dat" || entry == "results" || std::count(files.begin(), files.end(), entry) == 1)
            << entry << " left behind";
      EXPECT_EQ(DirectoryEntries(dir / "results"),
                c.target == kLink ? std::vector<std::string>{file} : std::vector<std::string>{});
    }
  }
}

// Every entry under root with what it holds: a file's text, a link's target, a directory's
// mode and owner.
std::map<std::string, std::string> Tree(const std::string &root) {
  std::map<std::string, std::string> tree;
  for (const fs::directory_entry &e : fs::recursive_directory_iterator(root)) {
    const std::string name = e.path().string().substr(root.size());
    struct stat st;
    if (lstat(e.path().c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      tree[name] = "-> " + fs::read_symlink(e.path()).string();
    } else {
      tree[name] = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) +
                   (S_ISREG(st.st_mode) ? " " + ReadTextFile(e.path().string()) : "");
    }
  }
  return tree;
}

// Every file the run replaces is checked before the search: one that a replacement cannot take
// is refused with its writer's message, naming it, before "Beginning estimation..." and before
// any file is touched, so no work is lost; a link is followed as the replacement follows it. The
// output tag d/out puts each of the three files in a directory of its own, so that one at a time
// can be made unreplaceable. The run is made by a user without privileges over files.
TEST(RegimefitOutputs, TargetsThatCannotBeReplacedAreRefusedBeforeTheSearch) {
  enum Kind { kProtected, kDirectory, kLockedDirectory, kSticky, kDanglingLink, kLink };
  const struct {
    const char *why;
    Kind kind;
    bool needs_other_user, refused;
  } cases[] = {
      {"a write-protected file", kProtected, false, true},
      {"a directory of that name", kDirectory, false, true},
      {"a mode-666 file in a directory the user may not write", kLockedDirectory, false, true},
      {"another user's mode-666 file in a sticky directory", kSticky, true, true},
      {"a dangling link", kDanglingLink, false, false},
      {"a link to a file", kLink, false, false},
  };
  const std::vector<std::string> args = WithShortSchedule({kProgram, "-ft", "t", "-fo", "d/out"});
  for (const std::string stem : {"est_intermediate_d", "est_gbminwel_d", "est_final_d"}) {
    for (const auto &c : cases) {
      SCOPED_TRACE(stem + "/out.dat, " + c.why);
      if (c.needs_other_user && geteuid() != 0) continue;
      ScratchDir dir;
      dir.Write("init_t.dat", Fixture("switch2.dat"));
      std::vector<std::string> own = {dir.path(), dir / "init_t.dat", dir / "results"};
      fs::create_directory(dir / "results");
      for (const std::string other : {"est_intermediate_d", "est_gbminwel_d", "est_final_d"}) {
        fs::create_directory(dir / other);
        dir.Write(other + "/out.dat", "earlier " + other + "\n");
        own.insert(own.end(), {dir / other, dir / (other + "/out.dat")});
      }
      const std::string file = stem + "/out.dat", target = dir / file;
      if (c.kind == kDirectory || c.kind == kDanglingLink || c.kind == kLink) fs::remove(target);
      if (c.kind == kDirectory) fs::create_directory(target);
      if (c.kind == kLink) dir.Write("results/out.dat", "earlier\n");
      if (c.kind == kDanglingLink || c.kind == kLink) fs::create_symlink("../results/out.dat", target);
      for (const std::string &path : own) ASSERT_TRUE(GiveToUnprivilegedUser(path));
      if (c.kind == kLink) {
        ASSERT_TRUE(GiveToUnprivilegedUser(dir / "results/out.dat"));
      }
      if (c.kind == kProtected) fs::permissions(target, fs::perms(0444));
      if (c.kind == kLockedDirectory || c.kind == kSticky) fs::permissions(target, fs::perms(0666));
      if (c.kind == kLockedDirectory) fs::permissions(dir / stem, fs::perms(0555));
      if (c.kind == kSticky) {
        // The tests' user (root) owns the directory and the file; the run's user does not.
        ASSERT_EQ(lchown((dir / stem).c_str(), 0, 0), 0);
        ASSERT_EQ(lchown(target.c_str(), 0, 0), 0);
        fs::permissions(dir / stem, fs::perms(01777));
      }
      const std::map<std::string, std::string> before = Tree(dir.path());

      ChildResult r = RunProgramUnprivileged(args, dir.path(), 120);
      fs::permissions(dir / stem, fs::perms(0755));
      if (r.status == kCannotBecomeUnprivileged) {
        std::cout << "[   NOTE   ] no user without privileges to run as\n";
        continue;
      }
      ASSERT_TRUE(r.exited);
      if (c.refused) {
        EXPECT_EQ(r.status, 1);
        const std::string message = stem == "est_gbminwel_d"
                                        ? "\n\nUnable to create the starting point data file " + file + " in gbminwel!\n"
                                        : "Unable to open " + file + "\n";
        EXPECT_EQ(r.out, "Reading data...\nUsing initial data\n" + message) << "before the search";
        // The restart file's message, which a run with its output in a log must not hide.
        EXPECT_EQ(r.err, stem == "est_gbminwel_d" ? message : "");
        std::map<std::string, std::string> after = Tree(dir.path());
        after["/" + stem] = before.at("/" + stem);  // its mode, set back above
        EXPECT_TRUE(after == before) << "no file touched";
      } else {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::is_symlink(target)) << "the link is kept";
        EXPECT_NE(dir.Read("results/out.dat"), "earlier\n") << "the file it names is replaced";
        EXPECT_EQ(DirectoryEntries(dir.path() + "/results"), std::vector<std::string>{"out.dat"});
      }
    }
  }
}

// Runs regimefit in dir and sends it sig while a temporary of file is pending: the program is
// stopped when such a temporary appears and signalled, then let go, only when the temporary is
// still there. The stop signals start at their default action, sig ignored when ignored. The
// wait status; *signalled tells whether the signal was sent.
int RunAndSignalWhilePending(const ScratchDir &dir, const std::vector<std::string> &args, const std::string &file,
                             int sig, bool ignored, bool *signalled) {
  *signalled = false;
  int watch = inotify_init1(IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, dir.path().c_str(), IN_CREATE) < 0) return -1;
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    for (int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, s == sig && ignored ? SIG_IGN : SIG_DFL);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    ExecRegimefit(dir, args);
  }
  int status = 0;
  bool ended = false;
  alignas(struct inotify_event) char events[8192];
  while (!ended && !*signalled) {
    struct pollfd p = {watch, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) {
      ended = waitpid(pid, &status, WNOHANG) == pid;
      continue;
    }
    ssize_t n = read(watch, events, sizeof events);
    for (ssize_t at = 0; at < n && !ended && !*signalled;) {
      const auto *e = reinterpret_cast<const struct inotify_event *>(events + at);
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
      const std::string name = e->len > 0 ? e->name : "";
      if (name.size() != file.size() + 7 || name.compare(0, file.size() + 1, file + ".") != 0) continue;
      kill(pid, SIGSTOP);
      waitpid(pid, &status, WUNTRACED);
      if (!WIFSTOPPED(status)) {
        ended = true;
        break;
      }
      if (dir.Exists(name)) {
        kill(pid, sig);
        *signalled = true;
      }
      kill(pid, SIGCONT);
    }
  }
  close(watch);
  if (!ended) waitpid(pid, &status, 0);
  return status;
}

// SIGINT, SIGTERM and SIGHUP (an interrupt, a batch system's stop, a lost session) end a run at
// once with that signal, leaving every earlier file as it was and no temporary, whichever file
// is being written; a signal the run was started to ignore (nohup) does not stop it.
TEST(RegimefitOutputs, StopSignalsLeaveNoTemporary) {
  const std::vector<std::string> args = WithShortSchedule({"-ft", "t", "-fo", "out"});
  const std::vector<std::string> &files = kOutFiles;
  const std::map<std::string, std::string> alone = ShortScheduleOutputs();
  ASSERT_EQ(alone.size(), files.size());
  struct Case {
    int sig;
    bool ignored;
  };
  const Case cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGHUP, true}};
  for (const Case &c : cases) {
    for (const std::string &file : files) {
      SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.ignored ? " ignored" : "") + " while " + file + " is written");
      // The intermediate file's temporary lives for a moment only: a run may place it before
      // it is seen, and then one more run is needed.
      std::unique_ptr<ScratchDir> run;
      bool signalled = false;
      int status = 0;
      for (int attempt = 0; attempt < 50 && !signalled; attempt++) {
        run = std::make_unique<ScratchDir>();
        run->Write("init_t.dat", Fixture("switch2.dat"));
        for (const std::string &f : files) run->Write(f, "earlier\n");
        status = RunAndSignalWhilePending(*run, args, file, c.sig, c.ignored, &signalled);
      }
      ASSERT_TRUE(signalled) << "a temporary of " << file << " seen pending";
      const ScratchDir &dir = *run;
      std::vector<std::string> expected = files;
      expected.push_back("init_t.dat");
      EXPECT_EQ(DirectoryEntries(dir.path()), expected) << "no temporary left behind";
      if (c.ignored) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        for (const std::string &f : files) EXPECT_TRUE(WithoutTimes(dir.Read(f)) == alone.at(f)) << f;
        continue;
      }
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << "status " << status;
      // Each file is the earlier one or one the run wrote whole. (A signal taken by another
      // thread than the one writing, or while a rename is under way, may act a little later.)
      for (const std::string &f : files) {
        const std::string text = WithoutTimes(dir.Read(f));
        if (text == "earlier\n") continue;
        if (f == "est_gbminwel_out.dat") {
          EXPECT_TRUE(text.rfind("--------Numerical gradient---------\n", 0) == 0 && text.size() > 2 &&
                      text.compare(text.size() - 2, 2, "\n\n") == 0)
              << f;
        } else if (f == "est_final_out.dat") {
          EXPECT_TRUE(text == alone.at(f)) << f;
        } else {
          EXPECT_EQ(alone.at(f).compare(0, text.size(), text), 0) << f << " is the start of the run's file";
        }
      }
    }
  }
}

// A disk that fills while the search writes its intermediate file: the record that cannot be
// written ends the run before the final file is touched. The intermediate file is put in a
// directory of its own through the output tag m/out; that directory is a small tmpfs where the
// test may mount one, and a file-size limit on the program stands for it in any case.
TEST(RegimefitBadInput, FullIntermediateDirectoryEndsTheRunAndKeepsTheFinalFile) {
  for (bool tmpfs : {true, false}) {
    SCOPED_TRACE(tmpfs ? "tmpfs" : "file-size limit");
    ScratchDir dir;
    dir.Write("init_t.dat", Fixture("switch2.dat"));
    for (const char *sub : {"est_intermediate_m", "est_final_m", "est_gbminwel_m"}) fs::create_directory(dir / sub);
    const std::string earlier = "earlier final file\n";
    dir.Write("est_final_m/out.dat", earlier);
    // The short schedule writes about 21000 bytes of records; two pages hold the first few.
    const std::vector<std::string> args = WithShortSchedule({kProgram, "-ft", "t", "-fo", "m/out"});
    ChildResult r;
    std::string intermediate;
    if (tmpfs) {
      SmallTmpfs disk(dir / "est_intermediate_m", 8192);
      if (!disk.mounted()) {
        std::cout << "[   NOTE   ] no tmpfs here (" << disk.failure() << "); the file-size limit stands for a full disk\n";
        continue;
      }
      r = RunProgram(args, dir.path(), 120);
      intermediate = dir.Read("est_intermediate_m/out.dat");
      EXPECT_EQ(DirectoryEntries(dir / "est_intermediate_m"), std::vector<std::string>{"out.dat"});
    } else {
      r = RunProgramWithFileSizeLimit(args, dir.path(), 8192, 120);
      intermediate = dir.Read("est_intermediate_m/out.dat");
    }
    ASSERT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Unable to write est_intermediate_m/out.dat\n");
    EXPECT_EQ(dir.Read("est_final_m/out.dat"), earlier);
    EXPECT_EQ(DirectoryEntries(dir / "est_final_m"), std::vector<std::string>{"out.dat"});
    EXPECT_EQ(intermediate.rfind("\n//=== Initial Values ===//\n", 0), 0u);
    EXPECT_GE(MarkerCount(intermediate), 1) << "the write that failed was a later record's";
  }
}

// The restart file that cannot be written during the search (its disk full) ends a batch run
// at once with status 1, its message also on standard error, although its input stays open and
// could deliver a key. The earlier restart file is kept and no temporary is left.
TEST(RegimefitBadInput, RestartFileOnAFullDiskEndsTheRunAtOnce) {
  ScratchDir dir;
  dir.Write("init_t.dat", Fixture("switch2.dat"));
  for (const char *sub : {"est_intermediate_m", "est_final_m", "est_gbminwel_m"}) fs::create_directory(dir / sub);
  SmallTmpfs disk(dir / "est_gbminwel_m", 8192);
  if (!disk.mounted()) {
    std::cout << "[   NOTE   ] no tmpfs here (" << disk.failure() << "): the full disk is not tested\n";
    return;
  }
  // Two pages: one for the earlier file, one for the filler; the disk is then full.
  dir.Write("est_gbminwel_m/out.dat", "earlier restart file\n");
  dir.Write("est_gbminwel_m/filler", std::string(4096, 'f'));
  ChildResult r = RegimefitInBatch(
      [&] {
        if (chdir(dir.path().c_str()) != 0) _exit(127);
      },
      WithShortSchedule({"-ft", "t", "-fo", "m/out"}));
  ASSERT_TRUE(r.exited) << "signal " << r.signal;
  EXPECT_EQ(r.status, 1);
  EXPECT_LT(r.seconds, 60.0) << "did not wait for a key";
  const std::string message = "\n\nUnable to create the starting point data file est_gbminwel_m/out.dat in gbminwel!\n";
  EXPECT_EQ(r.err, message);
  EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), message.size())), message);
  EXPECT_NE(r.out.find("Beginning estimation...\n"), std::string::npos) << "the search had started";
  EXPECT_EQ(dir.Read("est_gbminwel_m/out.dat"), "earlier restart file\n");
  EXPECT_EQ(DirectoryEntries(dir / "est_gbminwel_m"), (std::vector<std::string>{"filler", "out.dat"}));
}

// Only regular files are inputs. A FIFO or directory under a name the program probes counts as
// a file that does not open, and the run ends at once instead of waiting for a writer.
TEST(RegimefitBadInput, InputsThatAreNotRegularFilesDoNotOpen) {
  struct Case {
    std::string name;  // made a FIFO or a directory
    std::vector<std::string> args;
    int status;
    std::string out, err;
  };
  const std::vector<std::string> from_t = {"-ft", "t", "-fo", "out", "-cb", "1e-7"};
  const std::string initial = "Reading data...\nUsing initial data\nBeginning estimation...\n";
  const std::vector<Case> cases = {
      {"est_final_t.dat", from_t, 0, initial, ""},
      {"est_intermediate_t.dat", from_t, 0, initial, ""},
      {"init_t.dat", from_t, 1, "Reading data...\n", "GetModelFromCommandLine():  Unable to create model.\n"},
      {"spec.dat", {"-fs", "spec.dat", "-cb", "1e-7"}, 1, "Reading data...\nUnable to open spec.dat\n", ""},
  };
  for (const Case &c : cases) {
    for (bool fifo : {true, false}) {
      SCOPED_TRACE(c.name + (fifo ? " a FIFO" : " a directory"));
      ScratchDir dir;
      if (c.name != "init_t.dat") dir.Write("init_t.dat", Fixture("switch2.dat"));
      if (fifo) {
        ASSERT_EQ(mkfifo((dir / c.name).c_str(), 0600), 0);
      } else {
        fs::create_directory(dir / c.name);
      }
      std::vector<std::string> args = c.args;
      args.insert(args.begin(), kProgram);
      ChildResult r = RunProgram(args, dir.path(), 10);
      ASSERT_TRUE(r.exited) << "signal " << r.signal;
      EXPECT_LT(r.seconds, 1.0 * kWallTimeScale);
      EXPECT_EQ(r.status, c.status) << r.err;
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.err, c.err);
    }
  }
}

// Intermediate files of many records that do not read under the model: each record is tried
// from its own text, so the probe takes time in proportion to the file, not to its square.
// Records without their sections fall back to the file's initial record; genuine records of a
// model of other dimensions (the one-state fixture), initial record included, to the
// initialisation file.
TEST(RegimefitResume, ManyUnreadableRecordsAreProbedInLinearTime) {
  ScratchDir base;
  ASSERT_EQ(RunShortSchedule(base).status, 0);
  const std::string genuine = base.Read("est_intermediate_t.dat");
  const std::string initial = genuine.substr(0, genuine.find("\n\n" + Marker(1)));
  base.Write("init_o.dat", Fixture("onestate.dat"));
  ASSERT_EQ(Regimefit(base, WithShortSchedule({"-ft", "o"})).status, 0);
  const std::string other = base.Read("est_intermediate_o.dat");
  const std::string other_record = RecordText(other, 1);
  ASSERT_FALSE(other_record.empty());

  std::string headless = initial, other_model = other.substr(0, other.find("\n\n" + Marker(1)));
  for (int k = 1; k <= 16000; k++)
    headless += "\n\n" + Marker(k) + "\nCriterion/Max Iteration:  1.000000e-01  5\nGbminwel return code: 0\n\n";
  for (int k = 1; k <= 1379; k++)
    other_model += "\n\n" + std::regex_replace(other_record, std::regex("Iteration 1(:| ===)"), "Iteration " + std::to_string(k) + "$1");
  ASSERT_EQ(MarkerCount(other_model), 1379);

  struct Case {
    std::string name, text, used;
  } cases[] = {
      {"16000 records without sections", headless, "Using intermediate output - Initial: \n"},
      {"1379 records of another model", other_model, "Using initial data\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.Write("init_t.dat", Fixture("switch2.dat"));
    dir.Write("est_intermediate_t.dat", c.text);
    ChildResult r = RunProgram({kProgram, "-ft", "t", "-fo", "next", "-cb", "1e-7"}, dir.path(), 30);
    ASSERT_TRUE(r.exited) << "signal " << r.signal;
    ASSERT_EQ(r.status, 0) << r.err.substr(0, 2000);
    EXPECT_EQ(r.out, "Reading data...\n" + c.used + "Beginning estimation...\n");
    EXPECT_LT(r.seconds, 1.0 * kWallTimeScale);
  }
}

// Two runs from different starting points writing one output tag, started together: every file
// of the tag is whole and is what one of the runs writes when alone, and both runs succeed.
TEST(RegimefitConcurrency, TwoRunsOnOneOutputTagLeaveWholeFilesOfOneRun) {
  const std::string a = Fixture("switch2.dat");
  // The same model from another point: the runs take about as long and write at the same moments.
  std::string b = a;
  {
    size_t at = b.find('\n', b.find("//== Initial: Zeta[2] ==//")) + 1;
    size_t end = b.find(' ', b.find_first_not_of(' ', at));
    b.replace(at, end - at, "0.6");
  }
  const std::vector<std::string> runs[2] = {WithShortSchedule({kProgram, "-ft", "a", "-fo", "out"}),
                                            WithShortSchedule({kProgram, "-ft", "b", "-fo", "out"})};
  const std::vector<std::string> &files = kOutFiles;
  std::vector<std::string> alone[2];
  for (int i = 0; i < 2; i++) {
    ScratchDir dir;
    dir.Write("init_a.dat", a);
    dir.Write("init_b.dat", b);
    ASSERT_EQ(RunProgram(runs[i], dir.path(), 120).status, 0);
    for (const std::string &f : files) alone[i].push_back(WithoutTimes(dir.Read(f)));
  }
  // Both reach the same last minimisation, whose restart file may agree; the others tell the runs apart.
  ASSERT_TRUE(alone[0][0] != alone[1][0] && alone[0][2] != alone[1][2]);

  for (int trial = 0; trial < 20; trial++) {
    SCOPED_TRACE(trial);
    ScratchDir dir;
    dir.Write("init_a.dat", a);
    dir.Write("init_b.dat", b);
    std::vector<ChildResult> r = RunProgramsTogether({runs[0], runs[1]}, dir.path(), 120);
    for (const ChildResult &run : r) {
      ASSERT_TRUE(run.exited);
      EXPECT_EQ(run.status, 0) << run.err << run.out.substr(run.out.size() > 300 ? run.out.size() - 300 : 0);
    }
    std::vector<std::string> expected = files;
    expected.insert(expected.end(), {"init_a.dat", "init_b.dat"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(DirectoryEntries(dir.path()), expected) << "no temporary left behind";
    for (size_t f = 0; f < files.size(); f++) {
      const std::string text = WithoutTimes(dir.Read(files[f]));
      EXPECT_TRUE(text == alone[0][f] || text == alone[1][f]) << files[f] << " is not one run's whole file";
    }
  }
}

}  // namespace
