// A small tmpfs mounted on a directory for the object's lifetime: writes there fail with ENOSPC
// once the given number of bytes (whole pages) is in use, as on a full disk. Mounting needs
// CAP_SYS_ADMIN; where it is refused, mounted() is false and failure() says why.
#ifndef MSV_TESTS_SUPPORT_SMALL_TMPFS_H
#define MSV_TESTS_SUPPORT_SMALL_TMPFS_H

#include <cstddef>
#include <string>

class SmallTmpfs {
 public:
  SmallTmpfs(const std::string &dir, size_t bytes);
  ~SmallTmpfs();
  SmallTmpfs(const SmallTmpfs &) = delete;
  SmallTmpfs &operator=(const SmallTmpfs &) = delete;
  bool mounted() const { return mounted_; }
  const std::string &failure() const { return failure_; }

 private:
  std::string dir_, failure_;
  bool mounted_ = false;
};

#endif
