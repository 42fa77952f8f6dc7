// Regular input files and output files replaced whole through a temporary: what opens, what the
// target holds at each step, the permissions a replacement takes, what it refuses, links and
// long names, and what is left behind when a writer gives up or the process ends first.
#include "ascii/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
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

std::string LinkContent(const std::string &path) {
  char buffer[4096];
  ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
  return n < 0 ? "(not a link)" : std::string(buffer, static_cast<size_t>(n));
}

// A symbolic link is written through, as a plain write would: the file it names after every
// link (each relative to its own directory) is replaced beside itself, and the links stay.
TEST(ReplacementFile, WritesThroughSymbolicLinks) {
  struct Case {
    const char *name;
    std::vector<std::pair<std::string, std::string>> links;  // name, content ("@" the directory)
    std::string replaced;                                    // empty: the links loop
  } cases[] = {
      {"relative link", {{"out.dat", "sub/run1.dat"}}, "sub/run1.dat"},
      {"absolute link", {{"out.dat", "@/sub/run1.dat"}}, "sub/run1.dat"},
      {"chain relative to each link", {{"out.dat", "sub/hop"}, {"sub/hop", "run1.dat"}}, "sub/run1.dat"},
      {"dangling link", {{"out.dat", "sub/new.dat"}}, "sub/new.dat"},
      {"loop", {{"out.dat", "sub/hop"}, {"sub/hop", "../out.dat"}}, ""},
  };
  const mode_t mask = umask(022);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    ASSERT_EQ(mkdir(dir.File("sub").c_str(), 0700), 0);
    WriteTextFile(dir.File("sub/run1.dat"), "earlier\n");
    ASSERT_EQ(chmod(dir.File("sub/run1.dat").c_str(), 0640), 0);
    std::vector<std::string> contents;
    for (const auto &link : c.links) {
      contents.push_back(link.second[0] == '@' ? dir.path() + link.second.substr(1) : link.second);
      ASSERT_EQ(symlink(contents.back().c_str(), dir.File(link.first).c_str()), 0);
    }
    const std::vector<std::string> top = DirectoryEntries(dir.path()), sub = DirectoryEntries(dir.File("sub"));
    kb_ReplacementFile r;
    FILE *f = r.Open(dir.File("out.dat").c_str());
    if (c.replaced.empty()) {
      EXPECT_EQ(f, nullptr);
    } else {
      ASSERT_NE(f, nullptr);
      std::fputs("new\n", f);
      ASSERT_TRUE(r.Flush());
      EXPECT_EQ(DirectoryEntries(dir.path()), top);
      EXPECT_EQ(DirectoryEntries(dir.File("sub")).size(), sub.size() + 1) << "the temporary beside the file replaced";
      ASSERT_TRUE(r.Commit());
      EXPECT_EQ(ReadTextFile(dir.File(c.replaced)), "new\n");
      EXPECT_EQ(Permissions(dir.File(c.replaced)), c.replaced == "sub/run1.dat" ? 0640u : 0644u);
    }
    for (size_t i = 0; i < c.links.size(); i++) EXPECT_EQ(LinkContent(dir.File(c.links[i].first)), contents[i]);
    if (c.replaced != "sub/run1.dat") {
      EXPECT_EQ(ReadTextFile(dir.File("sub/run1.dat")), "earlier\n");
    }
    std::vector<std::string> expected = sub;
    if (c.replaced == "sub/new.dat") expected = {"new.dat", "run1.dat"};
    EXPECT_EQ(DirectoryEntries(dir.File("sub")), expected);
    EXPECT_EQ(DirectoryEntries(dir.path()), top);
  }
  umask(mask);
}

// Any name the file system accepts is replaced, up to its longest; the temporary's name is the
// target's cut to its first kTemporaryStemLength bytes (never inside a UTF-8 character).
TEST(ReplacementFile, AnyNameTheFileSystemTakes) {
  ScratchDirectory probe;
  const long longest = pathconf(probe.path().c_str(), _PC_NAME_MAX);
  ASSERT_GT(longest, kTemporaryStemLength + 7);
  const size_t most = static_cast<size_t>(longest), stem = kTemporaryStemLength;
  std::string accented = "a";
  while (accented.size() < 2 * stem) accented += "\xc3\xa9";  // e acute: the cut falls inside one
  const struct {
    std::string name;
    size_t stem;
    bool placed;
  } cases[] = {
      {"x", 1, true},
      {std::string(stem, 'x'), stem, true},
      {std::string(stem + 1, 'x'), stem, true},
      {std::string(most - 6, 'x'), stem, true},
      {std::string(most, 'x'), stem, true},
      {accented, stem - 1, true},
      {std::string(most + 1, 'x'), stem, false},  // refused, as a plain write refuses it
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name.size());
    ScratchDirectory dir;
    {
      kb_ReplacementFile r;
      FILE *f = r.Open(dir.File(c.name).c_str());
      ASSERT_NE(f, nullptr);
      std::fputs("new\n", f);
      ASSERT_TRUE(r.Flush());
      const std::vector<std::string> pending = DirectoryEntries(dir.path());
      ASSERT_EQ(pending.size(), 1u);
      EXPECT_EQ(pending[0].size(), c.stem + 7);
      EXPECT_EQ(pending[0].substr(0, c.stem + 1), c.name.substr(0, c.stem) + ".");
      EXPECT_EQ(r.Commit(), c.placed);
    }
    EXPECT_EQ(DirectoryEntries(dir.path()), c.placed ? std::vector<std::string>{c.name} : std::vector<std::string>{});
    if (c.placed) {
      EXPECT_EQ(ReadTextFile(dir.File(c.name)), "new\n");
    }
  }
}

