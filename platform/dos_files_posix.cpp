#include "platform/dos_files_posix.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/cp437.h"
#include "platform/host_errors.h"
#include "platform/name_table.h"
#include "platform/short_names.h"

namespace platform {

namespace {

// Opens never wait on a FIFO or a device and never make one the controlling terminal.
constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

bool Writes(Access access) { return access != Access::kReadOnly; }

int Descriptor(FileHandle handle) { return static_cast<int>(handle); }

// The answer of a step whose name no longer leads to the file held open: no errno says it.
constexpr int kChangedAnswer = -100000;

// Opens a folder as a descriptor the *at calls act on, fsync may flush and a listing may read.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC;

// The meaning of a host call's answer: kNone for 0 or a count, else the errno's meaning.
FileError Answer(std::int64_t result) {
  if (result == kChangedAnswer) return FileError::kChanged;
  return result >= 0 ? FileError::kNone : HostFileError(static_cast<int>(result));
}

// A folder on the path that is not there, or is no folder, is a path that is not found.
int AsWalkError(int error) { return error == -ENOENT ? -ENOTDIR : error; }

// -EISDIR for a directory and -EACCES for anything else that is not an ordinary file, or for
// an ordinary file whose read-only attribute forbids the access; else 0.
int CheckFile(const struct stat& status, Access access) {
  if (S_ISDIR(status.st_mode)) return -EISDIR;
  if (!S_ISREG(status.st_mode)) return -EACCES;
  if (Writes(access) && (status.st_mode & S_IWUSR) == 0) return -EACCES;
  return 0;
}

// The answer of an fsync, with a file system's "cannot sync this" (EINVAL, or EOPNOTSUPP from
// some) as success: such a file system has nothing to wait for.
int SyncResult(int result) { return result == -EINVAL || result == -EOPNOTSUPP ? 0 : result; }
static_assert(ENOTSUP == EOPNOTSUPP, "ENOTSUP needs a test of its own");

FileIdentity IdentityOf(const struct stat& status) {
  return FileIdentity{.device = status.st_dev,
                      .fileNumber = status.st_ino,
                      .length = status.st_size,
                      .changedSeconds = status.st_ctim.tv_sec,
                      .changedNanoseconds = status.st_ctim.tv_nsec,
                      .mode = status.st_mode,
                      .owner = status.st_uid,
                      .group = status.st_gid};
}

std::string WithoutTrailingSlashes(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// The DOS components of the folders of a full name's path: all but the last.
std::vector<std::string> FolderComponents(const FullName& name) {
  if (name.components.empty()) return {};
  return {name.components.begin(), name.components.end() - 1};
}

}  // namespace

PosixDosFiles::PosixDosFiles(HostCalls& host, std::vector<HostDrive> drives,
                             std::int64_t crowdedFolderBytes)
    : host_(host), crowdedFolderBytes_(crowdedFolderBytes) {
  for (HostDrive& drive : drives) {
    std::string path = WithoutTrailingSlashes(std::move(drive.folder));
    // Each drive's folder is opened once: a later rename of it or of a folder above it changes
    // nothing of what the run reaches.
    const int folder = host_.Open(kCurrentFolder, path, kFolderFlags, 0);
    drives_.push_back({drive.letter, std::move(path), folder});
  }
}

PosixDosFiles::PosixDosFiles(HostCalls& host, std::string driveFolder)
    : PosixDosFiles(host, std::vector<HostDrive>{{'C', std::move(driveFolder)}}) {}

PosixDosFiles::~PosixDosFiles() {
  ReleaseHeld();
  for (const Drive& drive : drives_) {
    if (drive.folder >= 0) host_.Close(drive.folder);
  }
}

PosixDosFiles::Folder::Folder(Folder&& other) noexcept
    : host_(other.host_), descriptor_(other.descriptor_), owned_(other.owned_) {
  other.owned_ = false;
}

PosixDosFiles::Folder& PosixDosFiles::Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (owned_) host_->Close(descriptor_);
    host_ = other.host_;
    descriptor_ = other.descriptor_;
    owned_ = other.owned_;
    other.owned_ = false;
  }
  return *this;
}

PosixDosFiles::Folder::~Folder() {
  if (owned_) host_->Close(descriptor_);
}

DriveTable PosixDosFiles::Drives() const {
  DriveTable table;
  for (const Drive& drive : drives_) table.push_back({drive.letter, ""});
  return table;
}

