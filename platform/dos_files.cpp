#include "platform/dos_files.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <map>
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
    std::optional<std::string> bytes = Utf8ToCp437(name);
    if (!bytes) continue;  // a host name that has no CP437 form cannot be named
    std::optional<std::string> dosName = DosNameOfEntry(*bytes);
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
  if (int result = host_.Stat(path, status); result < 0) return result;
  if (int result = CheckFile(status, access); result < 0) return result;

  int flags = access == Access::kReadWrite ? O_RDWR
              : access == Access::kWriteOnly ? O_WRONLY
                                             : O_RDONLY;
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

int DosFiles::Truncate(int handle, std::int64_t length) {
  return host_.Ftruncate(handle, length);
}

std::int64_t DosFiles::Links(int handle) {
  struct stat status {};
  if (int result = host_.Fstat(handle, status); result < 0) return result;
  return static_cast<std::int64_t>(status.st_nlink);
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
    std::optional<std::string> bytes = Utf8ToCp437(name);
    if (!bytes) continue;
    std::optional<std::string> dosName = DosNameOfEntry(*bytes);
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

int DosFiles::Remove(const FullName& name) {
  if (name.components.empty()) return -EISDIR;
  Located located;
  if (int result = Locate(name, located); result < 0) return result;
  if (located.entry.empty()) return -ENOENT;
  return host_.Unlink(located.folder + '/' + located.entry);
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
