// A stand-in for the host calls that lets a test look at, or change the folder at, each call
// just before it is made.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host_calls.h"

namespace platform {

// Passes every call on to another HostCalls, first telling a watcher its number (1 = the first),
// its kind and, for a call on a descriptor, the descriptor (else -1).
class WatchedHostCalls : public HostCalls {
 public:
  WatchedHostCalls(HostCalls& next, std::function<void(int, HostCall, int)> watch)
      : next_(next), watch_(std::move(watch)) {}

  int Open(const std::string& path, int flags, mode_t mode) override {
    return Before(HostCall::kOpen), next_.Open(path, flags, mode);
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
  int Stat(const std::string& path, struct stat& status) override {
    return Before(HostCall::kStat), next_.Stat(path, status);
  }
  int Lstat(const std::string& path, struct stat& status) override {
    return Before(HostCall::kLstat), next_.Lstat(path, status);
  }
  int Ftruncate(int fd, std::int64_t length) override {
    return Before(HostCall::kFtruncate, fd), next_.Ftruncate(fd, length);
  }
  int Unlink(const std::string& path) override {
    return Before(HostCall::kUnlink), next_.Unlink(path);
  }
  int RenameNoReplace(const std::string& from, const std::string& to) override {
    return Before(HostCall::kRenameNoReplace), next_.RenameNoReplace(from, to);
  }
  int Link(const std::string& from, const std::string& to) override {
    return Before(HostCall::kLink), next_.Link(from, to);
  }
  int Fsync(int fd) override { return Before(HostCall::kFsync, fd), next_.Fsync(fd); }
  int ListDirectory(const std::string& path, std::vector<std::string>& names) override {
    return Before(HostCall::kListDirectory), next_.ListDirectory(path, names);
  }
  int Fchmod(int fd, mode_t mode) override {
    return Before(HostCall::kFchmod, fd), next_.Fchmod(fd, mode);
  }
  int Fchown(int fd, uid_t owner, gid_t group) override {
    return Before(HostCall::kFchown, fd), next_.Fchown(fd, owner, group);
  }

 private:
  void Before(HostCall kind, int fd = -1) { watch_(++calls_, kind, fd); }
  HostCalls& next_;
  std::function<void(int, HostCall, int)> watch_;
  int calls_ = 0;
};

}  // namespace platform
