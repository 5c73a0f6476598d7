// The POSIX host under the DOS file layer: each held folder a directory descriptor and each name
// taken relative to it (openat, fstatat, unlinkat, renameat2), every call through HostCalls, so
// that a test can count them and make any one of them fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/file_host.h"
#include "platform/files/host_calls_posix.h"

namespace platform {

// A drive of the table: its letter and the host path of its root folder. Its current directory
// is its root.
struct HostDrive {
  char letter = 'C';
  std::string folder;
};

class PosixFileHost : public FileHost {
 public:
  // drives: the drive table (at least one drive), the current drive first.
  PosixFileHost(HostCalls& host, std::vector<HostDrive> drives);

  // The errno of the last OpenDrive that failed, or 0.
  int DriveErrno() const { return driveErrno_; }

  DriveTable Drives() const override;
  program::FileError OpenDrive(char letter, HostFolder& folder) override;
  program::FileError OpenFolder(HostFolder folder, const std::string& name,
                                HostFolder& opened) override;
  void CloseFolder(HostFolder folder) override;
  program::FileError List(HostFolder folder, std::vector<ListedName>& names) override;
  program::FileError LookAt(HostFolder folder, const std::string& name, bool follow,
                            HostEntry& entry) override;
  program::FileError FolderSize(HostFolder folder, std::int64_t& bytes) override;
  program::FileError OpenFile(HostFolder folder, const std::string& name, Access access,
                              FileHandle& file) override;
  program::FileError CreateExclusive(HostFolder folder, const std::string& name,
                                     FileHandle* file) override;
  program::FileError Delete(HostFolder folder, const std::string& name) override;
  // The name in the folder: a descriptor cannot be unlinked by itself.
  program::FileError DeleteHeld(FileHandle file, HostFolder folder,
                                const std::string& name) override;
  // renameat2 with RENAME_NOREPLACE; where the file system lacks it, a hard link (which refuses
  // just as atomically) and the old name's unlink.
  program::FileError Rename(HostFolder from, const std::string& fromName, HostFolder to,
                            const std::string& toName) override;
  // Rename by the names: a descriptor cannot be renamed by itself.
  program::FileError RenameHeld(FileHandle file, HostFolder from, const std::string& fromName,
                                HostFolder to, const std::string& toName) override;
  program::FileError FlushFolder(HostFolder folder) override;
  program::FileError Close(FileHandle file) override;
  program::FileError Read(FileHandle file, std::int64_t offset, char* data, std::size_t size,
                          std::size_t& count) override;
  program::FileError Write(FileHandle file, std::int64_t offset, const char* data, std::size_t size,
                           std::size_t& count) override;
  program::FileError Identify(FileHandle file, HostEntry& entry) override;
  // Where the process may not give the file away (EPERM, or an owner this user namespace cannot
  // name), it keeps its owner and takes the permission bits without set-user-ID and set-group-ID.
  program::FileError TakeOwnerAndMode(FileHandle file, const FileIdentity& from) override;
  // A file system's "cannot sync this" (EINVAL, EOPNOTSUPP) is success: nothing to wait for.
  program::FileError Flush(FileHandle file) override;
  // FICLONERANGE where the offset lies on a block's start: the blocks are then shared. Where the
  // file system cannot share (ext4, tmpfs: EOPNOTSUPP) or not this range (EINVAL), or the offset
  // lies inside a block (after a short copy), copy_file_range, which shares what it can and
  // copies the rest inside the kernel; count 0 where that cannot be made either (another file
  // system: EXDEV; an old kernel: ENOSYS). One or two host calls.
  program::FileError ShareRange(FileHandle from, FileHandle to, std::int64_t offset,
                                std::int64_t size, std::int64_t& count) override;

 private:
  HostCalls& host_;
  std::vector<HostDrive> drives_;
  int driveErrno_ = 0;
};

}  // namespace platform