int PosixDosFiles::DriveFolderError() const {
  for (const Drive& drive : drives_) {
    if (drive.folder < 0) return drive.folder;
  }
  return 0;
}

void PosixDosFiles::ReleaseHeld() {
  if (held_.owned) host_.Close(held_.folder);
  held_ = HeldFolder{};
}

FileError PosixDosFiles::HoldFolderOf(const FullName& name) {
  ReleaseHeld();
  int folder = -1;
  bool owned = false;
  std::string path;
  const int result = WalkFolder(name, folder, owned, &path);
  // A drive's own folder is held by the drive already.
  held_ = HeldFolder{name.drive, FolderComponents(name), result < 0 ? result : folder,
                     result == 0 && owned, std::move(path)};
  return Answer(result);
}

int PosixDosFiles::FindEntry(int folder, const std::string& component, std::string& entry) {
  entry.clear();
  // A name that is there as written is the one the folder's table gives it: no listing. Where
  // the look fails for any reason, the listing decides.
  const std::string exact = ExactHostName(component);
  struct stat status {};
  if (host_.Lstat(folder, exact, status) == 0) {
    entry = exact;
    return 0;
  }
  if (component.find('~') == std::string::npos && Crowded(folder)) {
    std::vector<std::string> held;
    if (HeldSpellings(folder, component, 1, held) == 0) {
      if (!held.empty()) entry = std::move(held.front());
      return 0;
    }
  }
  std::vector<std::string> names;
  if (int listed = host_.ListDirectory(folder, names); listed < 0) return AsWalkError(listed);
  std::optional<std::string> found =
      FindHostName(std::move(names), component, KindsByStat(host_, folder));
  if (found) entry = std::move(*found);
  return 0;
}

bool PosixDosFiles::Crowded(int folder) {
  struct stat status {};
  return host_.Fstat(folder, status) == 0 && status.st_size >= crowdedFolderBytes_;
}

int PosixDosFiles::HeldSpellings(int folder, const std::string& component, std::size_t limit,
                                 std::vector<std::string>& held) {
  held.clear();
  for (std::string& spelling : OwnNameSpellings(component)) {
    if (held.size() == limit) break;
    struct stat status {};
    const int looked = host_.Lstat(folder, spelling, status);
    if (looked == 0) {
      held.push_back(std::move(spelling));
    } else if (looked != -ENOENT) {
      return 1;
    }
  }
  return 0;
}

int PosixDosFiles::WalkFolder(const FullName& name, int& folder, bool& owned, std::string* path) {
  owned = false;
  const Drive* drive = nullptr;
  for (const Drive& each : drives_) {
    if (each.letter == name.drive) drive = &each;
  }
  if (drive == nullptr) return -ENOTDIR;
  if (drive->folder < 0) return AsWalkError(drive->folder);
  folder = drive->folder;
  if (path) *path = drive->path;
  std::string entry;
  for (std::size_t i = 0; i + 1 < name.components.size(); ++i) {
    int result = FindEntry(folder, name.components[i], entry);
    if (result == 0 && entry.empty()) result = -ENOTDIR;
    // Each folder opened from the one before it: links are followed as the path names them.
    const int next = result < 0 ? result : host_.Open(folder, entry, kFolderFlags, 0);
    if (owned) host_.Close(folder);
    if (next < 0) return AsWalkError(next);
    folder = next;
    owned = true;
    if (path) *path += '/' + entry;
  }
  return 0;
}

int PosixDosFiles::LocateFolder(const FullName& name, Folder& folder, std::string* path) {
  if (held_.drive == name.drive && held_.components.size() + 1 == name.components.size() &&
      std::equal(held_.components.begin(), held_.components.end(), name.components.begin())) {
    if (held_.folder < 0) return held_.folder;
    folder = Folder(&host_, held_.folder, false);
    if (path) *path = held_.path;
    return 0;
  }
  int descriptor = -1;
  bool owned = false;
  if (int result = WalkFolder(name, descriptor, owned, path); result < 0) return result;
  folder = Folder(&host_, descriptor, owned);
  return 0;
}

int PosixDosFiles::Locate(const FullName& name, Located& located, bool withPath) {
  located.entry.clear();
  if (int result = LocateFolder(name, located.folder, withPath ? &located.path : nullptr);
      result < 0) {
    return result;
  }
  if (name.components.empty()) return 0;
  return FindEntry(located.folder.Descriptor(), name.components.back(), located.entry);
}

