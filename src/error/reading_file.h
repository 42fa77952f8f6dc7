// The input file a program is reading, for the stops that name a section but not its file.
#ifndef MSV_ERROR_READING_FILE_H
#define MSV_ERROR_READING_FILE_H

// While an object lives the process is reading the named file: should the process end through
// exit() meanwhile (a reader's fatal error, through the error masks or through a stop of its
// own), "Error while reading %s\n" with the name follows the reader's message on standard
// error. The exit status is untouched. An error that is not fatal prints no such line. Objects
// nest; the innermost names the file. The name must outlive the object.
class kb_ReadingFile {
 public:
  explicit kb_ReadingFile(const char *filename);
  ~kb_ReadingFile();
  kb_ReadingFile(const kb_ReadingFile &) = delete;
  kb_ReadingFile &operator=(const kb_ReadingFile &) = delete;

 private:
  const char *enclosing_;
};

#endif
