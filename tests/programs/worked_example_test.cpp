// The worked example end to end with a short schedule: every file the two programs write, and
// regimefit's standard output, byte for byte as tests/data/worked_example holds them (see its
// README for how they were produced), except the lines that carry the clock. A change that
// is meant to be faster, never different, must leave them alone.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/var_text_reference.h"

namespace fs = std::filesystem;

namespace {

const std::string kBin = std::string(MSV_BIN_DIR);
const std::string kExamples = std::string(MSV_SOURCE_DIR) + "/examples/";
const std::string kExpected = std::string(MSV_DATA_DIR) + "/worked_example/";

// The text without the lines that begin with one of the clock's labels (after blanks).
std::string WithoutClock(const std::string &text) {
  static const char *const kClock[] = {"Time stamp:", "Elapsed time:", "(4) Seconds to complete one iteration:",
                                       "(5) Current time of day:"};
  std::string kept;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(start, end - start);
    size_t first = line.find_first_not_of(' ');
    bool clock = false;
    for (const char *label : kClock)
      if (first != std::string::npos && line.compare(first, std::string(label).size(), label) == 0) clock = true;
    if (!clock) kept += line;
    start = end;
  }
  return kept;
}

TEST(WorkedExample, ShortScheduleWritesTheRecordedFiles) {
  char name[] = "/tmp/worked_example_test_XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  std::string dir = name;

  ChildResult seed = RunProgram(
      {kBin + "/regimeseed", kExamples + "us_macro_prepared.txt", kExamples + "us_macro_states.txt", "us_macro"}, dir,
      120);
  ASSERT_TRUE(seed.exited && seed.status == 0) << seed.err;
  ChildResult fit = RunProgram({kBin + "/regimefit", "-ft", "us_macro", "-cb", "1e-3", "-ce", "1e-4"}, dir, 120);
  ASSERT_TRUE(fit.exited && fit.status == 0) << fit.err;

  const char *const files[] = {"init_us_macro.dat", "est_intermediate_us_macro.dat", "est_gbminwel_us_macro.dat",
                               "est_final_us_macro.dat"};
  for (const char *file : files)
    EXPECT_TRUE(WithoutClock(ReadTextFile(dir + "/" + file)) == WithoutClock(ReadTextFile(kExpected + file)))
        << file << " differs from " << kExpected << file;
  EXPECT_TRUE(WithoutClock(fit.out) == WithoutClock(ReadTextFile(kExpected + "regimefit_stdout.txt")))
      << "standard output differs from " << kExpected << "regimefit_stdout.txt";
  // The clock lines are there to be skipped: the filter must not eat the whole file.
  EXPECT_NE(ReadTextFile(dir + "/est_final_us_macro.dat").find("Elapsed time:"), std::string::npos);

  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
