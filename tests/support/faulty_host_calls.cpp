#include "tests/support/faulty_host_calls.h"

namespace platform {

void FaultyHostCalls::FailCall(int callNumber, int error) {
  faults_.push_back(Fault{callNumber, HostCall::kOpen, 0, error});
}

void FaultyHostCalls::FailNth(HostCall kind, int nth, int error) {
  faults_.push_back(Fault{0, kind, nth, error});
}

void FaultyHostCalls::FailEvery(HostCall kind, int error) {
  faults_.push_back(Fault{0, kind, 0, error});
}

void FaultyHostCalls::ShortenNthWrite(int nth, std::size_t bytes) {
  shortWrite_ = nth;
  shortWriteBytes_ = bytes;
}

void FaultyHostCalls::ClearFailures() {
  faults_.clear();
  shortWrite_ = 0;
}

int FaultyHostCalls::Enter(HostCall kind) {
  ++calls_;
  int& count = counts_[static_cast<int>(kind)];
  ++count;
  log_.push_back(kind);
  for (const Fault& fault : faults_) {
    bool hit = fault.callNumber != 0 ? fault.callNumber == calls_
                                     : fault.kind == kind && (fault.nth == 0 || fault.nth == count);
    if (hit) {
      ++failures_;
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

int FaultyHostCalls::Lstat(const std::string& path, struct stat& status) {
  if (int error = Enter(HostCall::kLstat)) return -error;
  return real_.Lstat(path, status);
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
    names.clear();
    return -error;
  }
  return real_.ListDirectory(path, names);
}

int FaultyHostCalls::Fchmod(int fd, mode_t mode) {
  if (int error = Enter(HostCall::kFchmod)) return -error;
  return real_.Fchmod(fd, mode);
}

int FaultyHostCalls::Fchown(int fd, uid_t owner, gid_t group) {
  if (int error = Enter(HostCall::kFchown)) return -error;
  return real_.Fchown(fd, owner, group);
}

}  // namespace platform
