// The DOS file services over a POSIX host: each drive is a host folder, and each entry of a host
// folder answers to the one DOS name that the folder's name table gives it (its own name, or a
// short alias such as CORELD~1). Every host call goes through HostCalls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_file_system.h"
#include "platform/dos_names.h"
#include "platform/host_calls.h"

namespace platform {

// A drive of the table: its letter and the absolute host path of its root folder. Its current
// directory is its root.
struct HostDrive {
  char letter = 'C';
  std::string folder;
};

// A folder whose entries fill this many bytes or more (st_size: about 6,000 names on ext4) is
// not listed for a name that is not there as written: each of the name's own spellings is
// looked at instead (at most 2,048), which costs the same in any folder.
inline constexpr std::int64_t kCrowdedFolderBytes = 256 * 1024;

class PosixDosFiles : public DosFileSystem {
 public:
  // drives: the drive table (at least one drive), the current drive first, each folder an
  // absolute host path, taken once. crowdedFolderBytes: where the spellings are looked at
  // rather than the folder listed (0: always).
  PosixDosFiles(HostCalls& host, std::vector<HostDrive> drives,
                std::int64_t crowdedFolderBytes = kCrowdedFolderBytes);
  // Drive C: alone, on driveFolder.
  PosixDosFiles(HostCalls& host, std::string driveFolder);

  DriveTable Drives() const override;
  FileError Open(const FullName& name, Access access, FileHandle& handle) override;
  FileError Create(const FullName& name) override;
  FileError CreateNew(const FullName& name, FileHandle& handle) override;
  FileError Close(FileHandle handle) override;
  FileError Read(FileHandle handle, std::int64_t offset, char* data, std::size_t size,
                 std::size_t& count) override;
  FileError Write(FileHandle handle, std::int64_t offset, const char* data, std::size_t size,
                  std::size_t& count) override;
  FileError Length(FileHandle handle, std::int64_t& length) override;
  FileError Identify(FileHandle handle, FileIdentity& identity) override;
  FileError IdentifyName(const FullName& name, FileIdentity& identity) override;
  FileError HostNamesOf(const FullName& name, int& count) override;
  FileError TakeOwnerAndMode(FileHandle handle, const FileIdentity& from) override;
  FileError Flush(FileHandle handle) override;
  FileError FlushFolder(const FullName& name) override;
  FileError FindFiles(const FullName& pattern, std::vector<FileMatch>& matches) override;
  FileError Delete(const FileMatch& match) override;
  FileError Rename(const FullName& oldName, const FullName& newName) override;

  // The host path that name stands for now: the folder's path when the last component does not
  // exist yet (with the name as written); kPathNotFound when a folder on the path is missing.
  FileError HostPath(const FullName& name, std::string& path);

 private:
  // Where a full name leads: the host folder that holds its last component, and the host name
  // of that component (empty when no host entry has that DOS name).
  struct Located {
    std::string folder;
    std::string entry;
    std::string Path() const { return folder + '/' + entry; }
  };
  // The host folder of the name's drive: 0, or -ENOTDIR for a drive not in the table.
  int DriveFolder(const FullName& name, std::string& folder) const;
  // Finds the host folder that holds the last component (the root for the root itself):
  // 0, or -ENOTDIR when a folder on the path does not exist.
  int LocateFolder(const FullName& name, std::string& folder);
  // LocateFolder, and the last component's entry in that folder.
  int Locate(const FullName& name, Located& located);
  // The host entry of folder that the DOS name component stands for now, as the folder's name
  // table gives it, or empty when none does: a name that is there as written is found with one
  // look at it, any other with one listing, or in a crowded folder a name without "~" by a look
  // at each of its spellings. 0 or -errno (-ENOTDIR for a missing folder).
  int FindEntry(const std::string& folder, const std::string& component, std::string& entry);
  // True when folder is crowded (its size as the host gives it; not when it cannot be looked at).
  bool Crowded(const std::string& folder);
  // Each of the component's own spellings that folder holds, in byte order, up to limit of
  // them: 0, or 1 when a look failed and only a listing can tell.
  int HeldSpellings(const std::string& folder, const std::string& component, std::size_t limit,
                    std::vector<std::string>& held);
  // The steps of Open, CreateNew and Rename, answering with -errno.
  int OpenFile(const FullName& name, Access access);
  int CreateNewFile(const FullName& name);
  int RenameFile(const FullName& oldName, const FullName& newName);

  HostCalls& host_;
  std::vector<HostDrive> drives_;
  std::int64_t crowdedFolderBytes_;
};

}  // namespace platform
