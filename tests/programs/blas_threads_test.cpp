// The thread count of the programs' BLAS, observed in the real programs: the probe library,
// preloaded into each run, reports at the end what the library itself says it would use and
// how many threads the process holds.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/prepared_file.h"
#include "support/var_text_reference.h"

namespace {

const std::string kSeed = std::string(MSV_BIN_DIR) + "/regimeseed";
const std::string kFit = std::string(MSV_BIN_DIR) + "/regimefit";
const char *const kThreadVariables[] = {"OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "GOTO_NUM_THREADS",
                                        "MKL_NUM_THREADS"};

// Sets or unsets environment variables for the children this process starts, and restores
// them when it goes.
class EnvironmentChange {
 public:
  EnvironmentChange() = default;
  EnvironmentChange(const EnvironmentChange &) = delete;
  EnvironmentChange &operator=(const EnvironmentChange &) = delete;
  ~EnvironmentChange() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) Apply(it->first, it->second);
  }
  void Set(const std::string &name, std::optional<std::string> value) {
    const char *old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    Apply(name, value);
  }

 private:
  static void Apply(const std::string &name, const std::optional<std::string> &value) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// What the probe wrote at the end of a run.
struct ThreadReport {
  int blas = -1;      // the library's count, -1 when it has no query
  int parallel = -1;  // OpenBLAS's kind of threading (1: its own pool of threads)
  int process = -1;   // threads of the process
};

std::optional<ThreadReport> ReadThreadReport(const std::string &err) {
  size_t at = err.rfind("\nBLAS threads: ");
  if (at == std::string::npos) return std::nullopt;
  ThreadReport report;
  const char *text = err.c_str() + at + 1;
  if (std::sscanf(text, "BLAS threads: %d parallel %d\nProcess threads: %d", &report.blas,
                  &report.parallel, &report.process) == 3 ||
      std::sscanf(text, "BLAS threads: none\nProcess threads: %d", &report.process) == 1)
    return report;
  return std::nullopt;
}

// Runs regimeseed on a small model and regimefit's maximum-likelihood search on the one-state
// fixture, in dir, under the probe.
std::vector<ChildResult> RunBothPrograms(const ScratchDirectory &dir) {
  EnvironmentChange env;
  env.Set("LD_PRELOAD", std::string(MSV_BLAS_THREAD_PROBE));
  // The probe is loaded ahead of the address sanitizer's runtime.
  const char *asan = std::getenv("ASAN_OPTIONS");
  env.Set("ASAN_OPTIONS", std::string(asan ? asan : "") + (asan && *asan ? ":" : "") +
                              "verify_asan_link_order=0");
  WriteTextFile(dir.File("prepared.txt"), PreparedFile(2, 1, 30, 2).Text());
  WriteTextFile(dir.File("states.txt"), FlatStateFile({2}, {{1}, {1}}, {{1}, {1}}).Text());
  WriteTextFile(dir.File("init_o.dat"), ReadTextFile(std::string(MSV_DATA_DIR) + "/estimate/onestate.dat"));
  return {RunProgram({kSeed, "prepared.txt", "states.txt", "s"}, dir.path(), 120),
          RunProgram({kFit, "-ft", "o", "-MLE"}, dir.path(), 120)};
}

// The library's own choice when nothing is asked of it: more than one thread wherever the
// machine has more than one processor.
constexpr int kLibraryDefault = 0;

struct ThreadCase {
  const char *variable;  // the one variable set, or null for none
  const char *value;
  int expected;          // threads reported, or kLibraryDefault
  const char *why;
};

const ThreadCase kThreadCases[] = {
    {nullptr, nullptr, 1, "nothing asked: one thread"},
    {"OPENBLAS_NUM_THREADS", "", 1, "an empty variable asks for nothing"},
    {"OPENBLAS_NUM_THREADS", "3", 3, "OpenBLAS's own variable"},
    {"OMP_NUM_THREADS", "3", 3, "the OpenMP variable, which OpenBLAS also reads"},
    {"GOTO_NUM_THREADS", "3", 3, "the GotoBLAS variable, which OpenBLAS also reads"},
    {"MKL_NUM_THREADS", "3", kLibraryDefault, "asked of MKL: OpenBLAS is left to its default"},
};

}  // namespace

TEST(BlasThreads, ProgramsRunOnOneThreadUnlessTheEnvironmentAsksForMore) {
  const long processors = sysconf(_SC_NPROCESSORS_ONLN);
  for (const ThreadCase &c : kThreadCases) {
    SCOPED_TRACE(c.why);
    ScratchDirectory dir;
    std::vector<ChildResult> runs;
    {
      EnvironmentChange env;
      for (const char *name : kThreadVariables) env.Set(name, std::nullopt);
      if (c.variable != nullptr) env.Set(c.variable, std::string(c.value));
      runs = RunBothPrograms(dir);
    }
    for (size_t k = 0; k < runs.size(); k++) {
      SCOPED_TRACE(k == 0 ? "regimeseed" : "regimefit");
      const ChildResult &r = runs[k];
      ASSERT_TRUE(r.exited) << r.err;
      ASSERT_EQ(r.status, 0) << r.err;
      std::optional<ThreadReport> report = ReadThreadReport(r.err);
      ASSERT_TRUE(report.has_value()) << "no report from the probe:\n" << r.err;
      if (report->blas == -1) {
        EXPECT_STRNE(MSV_BLAS_VENDOR, "OpenBLAS") << "OpenBLAS reports its thread count";
        EXPECT_EQ(report->process, 1) << "a library without a thread count starts no threads";
        continue;
      }
      // A library with its own pool runs it beside the main thread.
      const bool pool = report->parallel == 1;
      if (c.expected != kLibraryDefault) {
        EXPECT_EQ(report->blas, c.expected);
        if (pool) {
          EXPECT_EQ(report->process, c.expected);
        }
      } else if (processors > 1) {
        EXPECT_GT(report->blas, 1);
        if (pool) {
          EXPECT_EQ(report->process, report->blas);
        }
      }
    }
    EXPECT_TRUE(FileExists(dir.File("init_s.dat")));
    EXPECT_TRUE(FileExists(dir.File("est_final_o.dat")));
  }
}