// A file the process may not write is refused and kept, exactly where fopen(name, "w") fails;
// a process that may override permissions (root) replaces it as fopen would rewrite it. Each
// case runs as a user without that privilege, and as the tests' own user.
TEST(ReplacementFile, RefusesWhatAPlainWriteRefuses) {
  const struct {
    mode_t mode;
    bool unprivileged;
  } cases[] = {{0444, true}, {0644, true}, {0200, true}, {0444, false}, {0000, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + (c.unprivileged ? " unprivileged" : " as the tests' user"));
    ScratchDirectory dir;
    const std::string target = dir.File("out.dat"), plain = dir.File("plain.dat");
    for (const std::string &path : {target, plain}) {
      WriteTextFile(path, "earlier\n");
      ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
      ASSERT_TRUE(!c.unprivileged || GiveToUnprivilegedUser(path));
    }
    ASSERT_TRUE(!c.unprivileged || GiveToUnprivilegedUser(dir.path()));
    ChildResult r = RunInChild([&] {
      if (c.unprivileged && !BecomeUnprivilegedUser()) _exit(kCannotBecomeUnprivileged);
      kb_ReplacementFile out;
      FILE *f = out.Open(target.c_str());
      if (f != nullptr) std::fputs("new\n", f);
      const bool replaced = f != nullptr && out.Commit();
      FILE *reference = std::fopen(plain.c_str(), "w");
      std::printf("%d %d", replaced, reference != nullptr);
    });
    if (r.status == kCannotBecomeUnprivileged) {
      std::cout << "[   NOTE   ] no user without privileges to run as\n";
      continue;
    }
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.out.size(), 3u);
    const bool replaced = r.out[0] == '1';
    EXPECT_EQ(replaced, r.out[2] == '1') << "as fopen";
    EXPECT_EQ(ReadTextFile(target), replaced ? "new\n" : "earlier\n");
    EXPECT_EQ(Permissions(target), c.mode);
    EXPECT_EQ(DirectoryEntries(dir.path()), (std::vector<std::string>{"out.dat", "plain.dat"}));
    if (c.unprivileged) {
      EXPECT_EQ(replaced, (c.mode & 0200) != 0);
    }
  }
}

// SIGINT, SIGTERM and SIGHUP remove the pending temporaries and end the process with that
// signal, at whatever point of the writes they come and whichever thread takes them. The child
// keeps one temporary pending and replaces another file over and over, as the minimisers do
// their restart files.
TEST(ReplacementFile, StopSignalsRemoveTheTemporaries) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction inherited;
    ASSERT_EQ(sigaction(sig, nullptr, &inherited), 0);
    if (inherited.sa_handler == SIG_IGN) GTEST_SKIP() << strsignal(sig) << " is ignored where the tests run";
    for (bool other_thread : {false, true}) {
      for (int trial = 0; trial < 10; trial++) {
        SCOPED_TRACE(std::string(strsignal(sig)) + (other_thread ? " in another thread" : "") + " trial " +
                     std::to_string(trial));
        ScratchDirectory dir;
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        std::fflush(nullptr);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
          if (other_thread) {
            // Every thread but one blocks the signal, as BLAS's threads would leave the main one.
            std::thread([] {
              for (;;) pause();
            }).detach();
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, sig);
            pthread_sigmask(SIG_BLOCK, &set, nullptr);
          }
          kb_ReplacementFile held;
          FILE *f = held.Open(dir.File("held.dat").c_str());
          if (f == nullptr || std::fputs("pending\n", f) < 0 || !held.Flush() || write(ready[1], "r", 1) != 1) _exit(2);
          for (int i = 0;; i++) {
            kb_ReplacementFile restart;
            FILE *g = restart.Open(dir.File("restart.dat").c_str());
            if (g == nullptr) _exit(3);
            std::fprintf(g, "%d\n", i);
            if (!restart.Commit()) _exit(4);
          }
        }
        close(ready[1]);
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        usleep(static_cast<useconds_t>(trial * 300));
        kill(pid, sig);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
        const std::vector<std::string> left = DirectoryEntries(dir.path());
        EXPECT_TRUE(left.empty() || left == std::vector<std::string>{"restart.dat"}) << left.front();
      }
    }
  }
}

}  // namespace
