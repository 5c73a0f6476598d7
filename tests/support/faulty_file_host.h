// A stand-in for any FileHost that counts its calls and fails chosen ones, for tests that show
// what the DOS file layer does when a host refuses a step: the same seam over every host.
#pragma once

#include <string>
#include <vector>

#include "platform/file_host.h"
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
};
inline constexpr int kFileHostCallKinds = static_cast<int>(FileHostCall::kFlush) + 1;

// The call's name as FileHost spells it ("OpenFile", ...), for test messages.
const char* FileHostCallName(FileHostCall kind);

// Passes every call to another FileHost, counting them, and fails chosen calls with a chosen
// refusal instead of making them: nothing is opened, written or renamed by a failed call. A
// failed Close or CloseFolder still closes, as a host does. Drives, a table rather than a call,
// passes uncounted.
class FaultyFileHost : public platform::FileHost,
                       public FaultPlan<FileHostCall, kFileHostCallKinds, platform::FileError> {
 public:
  explicit FaultyFileHost(platform::FileHost& real) : real_(real) {}

  platform::DriveTable Drives() const override;
  platform::FileError OpenDrive(char letter, platform::HostFolder& folder) override;
  platform::FileError OpenFolder(platform::HostFolder folder, const std::string& name,
                                 platform::HostFolder& opened) override;
  void CloseFolder(platform::HostFolder folder) override;
  platform::FileError List(platform::HostFolder folder,
                           std::vector<platform::ListedName>& names) override;
  platform::FileError LookAt(platform::HostFolder folder, const std::string& name, bool follow,
                             platform::HostEntry& entry) override;
  platform::FileError FolderSize(platform::HostFolder folder, std::int64_t& bytes) override;
  platform::FileError OpenFile(platform::HostFolder folder, const std::string& name,
                               platform::Access access, platform::FileHandle& file) override;
  platform::FileError CreateExclusive(platform::HostFolder folder, const std::string& name,
                                      platform::FileHandle* file) override;
  platform::FileError Delete(platform::HostFolder folder, const std::string& name) override;
  platform::FileError DeleteHeld(platform::FileHandle file, platform::HostFolder folder,
                                 const std::string& name) override;
  platform::FileError Rename(platform::HostFolder from, const std::string& fromName,
                             platform::HostFolder to, const std::string& toName) override;
  platform::FileError RenameHeld(platform::FileHandle file, platform::HostFolder from,
                                 const std::string& fromName, platform::HostFolder to,
                                 const std::string& toName) override;
  platform::FileError FlushFolder(platform::HostFolder folder) override;
  platform::FileError Close(platform::FileHandle file) override;
  platform::FileError Read(platform::FileHandle file, std::int64_t offset, char* data,
                           std::size_t size, std::size_t& count) override;
  platform::FileError Write(platform::FileHandle file, std::int64_t offset, const char* data,
                            std::size_t size, std::size_t& count) override;
  platform::FileError Identify(platform::FileHandle file, platform::HostEntry& entry) override;
  platform::FileError TakeOwnerAndMode(platform::FileHandle file,
                                       const platform::FileIdentity& from) override;
  platform::FileError Flush(platform::FileHandle file) override;

 private:
  platform::FileHost& real_;
};

}  // namespace testsupport
