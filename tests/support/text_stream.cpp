/*
 * Creates temporary streams and files with a given text and reads streams back as strings. The
 * streams come from tmpfile, so they vanish when the caller closes them; the named file lasts as
 * long as its object.
 */
#include "text_stream.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

FILE *StreamWithText(const std::string &text) {
  FILE *f = std::tmpfile();
  if (f == nullptr) throw std::runtime_error("tmpfile failed");
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
    std::fclose(f);
    throw std::runtime_error("cannot write the temporary stream");
  }
  std::rewind(f);
  return f;
}

std::string StreamText(FILE *f) {
  // A stream that was just written must be flushed or repositioned before it is read.
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
  return text;
}

std::string RemainingText(FILE *f) {
  long position = std::ftell(f);
  std::string text;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
  // Reading to the end sets the end-of-file mark; it is cleared so the caller finds the stream as
  // before.
  std::clearerr(f);
  std::fseek(f, position, SEEK_SET);
  return text;
}

TemporaryTextFile::TemporaryTextFile(const std::string &text) {
  // A writable array, because mkstemp replaces the X characters in place.
  char name[] = "/tmp/msv_text_XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  path_ = name;
  FILE *f = fdopen(fd, "w");
  if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
    if (f != nullptr) std::fclose(f);
    throw std::runtime_error("cannot write the temporary file");
  }
  std::fclose(f);
}

TemporaryTextFile::~TemporaryTextFile() { std::remove(path_.c_str()); }
