// Regular input files, and output files written under a temporary name and renamed over
// their target.
#include "ascii/files.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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

// The file that opening path for writing would reach: the symbolic links of its last
// component followed, as many as the system follows (a relative link from the link's own
// directory). A dangling link names the file a write would create. False for a loop.
bool FollowLinks(std::string path, std::string *resolved) {
  constexpr int kMaxLinks = 40;  // the kernel's limit
  char link[PATH_MAX];
  for (int hops = 0; hops <= kMaxLinks; hops++) {
    struct stat st;
    ssize_t n = 0;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || (n = readlink(path.c_str(), link, sizeof link)) < 0) {
      *resolved = path;
      return true;
    }
    if (n == 0 || n == static_cast<ssize_t>(sizeof link)) return false;
    size_t slash = path.rfind('/');
    if (link[0] == '/' || slash == std::string::npos)
      path.assign(link, static_cast<size_t>(n));
    else
      path.replace(slash + 1, std::string::npos, link, static_cast<size_t>(n));
  }
  return false;
}

// The directory that holds file: "." for a name without a directory, "/" for one at the root.
std::string DirectoryOf(const std::string &file) {
  const size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

// Whether the process may rename a file of its own over file, an existing file owned by
// file_owner, in the directory described by dir. In a sticky directory only the owner of the
// file or of the directory may, or a process with the privilege to override that (root).
bool MayRenameOver(const struct stat &dir, uid_t file_owner) {
  const uid_t self = geteuid();
  return !(dir.st_mode & S_ISVTX) || file_owner == self || dir.st_uid == self || self == 0;
}

// The one test of whether target can be replaced: the file that its links lead to (*resolved),
// when it exists, is a regular file the process may write, and its directory takes a new file
// and a rename over the old one; then *mode is the permissions the replacement takes (the
// file's own, else those of a new file). A plain write could rewrite a file that this refuses
// (one in a directory the process may not write); the replacement cannot.
bool ReplaceableTarget(const std::string &target, std::string *resolved, mode_t *mode) {
  if (!FollowLinks(target, resolved)) return false;
  struct stat file, dir;
  const bool exists = stat(resolved->c_str(), &file) == 0;
  if (!exists && errno != ENOENT) return false;  // a directory on the way that cannot be searched
  // A file the process may not write is refused, as a plain open for writing refuses it (a
  // process with the privilege to override permissions may write any).
  if (exists && (!S_ISREG(file.st_mode) || faccessat(AT_FDCWD, resolved->c_str(), W_OK, AT_EACCESS) != 0))
    return false;
  const std::string directory = DirectoryOf(*resolved);
  if (stat(directory.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode) ||
      faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return false;
  if (exists && !MayRenameOver(dir, file.st_uid)) return false;
  // A file that exists keeps its permissions, as it would when truncated and rewritten.
  *mode = exists ? file.st_mode & 07777 : NewFileMode();
  return true;
}

// The mkstemp template beside file: its directory, its name cut to kTemporaryStemLength bytes
// (not inside a UTF-8 character), then ".XXXXXX". A name of any length leaves room for the six
// characters mkstemp fills in.
std::string TemporaryTemplate(const std::string &file) {
  const size_t slash = file.rfind('/');
  const size_t stem = slash == std::string::npos ? 0 : slash + 1;
  size_t length = file.size() - stem;
  if (length > static_cast<size_t>(kTemporaryStemLength)) {
    length = kTemporaryStemLength;
    while (length > 0 && (static_cast<unsigned char>(file[stem + length]) & 0xC0) == 0x80) length--;
  }
  return file.substr(0, stem + length) + ".XXXXXX";
}

// The temporaries not yet renamed or removed, where a signal handler can reach them: fixed
// entries of plain characters. Every change, and the handler's walk, holds the lock. The
// changes block the three signals in their own thread, so the handler cannot interrupt a change
// there; a handler run in another thread (the BLAS library's) waits for the change to end.
struct PendingTemporary {
  bool used;
  char name[PATH_MAX];
};
PendingTemporary pending[kPendingTemporaries];
std::atomic<bool> pending_locked(false);
const int kStopSignals[] = {SIGHUP, SIGINT, SIGTERM};

void LockPending() {
  while (pending_locked.exchange(true, std::memory_order_acquire)) {
  }
}

class PendingChange {
 public:
  PendingChange() {
    sigset_t stops;
    sigemptyset(&stops);
    for (int sig : kStopSignals) sigaddset(&stops, sig);
    pthread_sigmask(SIG_BLOCK, &stops, &saved_);
    LockPending();
  }
  ~PendingChange() {
    pending_locked.store(false, std::memory_order_release);
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  PendingChange(const PendingChange &) = delete;
  PendingChange &operator=(const PendingChange &) = delete;

 private:
  sigset_t saved_;
};

void RemoveAllPending() {
  for (PendingTemporary &t : pending)
    if (t.used) {
      unlink(t.name);
      t.used = false;
    }
}

void RemovePendingAtExit() {
  PendingChange change;
  RemoveAllPending();
}

// Removes the temporaries and ends the process with the signal's own status. The lock is kept:
// no temporary is created after the removal.
void RemovePendingOnSignal(int sig) {
  LockPending();
  RemoveAllPending();
  signal(sig, SIG_DFL);
  raise(sig);  // delivered when the handler returns, the signal being blocked until then
}

// Once, before the first temporary: the removal at exit and on the signals whose action is
// still the default one.
void InstallRemoval() {
  std::atexit(RemovePendingAtExit);
  struct sigaction action = {};
  action.sa_handler = RemovePendingOnSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : kStopSignals) sigaddset(&action.sa_mask, sig);
  for (int sig : kStopSignals) {
    struct sigaction current;
    if (sigaction(sig, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL)
      sigaction(sig, &action, nullptr);
  }
}

// Creates a temporary from the template into a free entry; its descriptor, or -1 (with *slot
// unchanged) when none is free or mkstemp fails.
int CreatePending(const std::string &name_template, int *slot) {
  if (name_template.size() >= static_cast<size_t>(PATH_MAX)) return -1;
  PendingChange change;
  for (int i = 0; i < kPendingTemporaries; i++) {
    if (pending[i].used) continue;
    name_template.copy(pending[i].name, name_template.size());
    pending[i].name[name_template.size()] = '\0';
    // mkstemp makes a name no other process holds, in the target's directory so that the rename
    // stays within one file system.
    int fd = mkstemp(pending[i].name);
    if (fd >= 0) {
      pending[i].used = true;
      *slot = i;
    }
    return fd;
  }
  return -1;
}

// Removes the temporary of the entry, or renames it to file (true when that succeeded). The
// entry is free afterwards unless the rename failed.
void RemovePending(int slot) {
  PendingChange change;
  unlink(pending[slot].name);
  pending[slot].used = false;
}

bool RenamePending(int slot, const std::string &file) {
  PendingChange change;
  if (std::rename(pending[slot].name, file.c_str()) != 0) return false;
  pending[slot].used = false;
  return true;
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

bool kb_CanReplaceFile(const char *filename) {
  if (filename == nullptr) return false;
  try {
    std::string resolved;
    mode_t mode;
    return ReplaceableTarget(filename, &resolved, &mode);
  } catch (const std::bad_alloc &) {
    kb_Error(ERR_OUT_OF_MEMORY);
    return false;
  }
}

void kb_StopUnableToOpen(const char *filename) {
  msv_messages::Stop(msv_messages::Format("Unable to open %s\n", filename != nullptr ? filename : "").c_str(), stdout);
}

void kb_StopUnableToWrite(const char *filename) {
  msv_messages::Stop(msv_messages::Format("Unable to write %s\n", filename != nullptr ? filename : "").c_str(), stderr);
}

kb_ReplacementFile::~kb_ReplacementFile() {
  if (f_ != nullptr) std::fclose(f_);
  if (slot_ >= 0) RemovePending(slot_);
}

FILE *kb_ReplacementFile::Open(const char *target) {
  if (target == nullptr || f_ != nullptr || slot_ >= 0) return nullptr;
  static const bool installed = (InstallRemoval(), true);
  (void)installed;
  std::string name_template;
  mode_t mode = 0;
  try {
    target_ = target;
    if (!ReplaceableTarget(target_, &resolved_, &mode)) return nullptr;
    name_template = TemporaryTemplate(resolved_);
  } catch (const std::bad_alloc &) {
    kb_Error(ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  int fd = CreatePending(name_template, &slot_);
  if (fd < 0) return nullptr;
  write_failed_ = false;
  if (fchmod(fd, mode) == 0) f_ = fdopen(fd, "w");
  if (f_ == nullptr) {
    close(fd);
    RemovePending(slot_);
    slot_ = -1;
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
  if (slot_ < 0 || !RenamePending(slot_, resolved_)) return false;
  slot_ = -1;
  return true;
}

bool kb_ReplacementFile::Publish() { return Flush() && Rename(); }

bool kb_ReplacementFile::Commit() { return Close() && Rename(); }

void kb_ReplacementFile::Stop() const {
  if (write_failed_) kb_StopUnableToWrite(target_.c_str());
  kb_StopUnableToOpen(target_.c_str());
}
