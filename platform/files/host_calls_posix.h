// The thin host calls under the DOS file layer. Every call the file layer makes to the host goes
// through this seam, so that a test can count them and make any one of them fail.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The kinds of host call, for counting and for choosing which call to fail.
enum class HostCall {
  kOpen,
  kClose,
  kPread,
  kPwrite,
  kFstat,
  kStat,
  kLstat,
  kUnlink,
  kRenameNoReplace,
  kLink,
  kFsync,
  kListDirectory,
  kFchmod,
  kFchown,
  kCloneRange,
  kCopyFileRange,
};
inline constexpr int kHostCallKinds = static_cast<int>(HostCall::kCopyFileRange) + 1;

// A short name of the kind ("open", "pwrite", ...), for test messages.
const char* HostCallName(HostCall kind);

// A name a directory listing gave, with the type the listing gave with it (d_type: DT_REG,
// DT_DIR, DT_LNK, ...; DT_UNKNOWN where the file system does not say).
struct DirectoryEntry {
  std::string name;
  unsigned char type = DT_UNKNOWN;
  bool operator==(const DirectoryEntry&) const = default;
};

// Each call returns its result (0, a descriptor, a byte count) or -errno; none sets errno.
// Names are taken relative to a folder held open (a descriptor of a directory, or kCurrentFolder
// for the process's current directory), as the *at calls of POSIX take them: nothing is walked
// from a path string again once its folder is held.
inline constexpr int kCurrentFolder = -100;  // AT_FDCWD

class HostCalls {
 public:
  virtual ~HostCalls() = default;
  // openat(2): a new descriptor, or -errno.
  virtual int Open(int folder, const std::string& name, int flags, mode_t mode) = 0;
  // close(2): 0 or -errno; the descriptor is released either way.
  virtual int Close(int fd) = 0;
  // pread(2): the count of bytes read (0 at the end of the file), or -errno.
  virtual std::int64_t Pread(int fd, void* data, std::size_t size, std::int64_t offset) = 0;
  // pwrite(2): the count of bytes written, or -errno.
  virtual std::int64_t Pwrite(int fd, const void* data, std::size_t size, std::int64_t offset) = 0;
  // fstat(2): 0 or -errno.
  virtual int Fstat(int fd, struct stat& status) = 0;
  // fstatat(2), following symbolic links: 0 or -errno.
  virtual int Stat(int folder, const std::string& name, struct stat& status) = 0;
  // fstatat(2) with AT_SYMLINK_NOFOLLOW: of a symbolic link itself: 0 or -errno.
  virtual int Lstat(int folder, const std::string& name, struct stat& status) = 0;
  // unlinkat(2) of a name that is no directory: 0 or -errno.
  virtual int Unlink(int folder, const std::string& name) = 0;
  // renameat2(2) with RENAME_NOREPLACE: -EEXIST when to exists; -EINVAL, -ENOSYS or -EOPNOTSUPP
  // when the file system cannot rename without replacing.
  virtual int RenameNoReplace(int fromFolder, const std::string& from, int toFolder,
                              const std::string& to) = 0;
  // linkat(2), never following a link: 0 or -errno (-EEXIST when to exists).
  virtual int Link(int fromFolder, const std::string& from, int toFolder,
                   const std::string& to) = 0;
  // fsync(2): 0 or -errno.
  virtual int Fsync(int fd) = 0;
  // The entries of the directory open as folder, without "." and "..", in the order the host
  // gives them; folder stays open and is not moved: 0 or -errno.
  virtual int ListDirectory(int folder, std::vector<DirectoryEntry>& entries) = 0;
  // fchmod(2): 0 or -errno.
  virtual int Fchmod(int fd, mode_t mode) = 0;
  // fchown(2): 0 or -errno (-EPERM when the process may not give the file away).
  virtual int Fchown(int fd, uid_t owner, gid_t group) = 0;
  // ioctl(2) FICLONERANGE: the size bytes of from at offset become those of to at the same
  // offset, sharing the file system's blocks: 0 or -errno (-EOPNOTSUPP, -ENOTTY or -EXDEV where
  // the file system cannot share, -EINVAL for a range it cannot share).
  virtual int CloneRange(int from, int to, std::int64_t offset, std::int64_t size) = 0;
  // copy_file_range(2) of up to size bytes from offset of from to the same offset of to: the
  // count copied (fewer than size at the end of from or where the kernel stops short, 0 at the
  // end), or -errno (-EXDEV, -EINVAL, -EOPNOTSUPP or -ENOSYS where it cannot).
  virtual std::int64_t CopyFileRange(int from, int to, std::int64_t offset, std::size_t size) = 0;
};

// The real calls. Calls that the host may interrupt are restarted, except close(2), which
// releases the descriptor even when interrupted.
class PosixHostCalls : public HostCalls {
 public:
  int Open(int folder, const std::string& name, int flags, mode_t mode) override;
  int Close(int fd) override;
  std::int64_t Pread(int fd, void* data, std::size_t size, std::int64_t offset) override;
  std::int64_t Pwrite(int fd, const void* data, std::size_t size, std::int64_t offset) override;
  int Fstat(int fd, struct stat& status) override;
  int Stat(int folder, const std::string& name, struct stat& status) override;
  int Lstat(int folder, const std::string& name, struct stat& status) override;
  int Unlink(int folder, const std::string& name) override;
  int RenameNoReplace(int fromFolder, const std::string& from, int toFolder,
                      const std::string& to) override;
  int Link(int fromFolder, const std::string& from, int toFolder, const std::string& to) override;
  int Fsync(int fd) override;
  int ListDirectory(int folder, std::vector<DirectoryEntry>& entries) override;
  int Fchmod(int fd, mode_t mode) override;
  int Fchown(int fd, uid_t owner, gid_t group) override;
  int CloneRange(int from, int to, std::int64_t offset, std::int64_t size) override;
  std::int64_t CopyFileRange(int from, int to, std::int64_t offset, std::size_t size) override;
};

}  // namespace platform
