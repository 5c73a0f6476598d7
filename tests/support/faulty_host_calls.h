// A stand-in for the host calls that counts them and fails chosen ones, for tests that show
// what the program does when the disk or the system refuses a step.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/files/host_calls_posix.h"
#include "tests/support/fault_plan.h"

namespace platform {

// Passes every call to another HostCalls, counting them, and fails chosen calls with a chosen
// errno instead of making them. A failed close still closes the descriptor, as the host does.
class FaultyHostCalls : public HostCalls,
                        public testsupport::FaultPlan<HostCall, kHostCallKinds, int> {
 public:
  explicit FaultyHostCalls(HostCalls& real) : real_(real) {}

  // When not 0, each copy_file_range asks for at most this many bytes, as a kernel that stops
  // short answers.
  std::size_t copyLimit = 0;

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

 private:
  HostCalls& real_;
};

}  // namespace platform
