#include "platform/dos_files.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <utility>

#include "platform/cp437.h"

namespace platform {

namespace {

// Opens never wait on a FIFO or a device and never make one the controlling terminal.
constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

bool Writes(Access access) { return access != Access::kReadOnly; }

// -EISDIR for a directory and -EACCES for anything else that is not an ordinary file, or for
// an ordinary file whose read-only attribute forbids the access; else 0.
int CheckFile(const struct stat& status, Access access) {
  if (S_ISDIR(status.st_mode)) return -EISDIR;
  if (!S_ISREG(status.st_mode)) return -EACCES;
  if (Writes(access) && (status.st_mode & S_IWUSR) == 0) return -EACCES;
  return 0;
}

// A folder that cannot be listed because it is not there is a path that is not found.
int AsPathError(int error) { return error == -ENOENT ? -ENOTDIR : error; }

// The answer of an fsync, with a file system's "cannot sync this" (EINVAL, or EOPNOTSUPP from
// some) as success: such a file system has nothing to wait for.
int SyncResult(int result) { return result == -EINVAL || result == -EOPNOTSUPP ? 0 : result; }
static_assert(ENOTSUP == EOPNOTSUPP, "ENOTSUP needs a test of its own");

// The DOS name that a host name answers to, if any: none for a name without a CP437 form or
// one that is no valid 8.3 name.
std::optional<std::string> DosNameOfHostName(const std::string& name) {
  std::optional<std::string> bytes = Utf8ToCp437(name);
  if (!bytes) return std::nullopt;
  return DosNameOfEntry(*bytes);
}

}  // namespace

DosFiles::DosFiles(HostCalls& host, std::string driveFolder)
    : host_(host), root_(std::move(driveFolder)) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

int DosFiles::SortedNames(const std::string& folder, std::vector<std::string>& names) {
  int result = host_.ListDirectory(folder, names);
  if (result < 0) return result;
  std::sort(names.begin(), names.end());
  return 0;
}

std::string DosFiles::FindEntry(const std::vector<std::string>& names,
                                const std::string& component) {
  std::string exact = Cp437ToUtf8(component);
  if (std::binary_search(names.begin(), names.end(), exact)) return exact;
  for (const std::string& name : names) {
    std::optional<std::string> dosName = DosNameOfHostName(name);
    if (dosName && *dosName == component) return name;
  }
  return {};
}

int DosFiles::LocateFolder(const FullName& name, std::string& folder) {
  folder = root_;
  std::vector<std::string> names;
  for (std::size_t i = 0; i + 1 < name.components.size(); ++i) {
    if (int result = SortedNames(folder, names); result < 0) return AsPathError(result);
    std::string entry = FindEntry(names, name.components[i]);
    if (entry.empty()) return -ENOTDIR;
    folder += '/';
    folder += entry;
  }
  return 0;
}

int DosFiles::Locate(const FullName& name, Located& located) {
  located.entry.clear();
  if (int result = LocateFolder(name, located.folder); result < 0) return result;
  if (name.components.empty()) return 0;
  std::vector<std::string> names;
  if (int result = SortedNames(located.folder, names); result < 0) return AsPathError(result);
  located.entry = FindEntry(names, name.components.back());
  return 0;
}

int DosFiles::HostPath(const FullName& name, std::string& path) {
  Located located;
  if (int result = Locate(name, located); result < 0) return result;
  path = located.folder;
  if (!name.components.empty()) {
    path += '/';
    path += located.entry.empty() ? Cp437ToUtf8(name.components.back()) : located.entry;
  }
  return 0;
}

int DosFiles::Open(const FullName& name, Access access) {
  if (name.components.empty()) return -EISDIR;  // the root directory
  Located located;
  if (int result = Locate(name, located); result < 0) return result;
  if (located.entry.empty()) return -ENOENT;
  std::string path = located.folder + '/' + located.entry;

  // Looked at before the open, so that a FIFO or a device is never opened at all.
  struct stat status {};
  if (int result = host_.Lstat(path, status); result < 0) return result;
  if (S_ISLNK(status.st_mode)) {
    // What a link leads to may lie anywhere: it is read, never written.
    if (Writes(access)) return -EACCES;
    if (int result = host_.Stat(path, status); result < 0) return result;
  }
  if (int result = CheckFile(status, access); result < 0) return result;

  int flags = access == Access::kReadWrite ? O_RDWR
              : access == Access::kWriteOnly ? O_WRONLY
                                             : O_RDONLY;
  // O_NOFOLLOW: a name made a link since the look is refused rather than written through.
  if (Writes(access)) flags |= O_NOFOLLOW;
  int handle = host_.Open(path, flags | kOpenFlags, 0);
  if (handle < 0) return handle;
  // And again after it, since the name may have been given to something else in between.
  int result = host_.Fstat(handle, status);
  if (result == 0) result = CheckFile(status, access);
  if (result < 0) {
    host_.Close(handle);
    return result;
  }
  return handle;
}

int DosFiles::Create(const FullName& name) {
  if (name.components.empty()) return -EISDIR;
  Located located;
  if (int result = Locate(name, located); result < 0) return result;
  if (!located.entry.empty()) return 0;
  std::string path = located.folder + '/' + Cp437ToUtf8(name.components.back());
  // O_EXCL: a file that appeared since the lookup is left as it is, never emptied.
  int handle = host_.Open(path, O_WRONLY | O_CREAT | O_EXCL | kOpenFlags, 0666);
  if (handle == -EEXIST) return 0;
  if (handle < 0) return handle;
  return host_.Close(handle);
}

int DosFiles::CreateNew(const FullName& name) {
  if (name.components.empty()) return -EISDIR;
  Located located;
  if (int result = Locate(name, located); result < 0) return result;
  if (!located.entry.empty()) {
    const std::string old = located.folder + '/' + located.entry;
    struct stat status {};
    if (int result = host_.Lstat(old, status); result < 0) return result;
    // A link goes whatever it leads to; a directory, FIFO or device stays, and so does a
    // read-only file, which DOS never lets an output open empty.
    if (!S_ISLNK(status.st_mode)) {
      if (int result = CheckFile(status, Access::kWriteOnly); result < 0) return result;
    }
    // unlink(2) removes a link itself, and a file with a second name keeps its bytes there.
    if (int removed = host_.Unlink(old); removed < 0 && removed != -ENOENT) return removed;
  }
  // O_EXCL (which never follows a link): a name taken again since the removal is refused.
  std::string path = located.folder + '/' + Cp437ToUtf8(name.components.back());
  return host_.Open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | kOpenFlags,
                    S_IRUSR | S_IWUSR);
}

