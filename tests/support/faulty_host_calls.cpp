/*
 * Puts a fault plan in front of the POSIX-style host calls. Each method asks Enter for a planned
 * errno; a nonzero one is returned negated and the real call is skipped, while 0 passes the call
 * on to real_. Plans hold the positive errno, so FailNth(HostCall::kFsync, 1, ENOSPC) makes the
 * first Fsync return -ENOSPC. Close still reaches the real host when it fails, and Pwrite and
 * CopyFileRange can pass on a smaller size than they were given.
 */
#include "tests/support/faulty_host_calls.h"

namespace platform {

int FaultyHostCalls::Open(int folder, const std::string& name, int flags, mode_t mode) {
  if (int error = Enter(HostCall::kOpen)) return -error;
  return real_.Open(folder, name, flags, mode);
}

int FaultyHostCalls::Close(int fd) {
  if (int error = Enter(HostCall::kClose)) {
    real_.Close(fd);  // a failing close still releases the descriptor
    // Returned in place of the real close's result, which is dropped.
    return -error;
  }
  return real_.Close(fd);
}

std::int64_t FaultyHostCalls::Pread(int fd, void* data, std::size_t size, std::int64_t offset) {
  if (int error = Enter(HostCall::kPread)) return -error;
  return real_.Pread(fd, data, size, offset);
}

std::int64_t FaultyHostCalls::Pwrite(int fd, const void* data, std::size_t size,
                                     std::int64_t offset) {
  if (int error = Enter(HostCall::kPwrite)) return -error;
  // Enter has just counted this call, so Count is this write's own number, and WriteSize trims
  // only the one named by ShortenNthWrite. The caller gets the real call's result for the smaller
  // size.
  return real_.Pwrite(fd, data, WriteSize(Count(HostCall::kPwrite), size), offset);
}

int FaultyHostCalls::Fstat(int fd, struct stat& status) {
  if (int error = Enter(HostCall::kFstat)) return -error;
  return real_.Fstat(fd, status);
}

int FaultyHostCalls::Stat(int folder, const std::string& name, struct stat& status) {
  // Stat and Lstat are separate kinds, so a test can refuse one and let the other work.
  if (int error = Enter(HostCall::kStat)) return -error;
  return real_.Stat(folder, name, status);
}

int FaultyHostCalls::Lstat(int folder, const std::string& name, struct stat& status) {
  if (int error = Enter(HostCall::kLstat)) return -error;
  return real_.Lstat(folder, name, status);
}

int FaultyHostCalls::Unlink(int folder, const std::string& name) {
  if (int error = Enter(HostCall::kUnlink)) return -error;
  return real_.Unlink(folder, name);
}

int FaultyHostCalls::RenameNoReplace(int fromFolder, const std::string& from, int toFolder,
                                     const std::string& to) {
  if (int error = Enter(HostCall::kRenameNoReplace)) return -error;
  return real_.RenameNoReplace(fromFolder, from, toFolder, to);
}

int FaultyHostCalls::Link(int fromFolder, const std::string& from, int toFolder,
                          const std::string& to) {
  if (int error = Enter(HostCall::kLink)) return -error;
  return real_.Link(fromFolder, from, toFolder, to);
}

int FaultyHostCalls::Fsync(int fd) {
  if (int error = Enter(HostCall::kFsync)) return -error;
  return real_.Fsync(fd);
}

int FaultyHostCalls::ListDirectory(int folder, std::vector<DirectoryEntry>& entries) {
  if (int error = Enter(HostCall::kListDirectory)) {
    // Empties the list so that a caller who overlooks the error finds no entries left from an
    // earlier listing.
    entries.clear();
    return -error;
  }
  return real_.ListDirectory(folder, entries);
}

int FaultyHostCalls::Fchmod(int fd, mode_t mode) {
  if (int error = Enter(HostCall::kFchmod)) return -error;
  return real_.Fchmod(fd, mode);
}

int FaultyHostCalls::Fchown(int fd, uid_t owner, gid_t group) {
  if (int error = Enter(HostCall::kFchown)) return -error;
  return real_.Fchown(fd, owner, group);
}

int FaultyHostCalls::CloneRange(int from, int to, std::int64_t offset, std::int64_t size) {
  if (int error = Enter(HostCall::kCloneRange)) return -error;
  return real_.CloneRange(from, to, offset, size);
}

std::int64_t FaultyHostCalls::CopyFileRange(int from, int to, std::int64_t offset,
                                            std::size_t size) {
  if (int error = Enter(HostCall::kCopyFileRange)) return -error;
  // A copyLimit of 0 means no limit. With a limit of 4096, a request for 10000 bytes asks for 4096
  // and one for 100 stays 100. Unlike a shortened Pwrite, this does not add to Failures().
  return real_.CopyFileRange(from, to, offset,
                             copyLimit != 0 && size > copyLimit ? copyLimit : size);
}

}  // namespace platform
