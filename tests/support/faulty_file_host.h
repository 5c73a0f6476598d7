// A stand-in for any FileHost that counts its calls and fails chosen ones, for tests that show
// what the DOS file layer does when a host refuses a step: the same seam over every host.
#pragma once

#include <string>
#include <vector>

#include "platform/files/file_host.h"
#include "tests/support/fault_plan.h"

namespace testsupport {

// The kinds of FileHost call, for counting and for choosing which call to fail.
enum class FileHostCall {
  kOpenDrive,
  kOpenFolder,
  kCloseFolder,
  kList,
  kLookAt,
  kFolderSize,
  kOpenFile,
  kCreateExclusive,
  kDelete,
  kDeleteHeld,
  kRename,
  kRenameHeld,
  kFlushFolder,
  kClose,
  kRead,
  kWrite,
  kIdentify,
  kTakeOwnerAndMode,
  kFlush,
  kShareRange,
};
inline constexpr int kFileHostCallKinds = static_cast<int>(FileHostCall::kShareRange) + 1;

// The call's name as FileHost spells it ("OpenFile", ...), for test messages.
const char* FileHostCallName(FileHostCall kind);

// Passes every call to another FileHost, counting them, and fails chosen calls with a chosen
// refusal instead of making them: nothing is opened, written or renamed by a failed call. A
// failed Close or CloseFolder still closes, as a host does. Drives, a table rather than a call,
// passes uncounted.
class FaultyFileHost : public platform::FileHost,
                       public FaultPlan<FileHostCall, kFileHostCallKinds, program::FileError> {
 public:
  explicit FaultyFileHost(platform::FileHost& real) : real_(real) {}

  platform::DriveTable Drives() const override;
  program::FileError OpenDrive(char letter, platform::HostFolder& folder) override;
  program::FileError OpenFolder(platform::HostFolder folder, const std::string& name,
                                platform::HostFolder& opened) override;
  void CloseFolder(platform::HostFolder folder) override;
  program::FileError List(platform::HostFolder folder,
                          std::vector<platform::ListedName>& names) override;
  program::FileError LookAt(platform::HostFolder folder, const std::string& name, bool follow,
                            platform::HostEntry& entry) override;
  program::FileError FolderSize(platform::HostFolder folder, std::int64_t& bytes) override;
  program::FileError OpenFile(platform::HostFolder folder, const std::string& name,
                              platform::Access access, platform::FileHandle& file) override;
  program::FileError CreateExclusive(platform::HostFolder folder, const std::string& name,
                                     platform::FileHandle* file) override;
  program::FileError Delete(platform::HostFolder folder, const std::string& name) override;
  program::FileError DeleteHeld(platform::FileHandle file, platform::HostFolder folder,
                                const std::string& name) override;
  program::FileError Rename(platform::HostFolder from, const std::string& fromName,
                            platform::HostFolder to, const std::string& toName) override;
  program::FileError RenameHeld(platform::FileHandle file, platform::HostFolder from,
                                const std::string& fromName, platform::HostFolder to,
                                const std::string& toName) override;
  program::FileError FlushFolder(platform::HostFolder folder) override;
  program::FileError Close(platform::FileHandle file) override;
  program::FileError Read(platform::FileHandle file, std::int64_t offset, char* data,
                          std::size_t size, std::size_t& count) override;
  program::FileError Write(platform::FileHandle file, std::int64_t offset, const char* data,
                           std::size_t size, std::size_t& count) override;
  program::FileError Identify(platform::FileHandle file, platform::HostEntry& entry) override;
  program::FileError TakeOwnerAndMode(platform::FileHandle file,
                                      const platform::FileIdentity& from) override;
  program::FileError Flush(platform::FileHandle file) override;
  program::FileError ShareRange(platform::FileHandle from, platform::FileHandle to,
                                std::int64_t offset, std::int64_t size,
                                std::int64_t& count) override;

 private:
  platform::FileHost& real_;
};

}  // namespace testsupport