int DosFiles::Close(int handle) { return host_.Close(handle); }

std::int64_t DosFiles::Read(int handle, std::int64_t offset, char* data, std::size_t size) {
  return host_.Pread(handle, data, size, offset);
}

std::int64_t DosFiles::Write(int handle, std::int64_t offset, const char* data,
                             std::size_t size) {
  return host_.Pwrite(handle, data, size, offset);
}

std::int64_t DosFiles::Length(int handle) {
  struct stat status {};
  if (int result = host_.Fstat(handle, status); result < 0) return result;
  return status.st_size;
}

namespace {

FileIdentity IdentityOf(const struct stat& status) {
  return FileIdentity{status.st_dev, status.st_ino,   status.st_size, status.st_ctim,
                      status.st_mode, status.st_uid, status.st_gid};
}

}  // namespace

bool SameUnchangedFile(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode && a.length == b.length &&
         a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec;
}

int DosFiles::Identify(int handle, FileIdentity& identity) {
  struct stat status {};
  if (int result = host_.Fstat(handle, status); result < 0) return result;
  identity = IdentityOf(status);
  return 0;
}

int DosFiles::IdentifyName(const FullName& name, FileIdentity& identity) {
  if (name.components.empty()) return -EISDIR;
  Located located;
  if (int result = Locate(name, located); result < 0) return result;
  if (located.entry.empty()) return -ENOENT;
  struct stat status {};
  if (int result = host_.Stat(located.folder + '/' + located.entry, status); result < 0) {
    return result;
  }
  identity = IdentityOf(status);
  return 0;
}

