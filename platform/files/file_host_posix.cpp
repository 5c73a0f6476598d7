#include "platform/files/file_host_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/files/host_errors_posix.h"

namespace platform {

namespace {

// Opens never wait on a FIFO or a device and never make one the controlling terminal.
constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Opens a folder as a descriptor the *at calls act on, fsync may flush and a listing may read.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC;

int Descriptor(HostFolder folder) { return static_cast<int>(folder); }
int Descriptor(FileHandle file) { return static_cast<int>(file); }

// The meaning of a host call's answer: kNone for 0 or a count, else the errno's meaning.
program::FileError Answer(std::int64_t result) {
  return result >= 0 ? program::FileError::kNone : HostFileError(static_cast<int>(result));
}

// A file system's "cannot sync this" (EINVAL, or EOPNOTSUPP from some) is success.
int SyncResult(int result) { return result == -EINVAL || result == -EOPNOTSUPP ? 0 : result; }
static_assert(ENOTSUP == EOPNOTSUPP, "ENOTSUP needs a test of its own");

// The smallest block a file system that shares blocks uses; a clone must start on one.
constexpr std::int64_t kCloneAlignment = 4096;

// The answers of a clone that say the file system (or the kernel) cannot share blocks between
// these files at all: not a failure, the kernel's copy or the writes take over.
bool CannotClone(int result) {
  return result == -EOPNOTSUPP || result == -ENOTTY || result == -EXDEV || result == -ENOSYS ||
         result == -EBADF;
}

// The answers of a copy_file_range that say it cannot be made here (not that it failed).
bool CannotCopy(std::int64_t result) {
  return result == -EOPNOTSUPP || result == -EXDEV || result == -EINVAL || result == -ENOSYS ||
         result == -EBADF;
}

HostEntry EntryOf(const struct stat& status) {
  HostEntry entry;
  entry.kind = S_ISREG(status.st_mode)   ? HostEntry::Kind::kFile
               : S_ISDIR(status.st_mode) ? HostEntry::Kind::kFolder
               : S_ISLNK(status.st_mode) ? HostEntry::Kind::kLink
                                         : HostEntry::Kind::kOther;
  // The read-only attribute as DOS had it: the owner may not write, for every user, root too.
  entry.readOnly = (status.st_mode & S_IWUSR) == 0;
  entry.identity = FileIdentity{.device = status.st_dev,
                                .fileNumber = status.st_ino,
                                .length = status.st_size,
                                .changedSeconds = status.st_ctim.tv_sec,
                                .changedNanoseconds = status.st_ctim.tv_nsec,
                                .mode = status.st_mode,
                                .owner = status.st_uid,
                                .group = status.st_gid};
  return entry;
}

ListedKind KindOfType(unsigned char type) {
  switch (type) {
    case DT_REG:
      return ListedKind::kFile;
    case DT_DIR:
      return ListedKind::kFolder;
    case DT_LNK:
      return ListedKind::kLink;
    case DT_UNKNOWN:
      return ListedKind::kUnknown;
    default:  // a FIFO, a device, a socket
      return ListedKind::kOther;
  }
}

std::string WithoutTrailingSlashes(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

PosixFileHost::PosixFileHost(HostCalls& host, std::vector<HostDrive> drives)
    : host_(host), drives_(std::move(drives)) {
  for (HostDrive& drive : drives_) drive.folder = WithoutTrailingSlashes(std::move(drive.folder));
}

DriveTable PosixFileHost::Drives() const {
  DriveTable table;
  for (const HostDrive& drive : drives_) table.push_back({drive.letter, ""});
  return table;
}

program::FileError PosixFileHost::OpenDrive(char letter, HostFolder& folder) {
  for (const HostDrive& drive : drives_) {
    if (drive.letter != letter) continue;
    const int fd = host_.Open(kCurrentFolder, drive.folder, kFolderFlags, 0);
    if (fd < 0) {
      driveErrno_ = -fd;
      return Answer(fd);
    }
    folder = static_cast<HostFolder>(fd);
    return program::FileError::kNone;
  }
  return program::FileError::kPathNotFound;
}

program::FileError PosixFileHost::OpenFolder(HostFolder folder, const std::string& name,
                                             HostFolder& opened) {
  const int fd = host_.Open(Descriptor(folder), name, kFolderFlags, 0);
  if (fd < 0) return Answer(fd);
  opened = static_cast<HostFolder>(fd);
  return program::FileError::kNone;
}

void PosixFileHost::CloseFolder(HostFolder folder) { host_.Close(Descriptor(folder)); }

program::FileError PosixFileHost::List(HostFolder folder, std::vector<ListedName>& names) {
  names.clear();
  std::vector<DirectoryEntry> listed;
  if (const int result = host_.ListDirectory(Descriptor(folder), listed); result < 0) {
    return Answer(result);
  }
  names.reserve(listed.size());
  for (DirectoryEntry& entry : listed) {
    names.push_back({std::move(entry.name), {}, KindOfType(entry.type)});
  }
  return program::FileError::kNone;
}

program::FileError PosixFileHost::LookAt(HostFolder folder, const std::string& name, bool follow,
                                         HostEntry& entry) {
  struct stat status {};
  const int result = follow ? host_.Stat(Descriptor(folder), name, status)
                            : host_.Lstat(Descriptor(folder), name, status);
  if (result < 0) return Answer(result);
  entry = EntryOf(status);
  return program::FileError::kNone;
}

program::FileError PosixFileHost::FolderSize(HostFolder folder, std::int64_t& bytes) {
  struct stat status {};
  if (const int result = host_.Fstat(Descriptor(folder), status); result < 0) {
    return Answer(result);
  }
  bytes = status.st_size;
  return program::FileError::kNone;
}

program::FileError PosixFileHost::OpenFile(HostFolder folder, const std::string& name,
                                           Access access, FileHandle& file) {
  int flags = access == Access::kReadWrite   ? O_RDWR
              : access == Access::kWriteOnly ? O_WRONLY
                                             : O_RDONLY;
  // O_NOFOLLOW: a name made a link since it was looked at is refused rather than written through.
  if (access != Access::kReadOnly) flags |= O_NOFOLLOW;
  const int fd = host_.Open(Descriptor(folder), name, flags | kOpenFlags, 0);
  // ELOOP from O_NOFOLLOW: the name is a link, which a writing access may not go through.
  if (fd == -ELOOP && access != Access::kReadOnly) return program::FileError::kAccessDenied;
  if (fd < 0) return Answer(fd);
  file = static_cast<FileHandle>(fd);
  return program::FileError::kNone;
}

program::FileError PosixFileHost::CreateExclusive(HostFolder folder, const std::string& name,
                                                  FileHandle* file) {
  // O_EXCL never follows a link, and refuses a name that is taken.
  const int fd =
      host_.Open(Descriptor(folder), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | kOpenFlags,
                 file ? S_IRUSR | S_IWUSR : 0666);
  if (fd < 0) return Answer(fd);
  if (!file) return Answer(host_.Close(fd));
  *file = static_cast<FileHandle>(fd);
  return program::FileError::kNone;
}

program::FileError PosixFileHost::Delete(HostFolder folder, const std::string& name) {
  return Answer(host_.Unlink(Descriptor(folder), name));
}

program::FileError PosixFileHost::DeleteHeld(FileHandle, HostFolder folder,
                                             const std::string& name) {
  return Delete(folder, name);
}

program::FileError PosixFileHost::Rename(HostFolder from, const std::string& fromName,
                                         HostFolder to, const std::string& toName) {
  const int fromFolder = Descriptor(from);
  const int toFolder = Descriptor(to);
  const int result = host_.RenameNoReplace(fromFolder, fromName, toFolder, toName);
  if (result != -EINVAL && result != -ENOSYS && result != -EOPNOTSUPP) return Answer(result);

  // A file system without a rename that refuses to replace: a hard link refuses just as
  // atomically, and the old name goes after it.
  if (const int linked = host_.Link(fromFolder, fromName, toFolder, toName); linked < 0) {
    return Answer(linked);
  }
  if (const int unlinked = host_.Unlink(fromFolder, fromName); unlinked < 0) {
    host_.Unlink(toFolder, toName);  // back to the one name it had
    return Answer(unlinked);
  }
  return program::FileError::kNone;
}

program::FileError PosixFileHost::RenameHeld(FileHandle, HostFolder from,
                                             const std::string& fromName, HostFolder to,
                                             const std::string& toName) {
  return Rename(from, fromName, to, toName);
}

program::FileError PosixFileHost::FlushFolder(HostFolder folder) {
  return Answer(SyncResult(host_.Fsync(Descriptor(folder))));
}

program::FileError PosixFileHost::Close(FileHandle file) {
  return Answer(host_.Close(Descriptor(file)));
}

program::FileError PosixFileHost::Read(FileHandle file, std::int64_t offset, char* data,
                                       std::size_t size, std::size_t& count) {
  const std::int64_t result = host_.Pread(Descriptor(file), data, size, offset);
  count = result < 0 ? 0 : static_cast<std::size_t>(result);
  return Answer(result);
}

program::FileError PosixFileHost::Write(FileHandle file, std::int64_t offset, const char* data,
                                        std::size_t size, std::size_t& count) {
  const std::int64_t result = host_.Pwrite(Descriptor(file), data, size, offset);
  count = result < 0 ? 0 : static_cast<std::size_t>(result);
  return Answer(result);
}

program::FileError PosixFileHost::Identify(FileHandle file, HostEntry& entry) {
  struct stat status {};
  if (const int result = host_.Fstat(Descriptor(file), status); result < 0) return Answer(result);
  entry = EntryOf(status);
  return program::FileError::kNone;
}

program::FileError PosixFileHost::TakeOwnerAndMode(FileHandle file, const FileIdentity& from) {
  const int fd = Descriptor(file);
  mode_t mode = from.mode & 07777;
  // EPERM: not the owner's to give away; EINVAL: an owner this user namespace cannot name.
  if (const int owned = host_.Fchown(fd, from.owner, from.group);
      owned == -EPERM || owned == -EINVAL) {
    mode &= 0777;  // set-ID bits would now name this process's owner
  } else if (owned < 0) {
    return Answer(owned);
  }
  // After the owner: a change of owner clears the set-ID bits.
  return Answer(host_.Fchmod(fd, mode));
}

program::FileError PosixFileHost::Flush(FileHandle file) {
  return Answer(SyncResult(host_.Fsync(Descriptor(file))));
}

program::FileError PosixFileHost::ShareRange(FileHandle from, FileHandle to, std::int64_t offset,
                                             std::int64_t size, std::int64_t& count) {
  count = 0;
  if (size <= 0) return program::FileError::kNone;
  const int in = Descriptor(from);
  const int out = Descriptor(to);
  if (offset % kCloneAlignment == 0) {
    const int cloned = host_.CloneRange(in, out, offset, size);
    if (cloned == 0) {
      count = size;
      return program::FileError::kNone;
    }
    // Where the file system cannot share (or not this range: EINVAL), the kernel copies, which
    // costs what writes do (engine_bench on ext4, 1 to 256 MiB) and spares the engine from
    // reading again what the signature scan read.
    if (!CannotClone(cloned) && cloned != -EINVAL) return Answer(cloned);
  }
  // One call moves at most this much (the kernel's own limit is just under 2 GiB).
  constexpr std::int64_t kLargestCopy = std::int64_t{1} << 30;
  const std::int64_t copied =
      host_.CopyFileRange(in, out, offset, static_cast<std::size_t>(std::min(size, kLargestCopy)));
  if (copied < 0) return CannotCopy(copied) ? program::FileError::kNone : Answer(copied);
  count = copied;
  return program::FileError::kNone;
}

}  // namespace platform
