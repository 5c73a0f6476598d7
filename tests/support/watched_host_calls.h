// A stand-in for the host calls that lets a test look at, or change the folder at, each call
// just before it is made.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/host_calls_posix.h"

namespace platform {

// Passes every call on to another HostCalls, first telling a watcher its number (1 = the first),
// its kind and, for a call on an open file's descriptor, the descriptor (else -1, also for the
// calls that take a folder).
class WatchedHostCalls : public HostCalls {
 public:
  WatchedHostCalls(HostCalls& next, std::function<void(int, HostCall, int)> watch)
      : next_(next), watch_(std::move(watch)) {}

  int Open(int folder, const std::string& name, int flags, mode_t mode) override {
    return Before(HostCall::kOpen), next_.Open(folder, name, flags, mode);
  }
  int Close(int fd) override { return Before(HostCall::kClose, fd), next_.Close(fd); }
  std::int64_t Pread(int fd, void* data, std::size_t size, std::int64_t offset) override {
    return Before(HostCall::kPread, fd), next_.Pread(fd, data, size, offset);
  }
  std::int64_t Pwrite(int fd, const void* data, std::size_t size, std::int64_t offset) override {
    return Before(HostCall::kPwrite, fd), next_.Pwrite(fd, data, size, offset);
  }
  int Fstat(int fd, struct stat& status) override {
    return Before(HostCall::kFstat, fd), next_.Fstat(fd, status);
  }
  int Stat(int folder, const std::string& name, struct stat& status) override {
    return Before(HostCall::kStat), next_.Stat(folder, name, status);
  }
  int Lstat(int folder, const std::string& name, struct stat& status) override {
    return Before(HostCall::kLstat), next_.Lstat(folder, name, status);
  }
  int Unlink(int folder, const std::string& name) override {
    return Before(HostCall::kUnlink), next_.Unlink(folder, name);
  }
  int RenameNoReplace(int fromFolder, const std::string& from, int toFolder,
                      const std::string& to) override {
    return Before(HostCall::kRenameNoReplace),
           next_.RenameNoReplace(fromFolder, from, toFolder, to);
  }
  int Link(int fromFolder, const std::string& from, int toFolder, const std::string& to) override {
    return Before(HostCall::kLink), next_.Link(fromFolder, from, toFolder, to);
  }
  int Fsync(int fd) override { return Before(HostCall::kFsync, fd), next_.Fsync(fd); }
  int ListDirectory(int folder, std::vector<DirectoryEntry>& entries) override {
    return Before(HostCall::kListDirectory), next_.ListDirectory(folder, entries);
  }
  int Fchmod(int fd, mode_t mode) override {
    return Before(HostCall::kFchmod, fd), next_.Fchmod(fd, mode);
  }
  int Fchown(int fd, uid_t owner, gid_t group) override {
    return Before(HostCall::kFchown, fd), next_.Fchown(fd, owner, group);
  }
  int CloneRange(int from, int to, std::int64_t offset, std::int64_t size) override {
    return Before(HostCall::kCloneRange, to), next_.CloneRange(from, to, offset, size);
  }
  std::int64_t CopyFileRange(int from, int to, std::int64_t offset, std::size_t size) override {
    return Before(HostCall::kCopyFileRange, to), next_.CopyFileRange(from, to, offset, size);
  }

 private:
  void Before(HostCall kind, int fd = -1) { watch_(++calls_, kind, fd); }
  HostCalls& next_;
  std::function<void(int, HostCall, int)> watch_;
  int calls_ = 0;
};

}  // namespace platform