FileError PosixDosFiles::HostPath(const FullName& name, std::string& path) {
  Located located;
  if (int result = Locate(name, located, true); result < 0) return Answer(result);
  path = located.path;
  if (!name.components.empty()) {
    path += '/';
    path += located.entry.empty() ? Cp437ToUtf8(name.components.back()) : located.entry;
  }
  return FileError::kNone;
}

FileError PosixDosFiles::Open(const FullName& name, Access access, FileHandle& handle) {
  int result = OpenFile(name, access);
  if (result >= 0) handle = static_cast<FileHandle>(result);
  return Answer(result);
}

int PosixDosFiles::OpenFile(const FullName& name, Access access) {
  if (name.components.empty()) return -EISDIR;  // the root directory
  Located located;
  if (int result = Locate(name, located); result < 0) return result;
  if (located.entry.empty()) return -ENOENT;
  const int folder = located.folder.Descriptor();

  // Looked at before the open, so that a FIFO or a device is never opened at all.
  struct stat status {};
  if (int result = host_.Lstat(folder, located.entry, status); result < 0) return result;
  if (S_ISLNK(status.st_mode)) {
    // What a link leads to may lie anywhere: it is read, never written.
    if (Writes(access)) return -EACCES;
    if (int result = host_.Stat(folder, located.entry, status); result < 0) return result;
  }
  if (int result = CheckFile(status, access); result < 0) return result;

  int flags = access == Access::kReadWrite   ? O_RDWR
              : access == Access::kWriteOnly ? O_WRONLY
                                             : O_RDONLY;
  // O_NOFOLLOW: a name made a link since the look is refused rather than written through.
  if (Writes(access)) flags |= O_NOFOLLOW;
  int fd = host_.Open(folder, located.entry, flags | kOpenFlags, 0);
  if (fd < 0) return fd;
  // And again after it, since the name may have been given to something else in between.
  int result = host_.Fstat(fd, status);
  if (result == 0) result = CheckFile(status, access);
  if (result < 0) {
    host_.Close(fd);
    return result;
  }
  return fd;
}

FileError PosixDosFiles::Create(const FullName& name) {
  if (name.components.empty()) return FileError::kIsFolder;
  Located located;
  if (int result = Locate(name, located); result < 0) return Answer(result);
  if (!located.entry.empty()) return FileError::kNone;
  // O_EXCL: a file that appeared since the lookup is left as it is, never emptied.
  int fd = host_.Open(located.folder.Descriptor(), Cp437ToUtf8(name.components.back()),
                      O_WRONLY | O_CREAT | O_EXCL | kOpenFlags, 0666);
  if (fd == -EEXIST) return FileError::kNone;
  if (fd < 0) return Answer(fd);
  return Answer(host_.Close(fd));
}

FileError PosixDosFiles::CreateNew(const FullName& name, FileHandle& handle) {
  int result = CreateNewFile(name);
  if (result >= 0) handle = static_cast<FileHandle>(result);
  return Answer(result);
}

int PosixDosFiles::CreateNewFile(const FullName& name) {
  if (name.components.empty()) return -EISDIR;
  Located located;
  if (int result = Locate(name, located); result < 0) return result;
  const int folder = located.folder.Descriptor();
  if (!located.entry.empty()) {
    struct stat status {};
    if (int result = host_.Lstat(folder, located.entry, status); result < 0) return result;
    // A link goes whatever it leads to; a directory, FIFO or device stays, and so does a
    // read-only file, which DOS never lets an output open empty.
    if (!S_ISLNK(status.st_mode)) {
      if (int result = CheckFile(status, Access::kWriteOnly); result < 0) return result;
    }
    // unlinkat(2) removes a link itself, and a file with a second name keeps its bytes there.
    if (int removed = host_.Unlink(folder, located.entry); removed < 0 && removed != -ENOENT) {
      return removed;
    }
  }
  // O_EXCL (which never follows a link): a name taken again since the removal is refused.
  return host_.Open(folder, Cp437ToUtf8(name.components.back()),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | kOpenFlags, S_IRUSR | S_IWUSR);
}

FileError PosixDosFiles::Close(FileHandle handle) {
  return Answer(host_.Close(Descriptor(handle)));
}

