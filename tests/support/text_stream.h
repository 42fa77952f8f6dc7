// Text fixtures for stream tests: an unnamed temporary stream holding a given text, the whole
// text of a stream, and a named temporary file that is removed again.
#ifndef MSV_TESTS_SUPPORT_TEXT_STREAM_H
#define MSV_TESTS_SUPPORT_TEXT_STREAM_H

#include <cstdio>
#include <string>

// A read/write temporary stream holding text, positioned at its start.
FILE *StreamWithText(const std::string &text);

// Everything the stream holds, from its start; the stream is left at its end.
std::string StreamText(FILE *f);

// What is left of the stream from its current position; the position is restored.
std::string RemainingText(FILE *f);

// A file in the temporary directory holding text, removed by the destructor.
class TemporaryTextFile {
 public:
  explicit TemporaryTextFile(const std::string &text);
  ~TemporaryTextFile();
  TemporaryTextFile(const TemporaryTextFile &) = delete;
  TemporaryTextFile &operator=(const TemporaryTextFile &) = delete;
  const char *path() const { return path_.c_str(); }

 private:
  std::string path_;
};

#endif
