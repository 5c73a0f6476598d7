#include "tests/support/small_disk.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace faults {

SmallDisk::SmallDisk(std::string path, std::int64_t bytes) : path_(std::move(path)) {
  if (mkdir(path_.c_str(), 0700) != 0 && errno != EEXIST) {
    why_ = "cannot make " + path_ + ": " + std::strerror(errno);
    return;
  }
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  if (mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    why_ = "mounting a small tmpfs is not permitted here (" + std::string(std::strerror(errno)) +
           "); it needs root";
    return;
  }
  mounted_ = true;
}

SmallDisk::~SmallDisk() {
  // Lazily, so that a process still in the folder cannot keep it mounted.
  if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  rmdir(path_.c_str());
}

}  // namespace faults
