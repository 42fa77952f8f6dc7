/*
 * Formats text in two passes, measuring then writing, and ends the program with status 1 after
 * flushing its message, before any wait for a key.
 */
#include "error/messages.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>

namespace msv_messages {

std::string Format(const char *format, ...) {
  va_list ap, aq;
  va_start(ap, format);
  // The measuring pass uses up ap, so the writing pass needs its own copy.
  va_copy(aq, ap);
  const int n = std::vsnprintf(nullptr, 0, format, ap);
  va_end(ap);
  std::string s(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  // For "ab" n is 2 and the size passed 3; the terminator lands on the string's own closing null.
  if (n > 0) std::vsnprintf(&s[0], s.size() + 1, format, aq);
  va_end(aq);
  return s;
}

void Stop(const char *msg, FILE *stream) {
  std::fputs(msg, stream);
  std::fflush(stream);
  std::exit(1);
}

bool AtTerminal() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

void AwaitKey() {
  if (AtTerminal()) std::getchar();
}

namespace {

// Standard output and standard error lead to one file (2>&1, or one terminal).
bool OneFile() {
  struct stat out, err;
  // A failed fstat counts as two files, so the message still goes to both streams.
  return fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 && out.st_dev == err.st_dev &&
         out.st_ino == err.st_ino;
}

}  // namespace

void StopAfterKey(const char *format, ...) {
  va_list ap, aq;
  va_start(ap, format);
  va_copy(aq, ap);
  std::vfprintf(stdout, format, ap);
  std::fflush(stdout);
  if (!OneFile()) {
    std::vfprintf(stderr, format, aq);
    std::fflush(stderr);
  }
  va_end(aq);
  va_end(ap);
  AwaitKey();
  std::exit(1);
}

}  // namespace msv_messages
