#include "child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {

// Output goes to unlinked temporary files rather than pipes, so a chatty child can never
// block on a full pipe while the parent waits for it.
int TemporaryFile() {
  char name[] = "/tmp/msv_child_XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) {
    perror("mkstemp");
    std::abort();
  }
  unlink(name);
  return fd;
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  lseek(fd, 0, SEEK_SET);
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  close(fd);
  return text;
}

// In the child: stdin from /dev/null, stdout and stderr to the capture files, time limit.
void RedirectChild(int out_fd, int err_fd, unsigned timeout_seconds) {
  int null_fd = open("/dev/null", O_RDONLY);
  if (null_fd >= 0) {
    dup2(null_fd, STDIN_FILENO);
    close(null_fd);
  }
  dup2(out_fd, STDOUT_FILENO);
  dup2(err_fd, STDERR_FILENO);
  close(out_fd);
  close(err_fd);
  alarm(timeout_seconds);
}

struct Started {
  pid_t pid;
  int out_fd, err_fd;
  std::chrono::steady_clock::time_point start;
};

Started Start(const std::function<void()> &child_body, unsigned timeout_seconds) {
  int out_fd = TemporaryFile();
  int err_fd = TemporaryFile();
  // Buffered output of the parent must not be written a second time by the child.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) {
    perror("fork");
    std::abort();
  }
  if (pid == 0) {
    RedirectChild(out_fd, err_fd, timeout_seconds);
    child_body();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    _exit(0);
  }
  return {pid, out_fd, err_fd, start};
}

ChildResult Wait(const Started &child) {
  int wstatus = 0;
  struct rusage usage {};
  while (wait4(child.pid, &wstatus, 0, &usage) < 0 && errno == EINTR) {
  }
  ChildResult result;
  result.max_rss_kb = usage.ru_maxrss;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - child.start).count();
  if (WIFEXITED(wstatus)) {
    result.exited = true;
    result.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    result.signal = WTERMSIG(wstatus);
  }
  result.out = ReadAll(child.out_fd);
  result.err = ReadAll(child.err_fd);
  return result;
}

ChildResult Run(const std::function<void()> &child_body, unsigned timeout_seconds) {
  return Wait(Start(child_body, timeout_seconds));
}

// In the child: changes to workdir and becomes the program.
[[noreturn]] void Exec(const std::vector<std::string> &argv, const std::string &workdir) {
  if (!workdir.empty() && chdir(workdir.c_str()) != 0) {
    std::fprintf(stderr, "chdir %s: %s\n", workdir.c_str(), std::strerror(errno));
    _exit(127);
  }
  std::vector<char *> args;
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  if (!args.empty() && args[0] != nullptr) execvp(args[0], args.data());
  std::fprintf(stderr, "exec %s: %s\n", argv.empty() ? "" : argv[0].c_str(), std::strerror(errno));
  _exit(127);
}

}  // namespace

ChildResult RunProgram(const std::vector<std::string> &argv, const std::string &workdir,
                       unsigned timeout_seconds) {
  return Run([&] { Exec(argv, workdir); }, timeout_seconds);
}

ChildResult RunProgramWithFileSizeLimit(const std::vector<std::string> &argv, const std::string &workdir,
                                        size_t file_size_limit, unsigned timeout_seconds) {
  return Run(
      [&] {
        // An ignored SIGXFSZ stays ignored across exec: a write past the limit then fails with
        // EFBIG instead of ending the program.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {static_cast<rlim_t>(file_size_limit), static_cast<rlim_t>(file_size_limit)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        Exec(argv, workdir);
      },
      timeout_seconds);
}

namespace {

struct User {
  uid_t uid;
  gid_t gid;
};

User UnprivilegedUser() {
  if (geteuid() != 0) return {geteuid(), getegid()};
  const struct passwd *nobody = getpwnam("nobody");
  return nobody != nullptr ? User{nobody->pw_uid, nobody->pw_gid} : User{65534, 65534};
}

}  // namespace

bool GiveToUnprivilegedUser(const std::string &path) {
  const User user = UnprivilegedUser();
  return geteuid() != 0 || lchown(path.c_str(), user.uid, user.gid) == 0;
}

bool BecomeUnprivilegedUser() {
  if (geteuid() != 0) return true;
  const User user = UnprivilegedUser();
  return setgroups(0, nullptr) == 0 && setgid(user.gid) == 0 && setuid(user.uid) == 0 && geteuid() != 0;
}

ChildResult RunProgramUnprivileged(const std::vector<std::string> &argv, const std::string &workdir,
                                   unsigned timeout_seconds) {
  return Run(
      [&] {
        if (!BecomeUnprivilegedUser()) _exit(kCannotBecomeUnprivileged);
        Exec(argv, workdir);
      },
      timeout_seconds);
}

std::vector<ChildResult> RunProgramsTogether(const std::vector<std::vector<std::string>> &argvs,
                                             const std::string &workdir, unsigned timeout_seconds) {
  int go[2];
  if (pipe(go) != 0) {
    perror("pipe");
    std::abort();
  }
  std::vector<Started> children;
  for (const std::vector<std::string> &argv : argvs)
    children.push_back(Start(
        [&] {
          // Every child waits here until the parent closes the pipe, after the last fork.
          close(go[1]);
          char c;
          while (read(go[0], &c, 1) < 0 && errno == EINTR) {
          }
          close(go[0]);
          Exec(argv, workdir);
        },
        timeout_seconds));
  close(go[0]);
  close(go[1]);
  std::vector<ChildResult> results;
  for (const Started &child : children) results.push_back(Wait(child));
  return results;
}

ChildResult RunInChild(const std::function<void()> &body, unsigned timeout_seconds) {
  return Run(body, timeout_seconds);
}
