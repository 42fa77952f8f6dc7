// Files as the programs use them: inputs that are opened only when they are regular files, and
// outputs that replace their target whole. An output is written under a temporary name of its
// own in the target's directory, checked, and then renamed over the target, so that a reader of
// the target sees either the earlier file or the whole new one, a failed run leaves the earlier
// file as it was, and two runs writing one name leave one whole file: the one renamed last.
#ifndef MSV_ASCII_FILES_H
#define MSV_ASCII_FILES_H

#include <cstdio>
#include <string>

// The named file opened for reading when it is a regular file; null otherwise (it does not
// exist or cannot be read, or it is a directory, FIFO or device). Never blocks.
FILE *kb_OpenRegularFile(const char *filename);

// "Unable to open %s\n" on standard output: the file cannot be opened or put in place.
// "Unable to write %s\n" on standard error: a write to it failed. Both end with status 1.
[[noreturn]] void kb_StopUnableToOpen(const char *filename);
[[noreturn]] void kb_StopUnableToWrite(const char *filename);

// An output file under construction. Its temporary is removed when the object goes before the
// temporary has been renamed, and when the process ends through exit() first.
class kb_ReplacementFile {
 public:
  kb_ReplacementFile() = default;
  ~kb_ReplacementFile();
  kb_ReplacementFile(const kb_ReplacementFile &) = delete;
  kb_ReplacementFile &operator=(const kb_ReplacementFile &) = delete;

  // Creates the temporary for target (with the target's permissions when it is a regular file,
  // else those of a new file); its stream, or null when it cannot be created.
  FILE *Open(const char *target);
  FILE *stream() const { return f_; }
  const char *target() const { return target_.c_str(); }

  // Flushes the stream; true when every write so far has reached the file.
  bool Flush();
  // Flushes and renames the temporary over the target. The stream stays open: later writes go
  // to the file now named target, each to be checked with Flush, and Close ends them.
  bool Publish();
  // Closes the stream; true when the close and every write before it succeeded.
  bool Close();
  // Close, then the rename: the whole file, checked, in place of the target.
  bool Commit();

  // Ends the program with the message of the step that failed (kb_StopUnableToWrite for a
  // write, flush or close, kb_StopUnableToOpen otherwise).
  [[noreturn]] void Stop() const;

 private:
  bool Rename();
  // Every object whose temporary is not yet renamed or removed is on one list, walked at exit.
  void Enlist();
  void Delist();
  static void RemovePending();

  FILE *f_ = nullptr;
  std::string target_, temporary_;
  bool write_failed_ = false;
  kb_ReplacementFile *next_ = nullptr, *previous_ = nullptr;
  static kb_ReplacementFile *pending_;
};

#endif