FileError PosixDosFiles::Read(FileHandle handle, std::int64_t offset, char* data, std::size_t size,
                              std::size_t& count) {
  std::int64_t result = host_.Pread(Descriptor(handle), data, size, offset);
  count = result < 0 ? 0 : static_cast<std::size_t>(result);
  return Answer(result);
}

FileError PosixDosFiles::Write(FileHandle handle, std::int64_t offset, const char* data,
                               std::size_t size, std::size_t& count) {
  std::int64_t result = host_.Pwrite(Descriptor(handle), data, size, offset);
  count = result < 0 ? 0 : static_cast<std::size_t>(result);
  return Answer(result);
}

FileError PosixDosFiles::Length(FileHandle handle, std::int64_t& length) {
  struct stat status {};
  if (int result = host_.Fstat(Descriptor(handle), status); result < 0) return Answer(result);
  length = status.st_size;
  return FileError::kNone;
}

FileError PosixDosFiles::Identify(FileHandle handle, FileIdentity& identity) {
  struct stat status {};
  if (int result = host_.Fstat(Descriptor(handle), status); result < 0) return Answer(result);
  identity = IdentityOf(status);
  return FileError::kNone;
}

FileError PosixDosFiles::IdentifyName(const FullName& name, FileIdentity& identity) {
  if (name.components.empty()) return FileError::kIsFolder;
  Located located;
  if (int result = Locate(name, located); result < 0) return Answer(result);
  if (located.entry.empty()) return FileError::kNotFound;
  struct stat status {};
  if (int result = host_.Stat(located.folder.Descriptor(), located.entry, status); result < 0) {
    return Answer(result);
  }
  identity = IdentityOf(status);
  return FileError::kNone;
}

FileError PosixDosFiles::HostNamesOf(const FullName& name, int& count) {
  count = 0;
  if (name.components.empty()) return FileError::kNone;
  Folder located;
  if (int result = LocateFolder(name, located); result < 0) return Answer(result);
  const int folder = located.Descriptor();
  const std::string& dosName = name.components.back();
  if (Crowded(folder)) {
    std::vector<std::string> held;
    if (HeldSpellings(folder, dosName, SIZE_MAX, held) == 0) {
      count = static_cast<int>(held.size());
      return FileError::kNone;
    }
  }
  std::vector<std::string> names;
  if (int result = host_.ListDirectory(folder, names); result < 0) {
    return Answer(AsWalkError(result));
  }
  count = static_cast<int>(std::count_if(names.begin(), names.end(), [&](const std::string& entry) {
    return IsOwnDosName(entry, dosName);
  }));
  return FileError::kNone;
}

FileError PosixDosFiles::TakeOwnerAndMode(FileHandle handle, const FileIdentity& from) {
  const int fd = Descriptor(handle);
  mode_t mode = from.mode & 07777;
  // EPERM: not the owner's to give away; EINVAL: an owner this user namespace cannot name.
  if (int owned = host_.Fchown(fd, from.owner, from.group); owned == -EPERM || owned == -EINVAL) {
    mode &= 0777;  // set-ID bits would now name this process's owner
  } else if (owned < 0) {
    return Answer(owned);
  }
  // After the owner: a change of owner clears the set-ID bits.
  return Answer(host_.Fchmod(fd, mode));
}

FileError PosixDosFiles::Flush(FileHandle handle) {
  return Answer(SyncResult(host_.Fsync(Descriptor(handle))));
}

FileError PosixDosFiles::FlushFolder(const FullName& name) {
  Folder folder;
  if (int result = LocateFolder(name, folder); result < 0) return Answer(result);
  return Answer(SyncResult(host_.Fsync(folder.Descriptor())));
}

FileError PosixDosFiles::FindFiles(const FullName& pattern, std::vector<FileMatch>& matches) {
  matches.clear();
  if (pattern.components.empty()) return FileError::kNone;
  Folder located;
  if (int result = LocateFolder(pattern, located); result < 0) return Answer(result);
  const int folder = located.Descriptor();

  // A name without wildcards matches only the entry it stands for; a pattern, any named entry.
  const std::string& last = pattern.components.back();
  std::vector<NamedEntry> named;
  if (!HasWildcards(last)) {
    std::string entry;
    if (int result = FindEntry(folder, last, entry); result < 0) return Answer(result);
    if (!entry.empty()) named.push_back({std::move(entry), last});
  } else {
    NameTable table;
    if (int result = NameTable::OfFolder(host_, folder, KindsByStat(host_, folder), table);
        result < 0) {
      return Answer(AsWalkError(result));
    }
    named = table.Matching(last);
  }

  const std::string folderText = pattern.text.substr(0, pattern.text.size() - last.size());
  for (NamedEntry& entry : named) {
    struct stat status {};
    if (host_.Stat(folder, entry.hostName, status) < 0 || !S_ISREG(status.st_mode)) continue;
    FullName name{pattern.drive, folderText + entry.dosName, pattern.components};
    name.components.back() = std::move(entry.dosName);
    matches.push_back(
        FileMatch{std::move(name), (status.st_mode & S_IWUSR) == 0, std::move(entry.hostName)});
  }
  return FileError::kNone;
}

