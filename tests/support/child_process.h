// Runs a program or a callable in a child process with standard input from /dev/null and
// captures what it writes and how it ends, for tests of code that ends the process.
#ifndef MSV_TESTS_SUPPORT_CHILD_PROCESS_H
#define MSV_TESTS_SUPPORT_CHILD_PROCESS_H

#include <functional>
#include <string>
#include <vector>

// Wall-time bounds of tests are multiplied by this: the address sanitizer slows a program
// several times over.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kWallTimeScale = 5.0;
#else
constexpr double kWallTimeScale = 1.0;
#endif

struct ChildResult {
  bool exited = false;    // ended through exit/_exit (status is then valid)
  int status = -1;        // exit status when exited
  int signal = 0;         // terminating signal otherwise (SIGALRM when the time limit hit)
  std::string out;        // everything written to standard output
  std::string err;        // everything written to standard error
  long max_rss_kb = 0;    // the child's peak resident set, in kilobytes
  double seconds = 0.0;   // wall-clock time from fork to the end of the child
};

// Runs argv[0] (looked up in PATH when it has no slash) with the arguments argv[1..], in
// workdir when it is not empty. The child is killed after timeout_seconds.
ChildResult RunProgram(const std::vector<std::string> &argv, const std::string &workdir = "",
                       unsigned timeout_seconds = 600);

// RunProgram with every file the program writes limited to file_size_limit bytes
// (RLIMIT_FSIZE, SIGXFSZ ignored): a write past the limit fails with EFBIG, as on a full disk.
// The captured standard output and error are files too, and are cut at the same limit.
ChildResult RunProgramWithFileSizeLimit(const std::vector<std::string> &argv, const std::string &workdir,
                                        size_t file_size_limit, unsigned timeout_seconds = 600);

// Runs every argv as RunProgram does, all in workdir, started together: each child waits until
// the last has been forked. The results are in the order of argvs.
std::vector<ChildResult> RunProgramsTogether(const std::vector<std::vector<std::string>> &argvs,
                                             const std::string &workdir, unsigned timeout_seconds = 600);

// RunProgram as a user without privileges over files, for what such a user may write: "nobody"
// when the tests run as root, the tests' own user otherwise. The files the program must reach
// are given to that user first with GiveToUnprivilegedUser. A child that cannot become that
// user ends with kCannotBecomeUnprivileged. A program named by a path runs from a copy that
// the user can reach wherever the tests were built (argv[0] is passed on unchanged). A child
// that cannot search a directory on the way to its working directory, the program or an
// existing file named by an argument (directories inside the working directory excepted)
// ends with kUnreachableForUnprivileged, saying which on its standard error and the tests'.
constexpr int kCannotBecomeUnprivileged = 126;
constexpr int kUnreachableForUnprivileged = 125;
ChildResult RunProgramUnprivileged(const std::vector<std::string> &argv, const std::string &workdir = "",
                                   unsigned timeout_seconds = 600);
// Makes the unprivileged user the owner of path (nothing when the tests run as that user).
bool GiveToUnprivilegedUser(const std::string &path);
// In a forked child: becomes the unprivileged user for good; false when it cannot.
bool BecomeUnprivilegedUser();

// Runs body in a forked child; a body that returns ends the child with status 0 after
// flushing the C and C++ streams. The child is killed after timeout_seconds.
ChildResult RunInChild(const std::function<void()> &body, unsigned timeout_seconds = 600);

#endif
