// A stand-in for the host calls that counts them and fails chosen ones, for tests that show
// what the program does when the disk or the system refuses a step.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/host_calls.h"

namespace platform {

// Passes every call to another HostCalls, counting them, and fails chosen calls with a chosen
// errno instead of making them. A failed close still closes the descriptor, as the host does.
class FaultyHostCalls : public HostCalls {
 public:
  explicit FaultyHostCalls(HostCalls& real) : real_(real) {}

  // The call numbered callNumber (1 = the first call made through this object) fails with error.
  void FailCall(int callNumber, int error);
  // The nth call (1 = the first) of the kind, counted from construction, fails with error.
  void FailNth(HostCall kind, int nth, int error);
  // Every call of the kind from now on fails with error.
  void FailEvery(HostCall kind, int error);
  // The nth pwrite writes only the first bytes of what it is given (a real, shorter pwrite).
  void ShortenNthWrite(int nth, std::size_t bytes);
  // Forgets every planned failure; the counts stay.
  void ClearFailures();

  int Calls() const { return calls_; }  // every call so far, failed ones included
  int Count(HostCall kind) const { return counts_[static_cast<int>(kind)]; }
  int Failures() const { return failures_; }                 // calls that were failed on purpose
  const std::vector<HostCall>& Log() const { return log_; }  // every call's kind, in order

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
  int ListDirectory(int folder, std::vector<std::string>& names) override;
  int Fchmod(int fd, mode_t mode) override;
  int Fchown(int fd, uid_t owner, gid_t group) override;

 private:
  struct Fault {
    int callNumber = 0;  // 0: not by call number
    HostCall kind = HostCall::kOpen;
    int nth = 0;  // 0 with callNumber 0: every call of the kind
    int error = 0;
  };
  // Counts the call; its planned errno (positive), or 0 to make the real call.
  int Enter(HostCall kind);

  HostCalls& real_;
  std::vector<Fault> faults_;
  int shortWrite_ = 0;
  std::size_t shortWriteBytes_ = 0;
  int calls_ = 0;
  int counts_[kHostCallKinds] = {};
  int failures_ = 0;
  std::vector<HostCall> log_;
};

}  // namespace platform
