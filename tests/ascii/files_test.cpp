// Regular input files and output files replaced whole through a temporary: what opens, what the
// target holds at each step, the permissions a replacement takes, and what is left behind when
// a writer gives up or the process ends first.
#include "ascii/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/prepared_file.h"
#include "support/var_text_reference.h"

namespace {

mode_t Permissions(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(OpenRegularFile, OnlyRegularFilesOpen) {
  ScratchDirectory dir;
  WriteTextFile(dir.File("plain"), "text\n");
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(dir.File("sub").c_str(), 0700), 0);
  ASSERT_EQ(symlink(dir.File("plain").c_str(), dir.File("link").c_str()), 0);
  const struct {
    std::string name;
    bool opens;
  } cases[] = {{dir.File("plain"), true}, {dir.File("link"), true},    {dir.File("fifo"), false},
               {dir.File("sub"), false},  {"/dev/null", false},        {dir.File("missing"), false}};
  for (const auto &c : cases) {
    FILE *f = kb_OpenRegularFile(c.name.c_str());
    EXPECT_EQ(f != nullptr, c.opens) << c.name;
    if (f != nullptr) {
      char line[16] = "";
      EXPECT_NE(std::fgets(line, sizeof line, f), nullptr);
      EXPECT_STREQ(line, "text\n") << "a blocking stream that reads";
      std::fclose(f);
    }
  }
  EXPECT_EQ(kb_OpenRegularFile(nullptr), nullptr);
}

// The target holds the earlier file until the rename, then the new one; a published file keeps
// taking writes under the target's name.
TEST(ReplacementFile, TargetChangesOnlyAtTheRename) {
  ScratchDirectory dir;
  const std::string target = dir.File("out.dat");
  WriteTextFile(target, "earlier\n");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  {
    kb_ReplacementFile r;
    FILE *f = r.Open(target.c_str());
    ASSERT_NE(f, nullptr);
    std::fputs("first\n", f);
    ASSERT_TRUE(r.Flush());
    EXPECT_EQ(ReadTextFile(target), "earlier\n");
    EXPECT_EQ(DirectoryEntries(dir.path()).size(), 2u) << "the temporary beside the target";
    ASSERT_TRUE(r.Publish());
    EXPECT_EQ(ReadTextFile(target), "first\n");
    std::fputs("second\n", f);
    ASSERT_TRUE(r.Flush());
    EXPECT_EQ(ReadTextFile(target), "first\nsecond\n");
    EXPECT_TRUE(r.Close());
  }
  EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>{"out.dat"});
  EXPECT_EQ(Permissions(target), 0640u) << "an existing target keeps its permissions";

  // A new target gets what creating it would give.
  const mode_t mask = umask(022);
  {
    kb_ReplacementFile r;
    ASSERT_NE(r.Open(dir.File("new.dat").c_str()), nullptr);
    ASSERT_TRUE(r.Commit());
  }
  umask(mask);
  EXPECT_EQ(Permissions(dir.File("new.dat")), 0644u);
}

// A writer that gives up, or cannot create or place its file, leaves the earlier target and no
// temporary; so does a process that ends through exit() with its temporary still pending.
TEST(ReplacementFile, NothingLeftBehindByAFailure) {
  ScratchDirectory dir;
  const std::string target = dir.File("out.dat");
  WriteTextFile(target, "earlier\n");
  {
    kb_ReplacementFile r;
    std::fputs("abandoned\n", r.Open(target.c_str()));
  }
  EXPECT_EQ(ReadTextFile(target), "earlier\n");
  EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>{"out.dat"});

  kb_ReplacementFile missing_directory;
  EXPECT_EQ(missing_directory.Open(dir.File("none/out.dat").c_str()), nullptr);

  ASSERT_EQ(mkdir(dir.File("sub").c_str(), 0700), 0);
  ChildResult placed = RunInChild([&] {
    kb_ReplacementFile r;
    std::fputs("text\n", r.Open(dir.File("sub").c_str()));
    if (!r.Commit()) r.Stop();  // a directory cannot be renamed over
  });
  EXPECT_EQ(placed.status, 1);
  EXPECT_EQ(placed.out, "Unable to open " + dir.File("sub") + "\n");

  ChildResult ended = RunInChild([&] {
    kb_ReplacementFile r;
    std::fputs("pending\n", r.Open(target.c_str()));
    r.Flush();
    std::exit(3);
  });
  EXPECT_EQ(ended.status, 3);
  EXPECT_EQ(ReadTextFile(target), "earlier\n");
  EXPECT_EQ(DirectoryEntries(dir.path()), (std::vector<std::string>{"out.dat", "sub"}));
}

}  // namespace
