// The DOS file services over Windows: the real drives and the process's current directories,
// the volume's short names as the DOS names, the read-only attribute as DOS had it. Every
// refusal is translated once, by FileErrorOfWin32.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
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
// name itself when it is a valid 8.3 name, else an alias made by the rule of short_names.h.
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
  // The volume's serial number, the file index, the length and the last write time.
  FileError Identify(FileHandle handle, FileIdentity& identity) override;
  FileError IdentifyName(const FullName& name, FileIdentity& identity) override;
  FileError HostNamesOf(const FullName& name, int& count) override;
  // Nothing to give: a Windows file takes its permissions from its folder.
  FileError TakeOwnerAndMode(FileHandle handle, const FileIdentity& from) override;
  FileError Flush(FileHandle handle) override;
  // kNone: the renames are written through (MOVEFILE_WRITE_THROUGH) and the volume keeps its
  // folders itself.
  FileError FlushFolder(const FullName& name) override;
  FileError FindFiles(const FullName& pattern, std::vector<FileMatch>& matches) override;
  FileError Delete(const FileMatch& match) override;
  // MoveFileExW with MOVEFILE_WRITE_THROUGH and never MOVEFILE_REPLACE_EXISTING.
  FileError Rename(const FullName& oldName, const FullName& newName) override;

 private:
  // Where a full name leads: the host folder (with its trailing "\") that holds the last
  // component, and the entry that answers to it (an empty hostName when none does).
  struct Located {
    std::wstring folder;
    WindowsEntry entry;
    std::wstring Path() const { return folder + entry.hostName; }
  };
  FileError LocateFolder(const FullName& name, std::wstring& folder);
  FileError Locate(const FullName& name, Located& located);
  // The named entries of a host folder: kPathNotFound when it is missing.
  static FileError ListFolder(const std::wstring& folder, std::vector<WindowsEntry>& entries);
  // The open file of a handle, or INVALID_HANDLE_VALUE.
  HANDLE Find(FileHandle handle) const;
  FileHandle Keep(HANDLE file);

  DriveTable drives_;
  UINT previousErrorMode_ = 0;
  std::vector<HANDLE> files_;
};

}  // namespace platform
