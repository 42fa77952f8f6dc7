// A program run as the user without privileges, wherever it was built: a program in a folder
// that user cannot enter (a checkout in root's home, a folder made by mktemp -d) still runs,
// and a working directory or an input that the user cannot reach is named before the run.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/prepared_file.h"
#include "support/var_text_reference.h"

namespace {

const std::string kSeed = std::string(MSV_BIN_DIR) + "/regimeseed";
const std::string kSyntax = "Syntax:\n  regimeseed <matlab filename> <specs filename> <file tag>\n";

TEST(RunProgramUnprivileged, RunsWhereverTheProgramLiesAndNamesWhatItCannotReach) {
  if (geteuid() != 0) GTEST_SKIP() << "the tests' own user reaches whatever it made";
  ScratchDirectory closed;  // mode 700, root's: as a checkout in root's home
  ASSERT_EQ(chmod(closed.path().c_str(), 0700), 0);
  const std::string program = closed.File("regimeseed");
  std::filesystem::copy_file(kSeed, program);
  WriteTextFile(closed.File("prepared.txt"), "");
  ASSERT_EQ(mkdir(closed.File("work").c_str(), 0755), 0);
  const std::string unreachable = "RunProgramUnprivileged: user ";

  const struct {
    const char *why;
    std::vector<std::string> args;  // after the program
    bool in_closed_work;            // the working directory lies in the closed folder
    int status;
    std::string out, err;  // err: the whole of it, or for an unreachable path the end of the message
  } cases[] = {
      {"the program itself in the closed folder", {}, false, 1, "", kSyntax},
      {"working directory in the closed folder", {}, true, kUnreachableForUnprivileged, "",
       " cannot reach " + closed.File("work") + ": it may not search " + closed.path() + " (Permission denied)\n"},
      {"an input in the closed folder", {closed.File("prepared.txt"), "states.txt", "t"}, false,
       kUnreachableForUnprivileged, "",
       " cannot reach " + closed.File("prepared.txt") + ": it may not search " + closed.path() + " (Permission denied)\n"},
      // The test's own folders inside the working directory are its business: the program says.
      {"an input in a closed folder of the working directory", {"inner/prepared.txt", "states.txt", "t"}, false, 1,
       "Unable to open inner/prepared.txt\n", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    ScratchDirectory work;
    ASSERT_TRUE(GiveToUnprivilegedUser(work.path()));
    ASSERT_EQ(mkdir(work.File("inner").c_str(), 0700), 0);
    WriteTextFile(work.File("inner/prepared.txt"), "");
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ChildResult r = RunProgramUnprivileged(argv, c.in_closed_work ? closed.File("work") : work.path());
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    if (c.status == kUnreachableForUnprivileged) {
      EXPECT_EQ(r.err.compare(0, unreachable.size(), unreachable), 0) << r.err;
      EXPECT_TRUE(r.err.size() >= c.err.size() && r.err.compare(r.err.size() - c.err.size(), c.err.size(), c.err) == 0)
          << r.err;
    } else {
      EXPECT_EQ(r.err, c.err);
    }
  }
}

}  // namespace
