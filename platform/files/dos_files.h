// The DOS file services over any host: the DOS rules written once. Each drive is a folder the
// host holds; each entry of a host folder answers to the one DOS name that the folder's name
// table gives it (its own name, the volume's short name, or a short alias such as CORELD~1).
// The path walk, the lookups, wildcards, the order of the refusals and the checks that a name
// still leads to a file held open are made here; the host (file_host.h) only makes its calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/dos_file_system.h"
#include "platform/files/dos_names.h"
#include "platform/files/file_host.h"

namespace platform {

// A folder whose entries fill this many bytes or more (about 6,000 names on ext4) is not listed
// for a name that is not there as written: each of the name's own spellings is looked at
// instead (at most 2,048), which costs the same in any folder.
inline constexpr std::int64_t kCrowdedFolderBytes = 256 * 1024;

class DosFiles : public DosFileSystem {
 public:
  // Opens the root folder of each drive the host offers, once, and holds it for the file
  // system's life. crowdedFolderBytes: where the spellings are looked at rather than the folder
  // listed (0: always).
  explicit DosFiles(FileHost& host, std::int64_t crowdedFolderBytes = kCrowdedFolderBytes);
  ~DosFiles() override;
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  // kNone when every drive's root folder could be opened, else the refusal of the first that
  // could not (its operations answer that refusal).
  program::FileError DriveFolderError() const;

  DriveTable Drives() const override;
  program::FileError HoldFolderOf(const FullName& name) override;
  program::FileError Open(const FullName& name, Access access, FileHandle& handle) override;
  program::FileError Create(const FullName& name) override;
  program::FileError CreateNew(const FullName& name, FileHandle& handle) override;
  program::FileError Close(FileHandle handle) override;
  program::FileError Read(FileHandle handle, std::int64_t offset, char* data, std::size_t size,
                          std::size_t& count) override;
  program::FileError Write(FileHandle handle, std::int64_t offset, const char* data,
                           std::size_t size, std::size_t& count) override;
  program::FileError ShareRange(FileHandle from, FileHandle to, std::int64_t offset,
                                std::int64_t size, std::int64_t& count) override;
  program::FileError Length(FileHandle handle, std::int64_t& length) override;
  program::FileError Identify(FileHandle handle, FileIdentity& identity) override;
  program::FileError IdentifyName(const FullName& name, FileIdentity& identity) override;
  program::FileError HostNamesOf(const FullName& name, int& count) override;
  program::FileError TakeOwnerAndMode(FileHandle handle, const FileIdentity& from) override;
  program::FileError Flush(FileHandle handle) override;
  program::FileError FlushFolder(const FullName& name) override;
  program::FileError FindFiles(const FullName& pattern, std::vector<FileMatch>& matches) override;
  program::FileError Delete(const FileMatch& match) override;
  program::FileError StillNamed(FileHandle handle, const FullName& name) override;
  program::FileError DeleteHeld(FileHandle handle, const FullName& name) override;
  program::FileError Rename(const FullName& oldName, const FullName& newName) override;
  program::FileError RenameHeld(FileHandle handle, const FullName& oldName,
                                const FullName& newName) override;

  // The host names that name stands for now, one for each component, as the walk and the
  // lookup find them (for tests: nothing acts on them): the name as written for a last component
  // that does not exist yet; program::kPathNotFound when a folder on the path is missing.
  program::FileError HostNames(const FullName& name, std::vector<std::string>& hostNames);

 private:
  struct Drive {
    char letter = 'C';
    HostFolder folder{};
    program::FileError error =
        program::FileError::kNone;  // of the root's open; then folder is not held
  };
  // The folder held by HoldFolderOf: its drive and DOS components, and what the walk gave.
  struct HeldFolder {
    char drive = 0;  // 0: none held
    std::vector<std::string> components;
    HostFolder folder{};
    program::FileError error = program::FileError::kNone;
    bool owned = false;                  // false for a drive's root, which the drive holds
    std::vector<std::string> hostNames;  // the walk's, for HostNames
  };
  // A folder for one operation: the drive's or the held one, borrowed, or one walked for this
  // operation alone and closed with it.
  class Folder {
   public:
    Folder() = default;
    Folder(FileHost* host, HostFolder folder, bool owned)
        : host_(host), folder_(folder), owned_(owned) {}
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    ~Folder();
    HostFolder Held() const { return folder_; }

   private:
    FileHost* host_ = nullptr;
    HostFolder folder_{};
    bool owned_ = false;
  };
  // Where a full name leads: the folder that holds its last component, and the host name of
  // that component (empty when no host entry has that DOS name).
  struct Located {
    Folder folder;
    std::string entry;
  };
  // Walks the folders of the name's path (all but its last component) from the drive's root,
  // opening each from the one before as the user's path names it: program::kPathNotFound when a
  // folder on the path does not exist or the drive is not in the table. The folder held answers for
  // its own name.
  program::FileError LocateFolder(const FullName& name, Folder& folder,
                                  std::vector<std::string>* hostNames = nullptr);
  // The walk itself, into a held folder (owned by the caller when it is not the drive's).
  program::FileError WalkFolder(const FullName& name, HostFolder& folder, bool& owned,
                                std::vector<std::string>* hostNames);
  // LocateFolder, and the last component's entry in that folder.
  program::FileError Locate(const FullName& name, Located& located);
  // The host entry of folder that the DOS name component stands for now, as the folder's name
  // table gives it, or empty when none does: a name that is there as written is found with one
  // look at it, any other with one listing, or in a crowded folder a name without "~" by a look
  // at each of its spellings.
  program::FileError FindEntry(HostFolder folder, const std::string& component, std::string& entry);
  // True when folder is crowded (its size as the host gives it; not when it cannot tell).
  bool Crowded(HostFolder folder);
  // Each of the component's own spellings that folder holds, in byte order, up to limit of
  // them: false when a look failed and only a listing can tell.
  bool HeldSpellings(HostFolder folder, const std::string& component, std::size_t limit,
                     std::vector<std::string>& held);
  // kNone when entry of folder is, without following a link, the open file; else kChanged, or
  // the refusal of a look. The entry as looked at into entryNow.
  program::FileError StillTheFile(HostFolder folder, const std::string& entry, FileHandle file,
                                  HostEntry& entryNow);
  void ReleaseHeld();
  // The steps of the renames: heldFile, when given, must be what oldName leads to.
  program::FileError RenameFile(const FullName& oldName, const FullName& newName,
                                const FileHandle* heldFile);

  FileHost& host_;
  std::vector<Drive> drives_;
  HeldFolder held_;
  std::int64_t crowdedFolderBytes_;
};

}  // namespace platform
