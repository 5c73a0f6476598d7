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
  // drives: the drive table (at least one drive), the current drive first, each folder a host
  // path, opened once here and held for the file system's life. crowdedFolderBytes: where the
  // spellings are looked at rather than the folder listed (0: always).
  PosixDosFiles(HostCalls& host, std::vector<HostDrive> drives,
                std::int64_t crowdedFolderBytes = kCrowdedFolderBytes);
  // Drive C: alone, on driveFolder.
  PosixDosFiles(HostCalls& host, std::string driveFolder);
  ~PosixDosFiles() override;
  PosixDosFiles(const PosixDosFiles&) = delete;
  PosixDosFiles& operator=(const PosixDosFiles&) = delete;

  DriveTable Drives() const override;
  // 0 when every drive's folder could be opened, else the -errno of the first that could not
  // (its operations answer that refusal).
  int DriveFolderError() const;
  FileError HoldFolderOf(const FullName& name) override;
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
  FileError DeleteHeld(FileHandle handle, const FullName& name) override;
  FileError Rename(const FullName& oldName, const FullName& newName) override;
  FileError RenameHeld(FileHandle handle, const FullName& oldName,
                       const FullName& newName) override;

  // The host path that name stands for now, as its drive's folder and the host names of the
  // entries on the way (for tests: nothing acts on it): the folder's path when the last
  // component does not exist yet (with the name as written); kPathNotFound when a folder on the
  // path is missing.
  FileError HostPath(const FullName& name, std::string& path);

 private:
  struct Drive {
    char letter = 'C';
    std::string path;  // for HostPath alone
    int folder = 0;    // the descriptor held, or -errno of its open
  };
  // The folder held by HoldFolderOf: its drive and DOS components, and what the walk gave.
  struct HeldFolder {
    char drive = 0;  // 0: none held
    std::vector<std::string> components;
    int folder = 0;      // the descriptor, or -errno of the walk
    bool owned = false;  // false for a drive's own folder, which the drive holds
    std::string path;
  };
  // A folder open for one operation: the drive's or the held one, borrowed, or one walked for
  // this operation alone and closed with it.
  class Folder {
   public:
    Folder() = default;
    Folder(HostCalls* host, int descriptor, bool owned)
        : host_(host), descriptor_(descriptor), owned_(owned) {}
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    ~Folder();
    int Descriptor() const { return descriptor_; }

   private:
    HostCalls* host_ = nullptr;
    int descriptor_ = -1;
    bool owned_ = false;
  };
  // Where a full name leads: the folder that holds its last component, and the host name of
  // that component (empty when no host entry has that DOS name).
  struct Located {
    Folder folder;
    std::string entry;
    std::string path;  // the folder's host path, for HostPath alone
  };
  // Walks the folders of the name's path (all but its last component) from the drive's folder,
  // opening each as the user's path names it: 0, or -ENOTDIR when a folder on the path does not
  // exist or the drive is not in the table. The folder held answers for its own name.
  int LocateFolder(const FullName& name, Folder& folder, std::string* path = nullptr);
  // The walk itself, into an open descriptor of the folder (owned by the caller when it is not
  // the drive's).
  int WalkFolder(const FullName& name, int& folder, bool& owned, std::string* path);
  // LocateFolder, and the last component's entry in that folder.
  int Locate(const FullName& name, Located& located, bool withPath = false);
  // The host entry of folder that the DOS name component stands for now, as the folder's name
  // table gives it, or empty when none does: a name that is there as written is found with one
  // look at it, any other with one listing, or in a crowded folder a name without "~" by a look
  // at each of its spellings. 0 or -errno.
  int FindEntry(int folder, const std::string& component, std::string& entry);
  // True when folder is crowded (its size as the host gives it; not when it cannot be looked at).
  bool Crowded(int folder);
  // Each of the component's own spellings that folder holds, in byte order, up to limit of
  // them: 0, or 1 when a look failed and only a listing can tell.
  int HeldSpellings(int folder, const std::string& component, std::size_t limit,
                    std::vector<std::string>& held);
  // 0 when the entry of folder is, without following a link, the open file fd; else -ECHANGED
  // as the private answer for kChanged, or the look's -errno.
  int StillTheFile(int folder, const std::string& entry, int fd, struct stat& status);
  void ReleaseHeld();
  // The steps of Open, CreateNew and the renames, answering with -errno.
  int OpenFile(const FullName& name, Access access);
  int CreateNewFile(const FullName& name);
  int RenameFile(const FullName& oldName, const FullName& newName, int heldFd);

  HostCalls& host_;
  std::vector<Drive> drives_;
  HeldFolder held_;
  std::int64_t crowdedFolderBytes_;
};

}  // namespace platform
