// The Windows host under the DOS file layer: the real drives and the process's current
// directories, folders held by handle with every name opened relative to one (ntdll's opens, so
// a folder held is never walked again), the volume's short names in each listing, and the
// read-only attribute as Windows keeps it. Every refusal is translated once, by
// FileErrorOfWin32.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/file_host.h"

namespace platform {

// A full Windows path split into the root that a host call opens, in the \\?\ form that no
// length limit applies to ("\\?\C:\", "\\?\UNC\server\share\"), the drive letter where it
// has one, and the components below the root. Nothing for what is neither (a device, a pipe).
struct HostRootPath {
  std::wstring root;
  wchar_t letter = 0;  // upper case; 0 for a share
  std::vector<std::wstring> components;
};
std::optional<HostRootPath> SplitHostPath(std::wstring_view path);

// The letter a share without one stands for in the drive table: the first from C: that
// letters (GetLogicalDrives' bits) leaves free, or 0 when none is.
char FreeDriveLetter(DWORD letters);

// The full path of path (GetFullPathNameW, without a length limit), or empty.
std::wstring FullPathOf(const std::wstring& path);

class WindowsFileHost : public FileHost {
 public:
  // Takes the drives (GetLogicalDrives) and their current directories once, in the DOS names
  // NameTable::OfListing gives them (kinds as KindsOf sees them); a drive that is not ready
  // is offered at its root and answers kNotReady when used, without a system dialog. The current
  // directory is currentDirectory (a full path) where given, else the process's. A current
  // directory on a share without a drive letter (\\server\share\...) comes first in the table
  // on FreeDriveLetter's letter, which stands for the share's root from then on.
  WindowsFileHost() : WindowsFileHost(std::wstring()) {}
  explicit WindowsFileHost(const std::wstring& currentDirectory);
  ~WindowsFileHost() override;
  WindowsFileHost(const WindowsFileHost&) = delete;
  WindowsFileHost& operator=(const WindowsFileHost&) = delete;

  DriveTable Drives() const override { return drives_; }
  // Every folder is held without FILE_SHARE_DELETE: nobody renames or removes it while it is
  // held. program::kPathNotFound for a letter that is not in the table.
  program::FileError OpenDrive(char letter, HostFolder& folder) override;
  // kNotFound when nothing has the name, program::kPathNotFound when it is no folder.
  program::FileError OpenFolder(HostFolder folder, const std::string& name,
                                HostFolder& opened) override;
  void CloseFolder(HostFolder folder) override;
  // The volume's short name of each entry, as its DOS name in UTF-8 (upper case), where it is a
  // valid 8.3 name.
  program::FileError List(HostFolder folder, std::vector<ListedName>& names) override;
  // kLink for a link the volume resolves by name (a symbolic link, a junction); other reparse
  // points (a cloud file's placeholder) are what they hold. Names are matched as Windows
  // matches them: without regard to case, and by the volume's short names too.
  program::FileError LookAt(HostFolder folder, const std::string& name, bool follow,
                            HostEntry& entry) override;
  // 0: a lookup is without regard to case already, so no spelling of a name is worth a look of
  // its own, however full the folder.
  program::FileError FolderSize(HostFolder folder, std::int64_t& bytes) override;
  // kIsFolder for a folder. A writing open is refused (kAccessDenied) for a read-only file (also
  // under Wine, which leaves that to the host's modes) and for any reparse point. Opened with
  // DELETE where sharing allows, so that DeleteHeld and RenameHeld act on this very file.
  program::FileError OpenFile(HostFolder folder, const std::string& name, Access access,
                              FileHandle& file) override;
  // The file takes the folder's inherited permissions either way: Windows has no owner-only
  // mode to give, and TakeOwnerAndMode nothing to hand on. With file, it is shared for reading
  // alone: nobody renames or deletes it while it is written.
  program::FileError CreateExclusive(HostFolder folder, const std::string& name,
                                     FileHandle* file) override;
  // kIsFolder for a folder (a link to one goes as a link). Windows refuses a read-only file
  // (kAccessDenied).
  program::FileError Delete(HostFolder folder, const std::string& name) override;
  // By the handle: the name it was opened by or renamed to. Where the volume allows it (NTFS on
  // Windows 10) the name goes at once; elsewhere, Wine included, when the file's last handle
  // closes.
  program::FileError DeleteHeld(FileHandle file, HostFolder folder,
                                const std::string& name) override;
  // A link is renamed itself; never replacing (ReplaceIfExists false).
  program::FileError Rename(HostFolder from, const std::string& fromName, HostFolder to,
                            const std::string& toName) override;
  // By the handle, always.
  program::FileError RenameHeld(FileHandle file, HostFolder from, const std::string& fromName,
                                HostFolder to, const std::string& toName) override;
  // kNone: the volume keeps its folders' entries itself (NTFS logs them).
  program::FileError FlushFolder(HostFolder folder) override;

  program::FileError Close(FileHandle file) override;
  program::FileError Read(FileHandle file, std::int64_t offset, char* data, std::size_t size,
                          std::size_t& count) override;
  program::FileError Write(FileHandle file, std::int64_t offset, const char* data, std::size_t size,
                           std::size_t& count) override;
  // The volume's serial number, the file id, the length and the change time (which a write and
  // a change of the times or attributes move, unlike the last write time); mode: the attributes.
  program::FileError Identify(FileHandle file, HostEntry& entry) override;
  // Nothing to give: a Windows file takes its permissions from its folder.
  program::FileError TakeOwnerAndMode(FileHandle file, const FileIdentity& from) override;
  program::FileError Flush(FileHandle file) override;
  // FSCTL_DUPLICATE_EXTENTS_TO_FILE where the volume shares blocks (ReFS: the file system flag
  // FILE_SUPPORTS_BLOCK_REFCOUNTING) and the offset lies on a cluster's start, in whole
  // clusters; count 0 elsewhere (NTFS, FAT, Wine), so that the bytes are written.
  program::FileError ShareRange(FileHandle from, FileHandle to, std::int64_t offset,
                                std::int64_t size, std::int64_t& count) override;

 private:
  // The open folder or file of a handle given out, or nullptr.
  HANDLE FolderOf(HostFolder folder) const;
  HANDLE FileOf(FileHandle file) const;
  HostFolder KeepFolder(HANDLE folder);
  FileHandle KeepFile(HANDLE file);
  // The root folder of the drive, whether or not it is in the table.
  program::FileError OpenRoot(char letter, HostFolder& folder);
  // The current directory below the drive's root, in DOS names, walked from the root; empty (the
  // root) where a folder on it cannot be named or opened.
  std::string DosPathBelow(char letter, const std::vector<std::wstring>& components);

  DriveTable drives_;
  // The letter that stands for a share, and the share's root; 0 when there is none.
  char shareLetter_ = 0;
  std::wstring shareRoot_;
  UINT previousErrorMode_ = 0;
  std::vector<HANDLE> folders_;  // nullptr: a free slot
  std::vector<HANDLE> files_;
};

}  // namespace platform
