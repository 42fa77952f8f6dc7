/*
 * Runs a body in a forked child attached to a pseudo-terminal and collects its output, exit state
 * and running time. The parent alternates between reading the terminal and polling for the child's
 * end, types one new line if the wait runs out, then drains what is left on the screen. A separate
 * helper, called in a child, gives it a standard input that never delivers anything.
 */
#include "terminal_child.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

void KeepStandardInputOpen() {
  int ends[2];
  if (pipe(ends) != 0 || dup2(ends[0], STDIN_FILENO) < 0) _exit(127);
  close(ends[0]);  // ends[1] stays open until the child ends
}

namespace {

using Clock = std::chrono::steady_clock;

// Appends what the terminal shows within timeout_ms: the number of bytes, 0 for none, -1 once
// the terminal has no writer left.
ssize_t ReadScreen(int master, int timeout_ms, std::string *screen) {
  struct pollfd p = {master, POLLIN, 0};
  // A timeout and a failed poll both count as no output yet, so the callers just try again.
  if (poll(&p, 1, timeout_ms) <= 0) return 0;
  char buffer[4096];
  const ssize_t got = read(master, buffer, sizeof buffer);
  if (got > 0) screen->append(buffer, static_cast<size_t>(got));
  if (got < 0 && errno == EINTR) return 0;
  return got > 0 ? got : -1;
}

std::string ReadAll(FILE *f) {
  std::string text;
  std::rewind(f);
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, got);
  std::fclose(f);
  return text;
}

}  // namespace

TerminalRun RunOnTerminal(const std::function<void()> &body, bool output_to_terminal, double wait_seconds,
                          unsigned timeout_seconds) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  // Each step needs the one before it; a failure at any of them leaves the name null and ends in
  // the abort below.
  const char *slave = master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0 ? ptsname(master) : nullptr;
  FILE *out = std::tmpfile(), *err = std::tmpfile();
  if (slave == nullptr || out == nullptr || err == nullptr) {
    perror("pseudo-terminal");
    std::abort();
  }
  // ptsname may return a static buffer, so the name is copied before the fork.
  const std::string slave_name = slave;
  // Empties the buffers before the fork; otherwise the child would inherit pending text and write
  // it a second time.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) {
    perror("fork");
    std::abort();
  }
  if (pid == 0) {
    setsid();  // a session of its own, whose controlling terminal the slave becomes
    // Opened without O_NOCTTY after setsid, so the terminal becomes the controlling one of the new
    // session.
    const int fd = open(slave_name.c_str(), O_RDWR);
    if (fd < 0) _exit(127);
    dup2(fd, STDIN_FILENO);
    dup2(output_to_terminal ? fd : fileno(out), STDOUT_FILENO);
    dup2(fileno(err), STDERR_FILENO);
    if (fd > STDERR_FILENO) close(fd);
    close(master);
    alarm(timeout_seconds);
    body();
    std::cout.flush();
    std::fflush(nullptr);
    // Skips the exit handlers inherited from the parent, which is why the streams are flushed by
    // hand above.
    _exit(0);
  }

  TerminalRun run;
  std::string screen;
  int wstatus = 0;
  bool ended = false;
  const Clock::time_point key_time =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(wait_seconds));
  // Reading while waiting keeps the child from blocking on a full terminal buffer. With
  // wait_seconds 0 the loop is skipped and the key is typed at once.
  while (!ended && Clock::now() < key_time) {
    ReadScreen(master, 20, &screen);
    ended = waitpid(pid, &wstatus, WNOHANG) == pid;
  }
  run.ended_before_key = ended;
  if (!ended && write(master, "\n", 1) != 1) perror("write to the terminal");
  while (!ended) {
    ReadScreen(master, 20, &screen);
    ended = waitpid(pid, &wstatus, WNOHANG) == pid;
  }
  // Output written just before the child ended may still be queued in the terminal.
  while (ReadScreen(master, 0, &screen) > 0) {
  }
  close(master);

  ChildResult &result = run.result;
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (WIFEXITED(wstatus)) {
    result.exited = true;
    result.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    result.signal = WTERMSIG(wstatus);
  }
  result.out = output_to_terminal ? screen : ReadAll(out);
  // ReadAll closes the file it reads, so out needs its own close only when the screen was used
  // instead.
  if (output_to_terminal) std::fclose(out);
  result.err = ReadAll(err);
  return run;
}
