// The DOS file services over Windows: the real drives and the process's current directories,
// the volume's short names as the DOS names, the read-only attribute as DOS had it. Every name
// is looked up from a folder handle (ntdll's opens relative to a folder), so that a folder held
// is never walked again. Every refusal is translated once, by FileErrorOfWin32.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_file_system.h"
#include "platform/dos_names.h"

namespace platform {

// A host entry of a folder and the DOS name it answers to.
struct WindowsEntry {
  std::wstring hostName;
  std::string dosName;  // CP437, a-z in upper case; empty when the entry has none
  DWORD attributes = 0;
};

// The DOS names of a folder's entries: the volume's short name where it keeps one, else the
// name itself when it is a valid 8.3 name, else an alias made by the rule of short_names.h that
// takes none of the others. A name as written beats another entry's short name that is the same.
std::vector<WindowsEntry> NameEntries(const std::vector<WIN32_FIND_DATAW>& found);

class WindowsDosFiles : public DosFileSystem {
 public:
  // Takes the drives (GetLogicalDrives) and their current directories once; a drive that is not
  // ready is offered at its root and answers kNotReady when used, without a system dialog.
  WindowsDosFiles();
  ~WindowsDosFiles() override;
  WindowsDosFiles(const WindowsDosFiles&) = delete;
  WindowsDosFiles& operator=(const WindowsDosFiles&) = delete;

  DriveTable Drives() const override { return drives_; }
  // Holds the folder open without FILE_SHARE_DELETE: nobody renames or removes it meanwhile.
  FileError HoldFolderOf(const FullName& name) override;
  FileError Open(const FullName& name, Access access, FileHandle& handle) override;
  FileError Create(const FullName& name) override;
  // Never writes through a link: a link (reparse point) holding the name is removed, not
  // followed. Windows gives the file the folder's inherited permissions.
  FileError CreateNew(const FullName& name, FileHandle& handle) override;
  FileError Close(FileHandle handle) override;
  FileError Read(FileHandle handle, std::int64_t offset, char* data, std::size_t size,
                 std::size_t& count) override;
  FileError Write(FileHandle handle, std::int64_t offset, const char* data, std::size_t size,
                  std::size_t& count) override;
  FileError Length(FileHandle handle, std::int64_t& length) override;
  // The volume's serial number, the file id, the length and the change time (which a write and
  // a change of the times or attributes move, unlike the last write time).
  FileError Identify(FileHandle handle, FileIdentity& identity) override;
  FileError IdentifyName(const FullName& name, FileIdentity& identity) override;
  FileError HostNamesOf(const FullName& name, int& count) override;
  // Nothing to give: a Windows file takes its permissions from its folder.
  FileError TakeOwnerAndMode(FileHandle handle, const FileIdentity& from) override;
  FileError Flush(FileHandle handle) override;
  // kNone: the volume keeps its folders' entries itself (NTFS logs them).
  FileError FlushFolder(const FullName& name) override;
  FileError FindFiles(const FullName& pattern, std::vector<FileMatch>& matches) override;
  FileError Delete(const FileMatch& match) override;
  // Where the volume allows it (NTFS on Windows 10) the name goes at once; elsewhere, Wine
  // included, when the last handle of the file closes.
  FileError DeleteHeld(FileHandle handle, const FullName& name) override;
  // A rename by handle that never replaces (ReplaceIfExists false).
  FileError Rename(const FullName& oldName, const FullName& newName) override;
  FileError RenameHeld(FileHandle handle, const FullName& oldName,
                       const FullName& newName) override;

 private:
  // A handle closed when this goes.
  class OwnedHandle {
   public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept;
    ~OwnedHandle();
    HANDLE get() const { return handle_; }

   private:
    HANDLE handle_ = nullptr;
  };
  // The folder an operation acts in: the folder held, or one walked to for this operation.
  struct Folder {
    HANDLE handle = nullptr;
    OwnedHandle walked;
  };
  // Where a full name leads: the folder that holds the last component, and the entry that
  // answers to it (an empty hostName when none does).
  struct Located {
    Folder folder;
    WindowsEntry entry;
  };
  // The folder of HoldFolderOf and what its walk answered.
  struct Held {
    bool holding = false;
    char drive = 0;
    std::vector<std::string> folders;  // the DOS names of the path to it
    FileError refusal = FileError::kNone;
    OwnedHandle handle;
  };

  // True when name's last component lies in the folder held.
  bool InHeldFolder(const FullName& name) const;
  // Opens the folder that holds name's last component (the root for the root itself), from
  // the drive's root, each folder relative to the one before; share as CreateFileW takes it.
  FileError WalkToFolder(const FullName& name, DWORD share, OwnedHandle& folder) const;
  // The folder held for a name in it, else the folder walked to.
  FileError FolderOf(const FullName& name, Folder& folder) const;
  FileError Locate(const FullName& name, Located& located) const;
  // The open file of a handle, or INVALID_HANDLE_VALUE.
  HANDLE Find(FileHandle handle) const;
  FileHandle Keep(HANDLE file);

  DriveTable drives_;
  UINT previousErrorMode_ = 0;
  std::vector<HANDLE> files_;
  Held held_;
};

}  // namespace platform
