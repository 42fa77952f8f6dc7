#include "child_process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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

ChildResult Run(const std::function<void()> &child_body, unsigned timeout_seconds) {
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
  int wstatus = 0;
  struct rusage usage {};
  while (wait4(pid, &wstatus, 0, &usage) < 0 && errno == EINTR) {
  }
  ChildResult result;
  result.max_rss_kb = usage.ru_maxrss;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (WIFEXITED(wstatus)) {
    result.exited = true;
    result.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    result.signal = WTERMSIG(wstatus);
  }
  result.out = ReadAll(out_fd);
  result.err = ReadAll(err_fd);
  return result;
}

}  // namespace

ChildResult RunProgram(const std::vector<std::string> &argv, const std::string &workdir,
                       unsigned timeout_seconds) {
  return Run(
      [&] {
        if (!workdir.empty() && chdir(workdir.c_str()) != 0) {
          std::fprintf(stderr, "chdir %s: %s\n", workdir.c_str(), std::strerror(errno));
          _exit(127);
        }
        std::vector<char *> args;
        for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        if (!args.empty() && args[0] != nullptr) execvp(args[0], args.data());
        std::fprintf(stderr, "exec %s: %s\n", argv.empty() ? "" : argv[0].c_str(),
                     std::strerror(errno));
        _exit(127);
      },
      timeout_seconds);
}

ChildResult RunInChild(const std::function<void()> &body, unsigned timeout_seconds) {
  return Run(body, timeout_seconds);
}
