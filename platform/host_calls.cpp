/*
 * Wraps the POSIX file calls so that a failure comes back as a negative errno value in the result,
 * and provides a second implementation that can be told to fail. PosixHostCalls makes the system
 * calls, repeating several of them when a signal interrupts. FaultyHostCalls passes each operation
 * through Enter, which counts and logs it and looks for a planned fault, and then forwards it to
 * real_ if none applies. Faults are planned beforehand and matched against running counts that
 * start at 1.
 */
#include "platform/host_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// Repeats a call that a signal interrupted; the result as -errno.
template <typename Call>
auto Restarted(Call call) -> decltype(call()) {
  for (;;) {
    auto result = call();
    if (result >= 0) return result;
    // errno means something only after a failed call, so it is read here, past the success return,
    // and before anything else can change it.
    if (errno != EINTR) return -errno;
  }
}

}  // namespace

const char* HostCallName(HostCall kind) {
  // kRenameNoReplace and kListDirectory are named after a system or library call they use. A value
  // outside the enumerators falls through to "?".
  switch (kind) {
    case HostCall::kOpen: return "open";
    case HostCall::kClose: return "close";
    case HostCall::kPread: return "pread";
    case HostCall::kPwrite: return "pwrite";
    case HostCall::kFstat: return "fstat";
    case HostCall::kStat: return "stat";
    case HostCall::kFtruncate: return "ftruncate";
    case HostCall::kUnlink: return "unlink";
    case HostCall::kRenameNoReplace: return "renameat2";
    case HostCall::kLink: return "link";
    case HostCall::kFsync: return "fsync";
    case HostCall::kListDirectory: return "readdir";
  }
  return "?";
}

int PosixHostCalls::Open(const std::string& path, int flags, mode_t mode) {
  return Restarted([&] { return ::open(path.c_str(), flags, mode); });
}

int PosixHostCalls::Close(int fd) {
  // On Linux the descriptor is gone even when close reports EINTR; a retry could close another.
  if (::close(fd) == 0) return 0;
  // EINTR counts as success because the descriptor is already released; other errors are still
  // reported.
  return errno == EINTR ? 0 : -errno;
}

std::int64_t PosixHostCalls::Pread(int fd, void* data, std::size_t size, std::int64_t offset) {
  // The count may be smaller than size, and 0 means end of file. Callers that need all the bytes
  // must loop.
  return Restarted([&] { return ::pread(fd, data, size, static_cast<off_t>(offset)); });
}

std::int64_t PosixHostCalls::Pwrite(int fd, const void* data, std::size_t size,
                                    std::int64_t offset) {
  // A signal that arrives after some bytes were written gives a short count rather than EINTR, so
  // a repeat happens only when nothing was written.
  return Restarted([&] { return ::pwrite(fd, data, size, static_cast<off_t>(offset)); });
}

int PosixHostCalls::Fstat(int fd, struct stat& status) {
  return ::fstat(fd, &status) == 0 ? 0 : -errno;
}

int PosixHostCalls::Stat(const std::string& path, struct stat& status) {
  return ::stat(path.c_str(), &status) == 0 ? 0 : -errno;
}

int PosixHostCalls::Ftruncate(int fd, std::int64_t length) {
  return Restarted([&] { return ::ftruncate(fd, static_cast<off_t>(length)); });
}

int PosixHostCalls::Unlink(const std::string& path) {
  return ::unlink(path.c_str()) == 0 ? 0 : -errno;
}

int PosixHostCalls::RenameNoReplace(const std::string& from, const std::string& to) {
  // RENAME_NOREPLACE makes the check and the rename one step: an existing target gives -EEXIST and
  // stays untouched. AT_FDCWD resolves relative paths against the current directory, as plain
  // rename does.
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0
                                                                                           : -errno;
}

int PosixHostCalls::Link(const std::string& from, const std::string& to) {
  return ::link(from.c_str(), to.c_str()) == 0 ? 0 : -errno;
}

int PosixHostCalls::Fsync(int fd) {
  return Restarted([&] { return ::fsync(fd); });
}

