// What a fault seam counts and which of its calls it was told to fail: one plan, shared by the
// seam over the POSIX calls and the seam over any file host.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace testsupport {

// Kind: the seam's enum of call kinds, kKinds of them; Error: how it refuses, Error{} for not.
template <typename Kind, int kKinds, typename Error>
class FaultPlan {
 public:
  // The call numbered callNumber (1 = the first call made through this object) fails with error.
  void FailCall(int callNumber, Error error) { faults_.push_back({callNumber, Kind{}, 0, error}); }
  // The nth call (1 = the first) of the kind, counted from construction, fails with error.
  void FailNth(Kind kind, int nth, Error error) { faults_.push_back({0, kind, nth, error}); }
  // Every call of the kind from now on fails with error.
  void FailEvery(Kind kind, Error error) { faults_.push_back({0, kind, 0, error}); }
  // The nth write writes only the first bytes of what it is given (a real, shorter write).
  void ShortenNthWrite(int nth, std::size_t bytes) {
    shortWrite_ = nth;
    shortWriteBytes_ = bytes;
  }
  // Forgets every planned failure; the counts stay.
  void ClearFailures() {
    faults_.clear();
    shortWrite_ = 0;
  }

  // Told each call's number (1 = the first) before anything else is done for it: a test may
  // end the process there, as a crash would.
  std::function<void(int callNumber)> beforeCall;

  int Calls() const { return calls_; }  // every call so far, failed ones included
  int Count(Kind kind) const { return counts_[static_cast<int>(kind)]; }
  int Failures() const { return failures_; }             // calls that were failed on purpose
  const std::vector<Kind>& Log() const { return log_; }  // every call's kind, in order

 protected:
  // Counts the call; its planned refusal, or Error{} to make the real call.
  Error Enter(Kind kind) {
    ++calls_;
    if (beforeCall) beforeCall(calls_);
    int& count = counts_[static_cast<int>(kind)];
    ++count;
    log_.push_back(kind);
    for (const Fault& fault : faults_) {
      bool hit = fault.callNumber != 0
                     ? fault.callNumber == calls_
                     : fault.kind == kind && (fault.nth == 0 || fault.nth == count);
      if (hit) {
        ++failures_;
        return fault.error;
      }
    }
    return Error{};
  }
  // How many of size bytes the write numbered writeNumber (among the writes) may write.
  std::size_t WriteSize(int writeNumber, std::size_t size) {
    if (shortWrite_ == 0 || writeNumber != shortWrite_ || size <= shortWriteBytes_) return size;
    ++failures_;
    return shortWriteBytes_;
  }

 private:
  struct Fault {
    int callNumber = 0;  // 0: not by call number
    Kind kind{};
    int nth = 0;  // 0 with callNumber 0: every call of the kind
    Error error{};
  };

  std::vector<Fault> faults_;
  int shortWrite_ = 0;
  std::size_t shortWriteBytes_ = 0;
  int calls_ = 0;
  int counts_[kKinds] = {};
  int failures_ = 0;
  std::vector<Kind> log_;
};

}  // namespace testsupport
