/*
 * Makes Linux file calls and folds success and failure into one return value: the call's own
 * result, or errno negated. Many of them pass through Restarted, which repeats a call cut short by
 * a signal; lookups, unlinks, renames, links and close are made once. The class holds no state
 * between calls, so a descriptor from Open is the caller's to close. Only the directory listing
 * strings several calls together, on a descriptor it opens and closes itself.
 */
#include "platform/files/host_calls_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// Repeats a call that a signal interrupted; the result as -errno.
template <typename Call>
auto Restarted(Call call) -> decltype(call()) {
  for (;;) {
    auto result = call();
    // Zero is a success too, so the end of a file is not retried. A short count goes back as it
    // is: a caller that needs the full size must loop.
    if (result >= 0) return result;
    if (errno != EINTR) return -errno;
  }
}

}  // namespace

const char* HostCallName(HostCall kind) {
  switch (kind) {
    case HostCall::kOpen:
      return "open";
    case HostCall::kClose:
      return "close";
    case HostCall::kPread:
      return "pread";
    case HostCall::kPwrite:
      return "pwrite";
    case HostCall::kFstat:
      return "fstat";
    case HostCall::kStat:
      return "stat";
    case HostCall::kLstat:
      return "lstat";
    case HostCall::kUnlink:
      return "unlink";
    case HostCall::kRenameNoReplace:
      return "renameat2";
    case HostCall::kLink:
      return "link";
    case HostCall::kFsync:
      return "fsync";
    case HostCall::kListDirectory:
      return "readdir";
    case HostCall::kFchmod:
      return "fchmod";
    case HostCall::kFchown:
      return "fchown";
    case HostCall::kCloneRange:
      return "ficlonerange";
    case HostCall::kCopyFileRange:
      return "copy_file_range";
  }
  // Reached only by a value that is no enumerator, such as kHostCallKinds (16) cast to HostCall.
  // With no default label above, the compiler can warn when a new kind lacks its case.
  return "?";
}

// The flags go on unchanged, so a caller that wants O_CLOEXEC must pass it; mode counts only when
// the flags create a file.
int PosixHostCalls::Open(int folder, const std::string& name, int flags, mode_t mode) {
  return Restarted([&] { return ::openat(folder, name.c_str(), flags, mode); });
}

int PosixHostCalls::Close(int fd) {
  // On Linux the descriptor is gone even when close reports EINTR; a retry could close another.
  if (::close(fd) == 0) return 0;
  return errno == EINTR ? 0 : -errno;
}

std::int64_t PosixHostCalls::Pread(int fd, void* data, std::size_t size, std::int64_t offset) {
  return Restarted([&] { return ::pread(fd, data, size, static_cast<off_t>(offset)); });
}

std::int64_t PosixHostCalls::Pwrite(int fd, const void* data, std::size_t size,
                                    std::int64_t offset) {
  return Restarted([&] { return ::pwrite(fd, data, size, static_cast<off_t>(offset)); });
}

int PosixHostCalls::Fstat(int fd, struct stat& status) {
  return ::fstat(fd, &status) == 0 ? 0 : -errno;
}

int PosixHostCalls::Stat(int folder, const std::string& name, struct stat& status) {
  return ::fstatat(folder, name.c_str(), &status, 0) == 0 ? 0 : -errno;
}

int PosixHostCalls::Lstat(int folder, const std::string& name, struct stat& status) {
  return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

int PosixHostCalls::Unlink(int folder, const std::string& name) {
  return ::unlinkat(folder, name.c_str(), 0) == 0 ? 0 : -errno;
}

int PosixHostCalls::RenameNoReplace(int fromFolder, const std::string& from, int toFolder,
                                    const std::string& to) {
  // The kernel checks for to and renames in one step, so no other process can create to in
  // between.
  return ::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0
             ? 0
             : -errno;
}

int PosixHostCalls::Link(int fromFolder, const std::string& from, int toFolder,
                         const std::string& to) {
  return ::linkat(fromFolder, from.c_str(), toFolder, to.c_str(), 0) == 0 ? 0 : -errno;
}

int PosixHostCalls::Fsync(int fd) {
  return Restarted([&] { return ::fsync(fd); });
}

int PosixHostCalls::ListDirectory(int folder, std::vector<DirectoryEntry>& entries) {
  entries.clear();
  // A listing of its own: the held descriptor keeps its place and stays open.
  const int listed =
      Restarted([&] { return ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (listed < 0) return listed;
  // On success the stream owns listed and closedir releases it; on failure listed is still ours to
  // close.
  DIR* directory = ::fdopendir(listed);
  if (directory == nullptr) {
    // Taken before close, which may overwrite errno.
    const int error = -errno;
    ::close(listed);
    return error;
  }
  int result = 0;
  for (;;) {
    // readdir returns null both at the end and on an error, and leaves errno alone at the end: a
    // value left from an earlier call would pass for a failure.
    errno = 0;
    const dirent* entry = ::readdir(directory);
    if (entry == nullptr) {
      result = -errno;  // 0 at the end of the directory
      break;
    }
    const char* name = entry->d_name;
    // Names such as ".a" and "..." are kept.
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    entries.push_back({name, entry->d_type});
  }
  ::closedir(directory);
  // An error midway drops the names already read, so part of a directory is not taken for the
  // whole.
  if (result != 0) entries.clear();
  return result;
}

int PosixHostCalls::Fchmod(int fd, mode_t mode) {
  return Restarted([&] { return ::fchmod(fd, mode); });
}

int PosixHostCalls::Fchown(int fd, uid_t owner, gid_t group) {
  return Restarted([&] { return ::fchown(fd, owner, group); });
}

int PosixHostCalls::CloneRange(int from, int to, std::int64_t offset, std::int64_t size) {
  file_clone_range range{};
  range.src_fd = from;
  range.src_offset = static_cast<__u64>(offset);
  range.src_length = static_cast<__u64>(size);
  range.dest_offset = static_cast<__u64>(offset);
  // The ioctl is made on the destination, with the source inside range. A size of 0 means up to
  // the end of the source.
  return Restarted([&] { return ::ioctl(to, FICLONERANGE, &range); });
}

std::int64_t PosixHostCalls::CopyFileRange(int from, int to, std::int64_t offset,
                                           std::size_t size) {
  return Restarted([&] {
    // Set afresh on each try. Passing positions also leaves the file offsets of both descriptors
    // where they were.
    loff_t in = offset;
    loff_t out = offset;
    return ::copy_file_range(from, &in, to, &out, size, 0);
  });
}

}  // namespace platform
