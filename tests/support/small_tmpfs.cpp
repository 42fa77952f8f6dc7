/*
 * Mounts a size-limited tmpfs and, only if that succeeded, detaches it lazily at destruction, so
 * files still open there do not block the unmount.
 */
#include "small_tmpfs.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

SmallTmpfs::SmallTmpfs(const std::string &dir, size_t bytes) : dir_(dir) {
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  mounted_ = mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  if (!mounted_) failure_ = std::strerror(errno);
}

SmallTmpfs::~SmallTmpfs() {
  if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
}
