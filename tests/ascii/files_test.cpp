// Regular input files and output files replaced whole through a temporary: what opens, what the
// target holds at each step, the permissions a replacement takes, what it refuses, links and
// long names, and what is left behind when a writer gives up or the process ends first.
#include "ascii/files.h"

#include <fcntl.h>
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
    if (r.Open(dir.File("sub").c_str()) == nullptr) r.Stop();  // a directory cannot be renamed over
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
      {std::string(most + 1, 'x'), stem, false},  // refused when it opens, as a plain write refuses it
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name.size());
    ScratchDirectory dir;
    {
      kb_ReplacementFile r;
      FILE *f = r.Open(dir.File(c.name).c_str());
      ASSERT_EQ(f != nullptr, c.placed);
      if (f != nullptr) {
        std::fputs("new\n", f);
        ASSERT_TRUE(r.Flush());
        const std::vector<std::string> pending = DirectoryEntries(dir.path());
        ASSERT_EQ(pending.size(), 1u);
        EXPECT_EQ(pending[0].size(), c.stem + 7);
        EXPECT_EQ(pending[0].substr(0, c.stem + 1), c.name.substr(0, c.stem) + ".");
        EXPECT_TRUE(r.Commit());
      }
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

// Whether the kernel lets this process put a new file in place of file, as a replacement must:
// open it for writing when it exists, create a file in its directory, and rename that over it.
bool KernelReplaces(const std::string &file) {
  struct stat st;
  if (lstat(file.c_str(), &st) == 0) {
    int fd = open(file.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) return false;
    close(fd);
  }
  std::string other = file.substr(0, file.rfind('/')) + "/reference.XXXXXX";
  int fd = mkstemp(&other[0]);
  if (fd < 0) return false;
  close(fd);
  if (std::rename(other.c_str(), file.c_str()) == 0) return true;
  unlink(other.c_str());
  return false;
}

// kb_CanReplaceFile answers for the target what the replacement then does: a target it accepts
// is replaced, one it refuses is refused when the replacement opens and is left as it was, and
// for each refusal the kernel itself would not let the replacement be made. The layout is made
// by the tests' user; the entries listed as own are then given to the unprivileged user, who
// runs the case unless it is marked as run by the tests' user (root: another user's file).
TEST(ReplacementFile, ReplaceableTargetsAreThoseAReplacementTakes) {
  const bool other_user = geteuid() == 0;  // files of a user other than the one who runs the case
  enum Kind { kAbsent, kFile, kProtectedFile, kDirectory, kFifo };
  struct Case {
    const char *why;
    Kind kind;                                                // what lies at file
    std::vector<std::pair<std::string, std::string>> links;  // link name, what it points to
    std::vector<std::string> own;
    const char *target;  // the name given
    const char *file;    // the file it leads to
    bool needs_other_user, unprivileged, replaceable;
  };
  const Case cases[] = {
      {"a new file", kAbsent, {}, {"."}, "out.dat", "out.dat", false, true, true},
      {"a file of its own", kFile, {}, {".", "out.dat"}, "out.dat", "out.dat", false, true, true},
      {"a write-protected file", kProtectedFile, {}, {".", "out.dat"}, "out.dat", "out.dat", false, true, false},
      {"a directory of that name", kDirectory, {}, {".", "out.dat"}, "out.dat", "out.dat", false, true, false},
      {"a FIFO of that name", kFifo, {}, {".", "out.dat"}, "out.dat", "out.dat", false, true, false},
      {"a mode-666 file in a directory it may not write", kFile, {}, {".", "locked", "locked/out.dat"},
       "locked/out.dat", "locked/out.dat", false, true, false},
      {"a file in a directory it may not search", kFile, {}, {".", "closed", "closed/out.dat"}, "closed/out.dat",
       "closed/out.dat", false, true, false},
      {"a directory that does not exist", kAbsent, {}, {"."}, "none/out.dat", "none/out.dat", false, true, false},
      {"another user's mode-666 file in a sticky directory", kFile, {}, {"."}, "sticky/out.dat", "sticky/out.dat",
       true, true, false},
      {"another user's file in a sticky directory of its own", kFile, {}, {".", "sticky"}, "sticky/out.dat",
       "sticky/out.dat", true, true, true},
      {"its own file in another user's sticky directory", kFile, {}, {".", "sticky/out.dat"}, "sticky/out.dat",
       "sticky/out.dat", true, true, true},
      {"another user's file in a sticky directory, replaced by root", kFile, {}, {".", "sticky", "sticky/out.dat"},
       "sticky/out.dat", "sticky/out.dat", true, false, true},
      {"a dangling link", kAbsent, {{"link.dat", "results/out.dat"}}, {".", "results", "link.dat"}, "link.dat",
       "results/out.dat", false, true, true},
      {"a link to a file of its own", kFile, {{"link.dat", "results/out.dat"}},
       {".", "results", "results/out.dat", "link.dat"}, "link.dat", "results/out.dat", false, true, true},
      {"a link into a directory it may not write", kFile, {{"link.dat", "locked/out.dat"}},
       {".", "locked", "locked/out.dat", "link.dat"}, "link.dat", "locked/out.dat", false, true, false},
      {"a loop of links", kAbsent, {{"link.dat", "loop.dat"}, {"loop.dat", "link.dat"}},
       {".", "link.dat", "loop.dat"}, "link.dat", "link.dat", false, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    if (c.needs_other_user && !other_user) continue;
    ScratchDirectory dir;
    auto at = [&dir](const std::string &name) { return name == "." ? dir.path() : dir.File(name); };
    for (const char *sub : {"results", "locked", "closed", "sticky"}) ASSERT_EQ(mkdir(at(sub).c_str(), 0755), 0);
    ASSERT_EQ(chmod(at("sticky").c_str(), 01777), 0);
    const std::string file = at(c.file), target = at(c.target);
    if (c.kind == kFile || c.kind == kProtectedFile) {
      WriteTextFile(file, "earlier\n");
      ASSERT_EQ(chmod(file.c_str(), c.kind == kFile ? 0666 : 0444), 0);
    }
    if (c.kind == kDirectory) {
      ASSERT_EQ(mkdir(file.c_str(), 0755), 0);
    }
    if (c.kind == kFifo) {
      ASSERT_EQ(mkfifo(file.c_str(), 0666), 0);
    }
    for (const auto &link : c.links) ASSERT_EQ(symlink(link.second.c_str(), at(link.first).c_str()), 0);
    for (const std::string &own : c.own) ASSERT_TRUE(GiveToUnprivilegedUser(at(own)));
    ASSERT_EQ(chmod(at("locked").c_str(), 0555), 0);
    ASSERT_EQ(chmod(at("closed").c_str(), 0666), 0);

    ChildResult r = RunInChild([&] {
      if (c.unprivileged && !BecomeUnprivilegedUser()) _exit(kCannotBecomeUnprivileged);
      const bool replaceable = kb_CanReplaceFile(target.c_str());
      kb_ReplacementFile out;
      FILE *f = out.Open(target.c_str());
      if (f != nullptr) std::fputs("new\n", f);
      const bool replaced = f != nullptr && out.Commit();
      std::printf("%d%d%d", replaceable, f != nullptr, replaced || KernelReplaces(file));
    });
    for (const char *sub : {"locked", "closed"}) ASSERT_EQ(chmod(at(sub).c_str(), 0755), 0);
    if (r.status == kCannotBecomeUnprivileged) {
      std::cout << "[   NOTE   ] no user without privileges to run as\n";
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out.size(), 3u);
    EXPECT_EQ(r.out[0] == '1', c.replaceable);
    EXPECT_EQ(r.out[1] == '1', c.replaceable) << "the replacement opens where the test accepts";
    EXPECT_EQ(r.out[2] == '1', c.replaceable) << "the kernel agrees";
    if (c.replaceable) {
      EXPECT_EQ(ReadTextFile(file), "new\n");
    } else if (c.kind == kFile || c.kind == kProtectedFile) {
      EXPECT_EQ(ReadTextFile(file), "earlier\n") << "left as it was";
    }
  }
  EXPECT_FALSE(kb_CanReplaceFile(nullptr));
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
