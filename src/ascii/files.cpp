// Regular input files, and output files written under a temporary name and renamed over
// their target.
#include "ascii/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <new>

#include "error/error.h"
#include "error/messages.h"

namespace {

// The permissions that creating the file with fopen would give, under the process's mask.
mode_t NewFileMode() {
  static const mode_t mode = [] {
    mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

// A target that exists keeps its permissions, as it would when truncated and rewritten.
mode_t ReplacementMode(const char *target) {
  struct stat st;
  if (stat(target, &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  return NewFileMode();
}

}  // namespace

FILE *kb_OpenRegularFile(const char *filename) {
  if (filename == nullptr) return nullptr;
  // Without O_NONBLOCK, opening a FIFO for reading waits for a writer.
  int fd = open(filename, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st;
  FILE *f = nullptr;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0)
    f = fdopen(fd, "r");
  if (f == nullptr) close(fd);
  return f;
}

void kb_StopUnableToOpen(const char *filename) {
  msv_messages::Stop(msv_messages::Format("Unable to open %s\n", filename != nullptr ? filename : "").c_str(), stdout);
}

void kb_StopUnableToWrite(const char *filename) {
  msv_messages::Stop(msv_messages::Format("Unable to write %s\n", filename != nullptr ? filename : "").c_str(), stderr);
}

kb_ReplacementFile *kb_ReplacementFile::pending_ = nullptr;

kb_ReplacementFile::~kb_ReplacementFile() {
  if (f_ != nullptr) std::fclose(f_);
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    Delist();
  }
}

FILE *kb_ReplacementFile::Open(const char *target) {
  if (target == nullptr || f_ != nullptr || !temporary_.empty()) return nullptr;
  try {
    target_ = target;
    temporary_ = target_ + ".XXXXXX";
  } catch (const std::bad_alloc &) {
    temporary_.clear();
    kb_Error(ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  // mkstemp creates a name no other process holds, in the target's directory so that the
  // rename stays within one file system.
  int fd = mkstemp(&temporary_[0]);
  if (fd < 0) {
    temporary_.clear();
    return nullptr;
  }
  Enlist();
  write_failed_ = false;
  if (fchmod(fd, ReplacementMode(target)) == 0) f_ = fdopen(fd, "w");
  if (f_ == nullptr) {
    close(fd);
    unlink(temporary_.c_str());
    Delist();
    temporary_.clear();
  }
  return f_;
}

bool kb_ReplacementFile::Flush() {
  if (f_ == nullptr) return false;
  if (std::fflush(f_) != 0 || std::ferror(f_) != 0) write_failed_ = true;
  return !write_failed_;
}

bool kb_ReplacementFile::Close() {
  if (f_ == nullptr) return false;
  bool written = Flush();
  if (std::fclose(f_) != 0) written = false;
  f_ = nullptr;
  write_failed_ = !written;
  return written;
}

bool kb_ReplacementFile::Rename() {
  if (temporary_.empty() || std::rename(temporary_.c_str(), target_.c_str()) != 0) return false;
  Delist();
  temporary_.clear();
  return true;
}

bool kb_ReplacementFile::Publish() { return Flush() && Rename(); }

bool kb_ReplacementFile::Commit() { return Close() && Rename(); }

void kb_ReplacementFile::Stop() const {
  if (write_failed_) kb_StopUnableToWrite(target_.c_str());
  kb_StopUnableToOpen(target_.c_str());
}

void kb_ReplacementFile::Enlist() {
  static const bool registered = std::atexit(RemovePending) == 0;
  (void)registered;
  next_ = pending_;
  previous_ = nullptr;
  if (pending_ != nullptr) pending_->previous_ = this;
  pending_ = this;
}

void kb_ReplacementFile::Delist() {
  if (previous_ != nullptr)
    previous_->next_ = next_;
  else
    pending_ = next_;
  if (next_ != nullptr) next_->previous_ = previous_;
  next_ = previous_ = nullptr;
}

void kb_ReplacementFile::RemovePending() {
  for (kb_ReplacementFile *p = pending_; p != nullptr; p = p->next_) unlink(p->temporary_.c_str());
}
