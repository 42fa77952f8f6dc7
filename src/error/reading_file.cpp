#include "error/reading_file.h"

#include <cstdio>
#include <cstdlib>

namespace {

const char kReadingFileFormat[] = "Error while reading %s\n";

const char *file_being_read = nullptr;

// Every fatal stop ends through exit(), whichever path it takes, so the name is given once here
// rather than by each of them.
void NameFileAtExit() {
  if (file_being_read != nullptr) std::fprintf(stderr, kReadingFileFormat, file_being_read);
}

}  // namespace

kb_ReadingFile::kb_ReadingFile(const char *filename) : enclosing_(file_being_read) {
  static const bool installed = std::atexit(NameFileAtExit) == 0;
  (void)installed;
  file_being_read = filename;
}

kb_ReadingFile::~kb_ReadingFile() { file_being_read = enclosing_; }