int DosFiles::HostNamesOf(const FullName& name) {
  if (name.components.empty()) return 0;
  std::string folder;
  if (int result = LocateFolder(name, folder); result < 0) return result;
  std::vector<std::string> names;
  if (int result = SortedNames(folder, names); result < 0) return AsPathError(result);
  int count = 0;
  for (const std::string& entry : names) {
    if (DosNameOfHostName(entry) == name.components.back()) ++count;
  }
  return count;
}

int DosFiles::TakeOwnerAndMode(int handle, const FileIdentity& from) {
  mode_t mode = from.mode & 07777;
  // EPERM: not the owner's to give away; EINVAL: an owner this user namespace cannot name.
  if (int owned = host_.Fchown(handle, from.owner, from.group);
      owned == -EPERM || owned == -EINVAL) {
    mode &= 0777;  // set-ID bits would now name this process's owner
  } else if (owned < 0) {
    return owned;
  }
  // After the owner: a change of owner clears the set-ID bits.
  return host_.Fchmod(handle, mode);
}

int DosFiles::Flush(int handle) { return SyncResult(host_.Fsync(handle)); }

int DosFiles::FlushFolder(const FullName& name) {
  std::string folder;
  if (int result = LocateFolder(name, folder); result < 0) return result;
  int handle = host_.Open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (handle < 0) return handle;
  int result = SyncResult(host_.Fsync(handle));
  int closed = host_.Close(handle);
  return result < 0 ? result : closed;
}

int DosFiles::FindFiles(const FullName& pattern, std::vector<FileMatch>& matches) {
  matches.clear();
  if (pattern.components.empty()) return 0;
  std::string folder;
  if (int result = LocateFolder(pattern, folder); result < 0) return result;
  std::vector<std::string> names;
  if (int result = SortedNames(folder, names); result < 0) return AsPathError(result);

  // One host entry for each DOS name: the exact one when there is one, else the first.
  const std::string& last = pattern.components.back();
  std::map<std::string, std::string> entryOfDosName;
  for (const std::string& name : names) {
    std::optional<std::string> dosName = DosNameOfHostName(name);
    if (!dosName || !MatchesPattern(last, *dosName)) continue;
    auto [at, added] = entryOfDosName.emplace(*dosName, name);
    if (!added && name == Cp437ToUtf8(*dosName)) at->second = name;
  }
  std::vector<std::pair<std::string, std::string>> chosen;  // host name, DOS name
  for (const auto& [dosName, entry] : entryOfDosName) chosen.emplace_back(entry, dosName);
  std::sort(chosen.begin(), chosen.end());

  std::string folderText = pattern.text.substr(0, pattern.text.size() - last.size());
  for (const auto& [entry, dosName] : chosen) {
    std::string path = folder + '/' + entry;
    struct stat status {};
    if (host_.Stat(path, status) < 0 || !S_ISREG(status.st_mode)) continue;
    matches.push_back(FileMatch{folderText + dosName, path, (status.st_mode & S_IWUSR) == 0});
  }
  return 0;
}

int DosFiles::Delete(const FileMatch& match) {
  if (match.readOnly) return -EACCES;
  return host_.Unlink(match.hostPath);
}

int DosFiles::Rename(const FullName& oldName, const FullName& newName) {
  if (oldName.components.empty()) return -ENOENT;
  Located from;
  if (int result = Locate(oldName, from); result < 0) return result;
  if (from.entry.empty()) return -ENOENT;
  if (newName.components.empty()) return -EEXIST;
  Located to;
  if (int result = Locate(newName, to); result < 0) return result;
  if (!to.entry.empty()) return -EEXIST;  // also a name that differs only in case

  std::string fromPath = from.folder + '/' + from.entry;
  std::string toPath = to.folder + '/' + Cp437ToUtf8(newName.components.back());
  int result = host_.RenameNoReplace(fromPath, toPath);
  if (result != -EINVAL && result != -ENOSYS && result != -EOPNOTSUPP) return result;

  // A file system without a rename that refuses to replace: a hard link refuses just as
  // atomically, and the old name goes after it.
  if (int linked = host_.Link(fromPath, toPath); linked < 0) return linked;
  if (int unlinked = host_.Unlink(fromPath); unlinked < 0) {
    host_.Unlink(toPath);  // back to the one name it had
    return unlinked;
  }
  return 0;
}

}  // namespace platform