FileError PosixDosFiles::Delete(const FileMatch& match) {
  if (match.readOnly) return FileError::kAccessDenied;
  Folder folder;
  if (int result = LocateFolder(match.name, folder); result < 0) return Answer(result);
  // The entry is the host name of the file that matched, in its folder.
  return Answer(host_.Unlink(folder.Descriptor(), match.entry));
}

int PosixDosFiles::StillTheFile(int folder, const std::string& entry, int fd, struct stat& status) {
  struct stat held {};
  if (int result = host_.Fstat(fd, held); result < 0) return result;
  const int looked = host_.Lstat(folder, entry, status);
  if (looked == -ENOENT) return kChangedAnswer;
  if (looked < 0) return looked;
  // A link is never the file held, even one that leads to it.
  if (!S_ISREG(status.st_mode) || status.st_dev != held.st_dev || status.st_ino != held.st_ino) {
    return kChangedAnswer;
  }
  return 0;
}

FileError PosixDosFiles::DeleteHeld(FileHandle handle, const FullName& name) {
  if (name.components.empty()) return FileError::kIsFolder;
  Located located;
  if (int result = Locate(name, located); result < 0) return Answer(result);
  if (located.entry.empty()) return FileError::kChanged;
  const int folder = located.folder.Descriptor();
  struct stat status {};
  if (int result = StillTheFile(folder, located.entry, Descriptor(handle), status); result < 0) {
    return Answer(result);
  }
  if ((status.st_mode & S_IWUSR) == 0) return FileError::kAccessDenied;
  return Answer(host_.Unlink(folder, located.entry));
}

FileError PosixDosFiles::Rename(const FullName& oldName, const FullName& newName) {
  return Answer(RenameFile(oldName, newName, -1));
}

FileError PosixDosFiles::RenameHeld(FileHandle handle, const FullName& oldName,
                                    const FullName& newName) {
  return Answer(RenameFile(oldName, newName, Descriptor(handle)));
}

int PosixDosFiles::RenameFile(const FullName& oldName, const FullName& newName, int heldFd) {
  if (oldName.components.empty()) return -ENOENT;
  Located from;
  if (int result = Locate(oldName, from); result < 0) return result;
  if (from.entry.empty()) return heldFd >= 0 ? kChangedAnswer : -ENOENT;
  if (newName.components.empty()) return -EEXIST;
  // Each drive is a folder tree of its own: a rename cannot leave it.
  if (newName.drive != oldName.drive) return -EXDEV;
  Located to;
  if (int result = Locate(newName, to); result < 0) return result;
  if (!to.entry.empty()) return -EEXIST;  // also a name that differs only in case

  const int fromFolder = from.folder.Descriptor();
  const int toFolder = to.folder.Descriptor();
  const std::string toEntry = Cp437ToUtf8(newName.components.back());
  // The file held must still be the one the old name leads to: what is renamed is what was
  // written, never a file put in its place since.
  if (heldFd >= 0) {
    struct stat status {};
    if (int result = StillTheFile(fromFolder, from.entry, heldFd, status); result < 0) {
      return result;
    }
  }
  int result = host_.RenameNoReplace(fromFolder, from.entry, toFolder, toEntry);
  if (result != -EINVAL && result != -ENOSYS && result != -EOPNOTSUPP) return result;

  // A file system without a rename that refuses to replace: a hard link refuses just as
  // atomically, and the old name goes after it.
  if (int linked = host_.Link(fromFolder, from.entry, toFolder, toEntry); linked < 0) {
    return linked;
  }
  if (int unlinked = host_.Unlink(fromFolder, from.entry); unlinked < 0) {
    host_.Unlink(toFolder, toEntry);  // back to the one name it had
    return unlinked;
  }
  return 0;
}

}  // namespace platform
