// A small disk of its own for a test: a size-limited tmpfs mounted on an empty folder, so that a
// write can really find the disk full. Mounting needs root (or CAP_SYS_ADMIN); a test skips
// when it is not permitted.
#pragma once

#include <cstdint>
#include <string>

namespace faults {

class SmallDisk {
 public:
  // Makes the folder path and mounts a tmpfs of bytes (rounded up to whole pages) on it.
  SmallDisk(std::string path, std::int64_t bytes);
  // Unmounts it, with everything on it.
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return mounted_; }
  // Why the mount failed, for the skip message.
  const std::string& Why() const { return why_; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace faults