int PosixHostCalls::ListDirectory(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  DIR* directory = ::opendir(path.c_str());
  if (directory == nullptr) return -errno;
  int result = 0;
  for (;;) {
    // readdir returns null both at the end and on an error, and leaves errno alone at the end.
    // Without this reset an old errno value would pass for a read error.
    errno = 0;
    const dirent* entry = ::readdir(directory);
    if (entry == nullptr) {
      // Saved before closedir, which may change errno.
      result = -errno;  // 0 at the end of the directory
      break;
    }
    // Copied at once, because the next readdir may overwrite the entry.
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(directory);
  // After a read error the names gathered so far are dropped, so a partial listing can't be
  // mistaken for a whole one.
  if (result != 0) names.clear();
  return result;
}

void FaultyHostCalls::FailCall(int callNumber, int error) {
  // A nonzero callNumber selects by position among calls of all kinds, and Enter then ignores kind
  // and nth. callNumber must be 1 or more: with 0 this entry would read as "every open".
  faults_.push_back(Fault{callNumber, HostCall::kOpen, 0, error});
}

void FaultyHostCalls::FailNth(HostCall kind, int nth, int error) {
  // The 0 in front selects by kind. nth counts calls of that kind from the first one made on this
  // object, not from this request.
  faults_.push_back(Fault{0, kind, nth, error});
}

void FaultyHostCalls::FailEvery(HostCall kind, int error) {
  faults_.push_back(Fault{0, kind, 0, error});
}

void FaultyHostCalls::ShortenNthWrite(int nth, std::size_t bytes) {
  // Only one shortened write can be pending; a new request replaces the last.
  shortWrite_ = nth;
  shortWriteBytes_ = bytes;
}

void FaultyHostCalls::ClearFailures() {
  // The counts and the log are kept, so faults planned afterwards must still use numbers that
  // include the earlier calls.
  faults_.clear();
  shortWrite_ = 0;
}

int FaultyHostCalls::Enter(HostCall kind) {
  // Counting comes before matching, so the first call is number 1. For open, pwrite, pwrite, the
  // last is call 3 and pwrite 2: FailCall(3, e) and FailNth(kPwrite, 2, e) both hit it.
  ++calls_;
  int& count = counts_[static_cast<int>(kind)];
  ++count;
  log_.push_back(kind);
  for (const Fault& fault : faults_) {
    bool hit = fault.callNumber != 0
                   ? fault.callNumber == calls_
                   : fault.kind == kind && (fault.nth == 0 || fault.nth == count);
    if (hit) {
      ++failures_;
      // The first matching fault in planning order decides. Errors are given as positive errno
      // values; the callers negate them and take 0 as leave to go on.
      return fault.error;
    }
  }
  return 0;
}

int FaultyHostCalls::Open(const std::string& path, int flags, mode_t mode) {
  if (int error = Enter(HostCall::kOpen)) return -error;
  return real_.Open(path, flags, mode);
}

int FaultyHostCalls::Close(int fd) {
  if (int error = Enter(HostCall::kClose)) {
    real_.Close(fd);  // a failing close still releases the descriptor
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
  // Enter has already counted this write, and a planned error has returned before this point, so
  // it wins over shortening. With ShortenNthWrite(2, 100), a second write of 512 bytes passes on
  // 100 and returns at most that; one of 100 bytes or fewer goes through whole and isn't counted
  // as a failure.
  if (shortWrite_ != 0 && Count(HostCall::kPwrite) == shortWrite_ && size > shortWriteBytes_) {
    ++failures_;
    size = shortWriteBytes_;
  }
  return real_.Pwrite(fd, data, size, offset);
}

int FaultyHostCalls::Fstat(int fd, struct stat& status) {
  if (int error = Enter(HostCall::kFstat)) return -error;
  return real_.Fstat(fd, status);
}

int FaultyHostCalls::Stat(const std::string& path, struct stat& status) {
  if (int error = Enter(HostCall::kStat)) return -error;
  return real_.Stat(path, status);
}

int FaultyHostCalls::Ftruncate(int fd, std::int64_t length) {
  if (int error = Enter(HostCall::kFtruncate)) return -error;
  return real_.Ftruncate(fd, length);
}

int FaultyHostCalls::Unlink(const std::string& path) {
  if (int error = Enter(HostCall::kUnlink)) return -error;
  return real_.Unlink(path);
}

int FaultyHostCalls::RenameNoReplace(const std::string& from, const std::string& to) {
  if (int error = Enter(HostCall::kRenameNoReplace)) return -error;
  return real_.RenameNoReplace(from, to);
}

int FaultyHostCalls::Link(const std::string& from, const std::string& to) {
  if (int error = Enter(HostCall::kLink)) return -error;
  return real_.Link(from, to);
}

int FaultyHostCalls::Fsync(int fd) {
  if (int error = Enter(HostCall::kFsync)) return -error;
  return real_.Fsync(fd);
}

int FaultyHostCalls::ListDirectory(const std::string& path, std::vector<std::string>& names) {
  if (int error = Enter(HostCall::kListDirectory)) {
    // Matches the real call, which also leaves names empty when it fails.
    names.clear();
    return -error;
  }
  return real_.ListDirectory(path, names);
}

}  // namespace platform
