// Files as the programs use them: inputs that are opened only when they are regular files, and
// outputs that replace their target whole. An output is written under a temporary name of its
// own in the target's directory, checked, and then renamed over the target, so that a reader of
// the target sees either the earlier file or the whole new one, a failed run leaves the earlier
// file as it was, and two runs writing one name leave one whole file: the one renamed last.
// The replacement does what a plain write would: a target the process may not write is refused,
// a symbolic link is written through (the file it names is replaced, the link kept), and any
// name the file system accepts works, the temporary's name being of bounded length. What a
// plain write could rewrite but a rename cannot replace is refused as well: a file in a
// directory the process may not write, another user's file in a sticky directory, and a
// directory or any other file that is not a regular one.
#ifndef MSV_ASCII_FILES_H
#define MSV_ASCII_FILES_H

#include <cstdio>
#include <string>

// The named file opened for reading when it is a regular file; null otherwise (it does not
// exist or cannot be read, or it is a directory, FIFO or device). Never blocks.
FILE *kb_OpenRegularFile(const char *filename);

// Whether kb_ReplacementFile could replace the named file now: the file its symbolic links
// lead to is, when it exists, a regular file the process may write; its directory can be
// searched and written; and, in a sticky directory, the process owns that file or the
// directory (or may override permissions). The replacement makes the same test when it opens,
// so a caller can refuse a target before work whose result it would lose.
bool kb_CanReplaceFile(const char *filename);

// "Unable to open %s\n" on standard output: the file cannot be opened or put in place.
// "Unable to write %s\n" on standard error: a write to it failed. Both end with status 1.
[[noreturn]] void kb_StopUnableToOpen(const char *filename);
[[noreturn]] void kb_StopUnableToWrite(const char *filename);

// An output file under construction. Its temporary, beside the file it replaces, takes that
// file's name cut to at most kTemporaryStemLength bytes followed by ".XXXXXX". It is removed
// when the object goes before the temporary has been renamed, and when the process ends first,
// through exit() or through SIGINT, SIGTERM or SIGHUP (which then end the process as they
// would have; a signal the process ignores stays ignored). At most kPendingTemporaries
// temporaries are pending at once.
constexpr int kTemporaryStemLength = 64;
constexpr int kPendingTemporaries = 16;

class kb_ReplacementFile {
 public:
  kb_ReplacementFile() = default;
  ~kb_ReplacementFile();
  kb_ReplacementFile(const kb_ReplacementFile &) = delete;
  kb_ReplacementFile &operator=(const kb_ReplacementFile &) = delete;

  // Creates the temporary for target beside the file that target names once its symbolic
  // links are followed (with that file's permissions when it exists, else those of a new file);
  // its stream, or null when kb_CanReplaceFile refuses target (the links loop, or the file or
  // its directory does not take the replacement) or the temporary cannot be created.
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

  FILE *f_ = nullptr;
  std::string target_;    // the name given, for the messages
  std::string resolved_;  // the file replaced: target_ with its links followed
  int slot_ = -1;         // the temporary's entry in the table of pending temporaries
  bool write_failed_ = false;
};

#endif
