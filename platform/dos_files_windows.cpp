#include "platform/dos_files_windows.h"

#include <algorithm>
#include <climits>
#include <cwctype>
#include <optional>
#include <utility>

#include "platform/cp437.h"
#include "platform/short_names.h"
#include "platform/wide_text_windows.h"
#include "platform/win32_errors_windows.h"

namespace platform {
namespace {

FileError LastError() { return FileErrorOfWin32(GetLastError()); }

bool Writes(Access access) { return access != Access::kReadOnly; }

bool IsFolder(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
bool IsLink(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
bool IsReadOnly(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_READONLY) != 0; }

// The CP437 DOS name of a host name that is a valid 8.3 name as it stands.
std::optional<std::string> OwnName(const std::wstring& hostName) {
  if (hostName.empty()) return std::nullopt;
  std::optional<std::string> bytes = Utf8ToCp437(Narrow(hostName));
  if (!bytes) return std::nullopt;
  return DosNameOfEntry(*bytes);
}

std::wstring Component(const std::string& dosName) { return Widen(Cp437ToUtf8(dosName)); }

OVERLAPPED At(std::int64_t offset) {
  OVERLAPPED overlapped{};
  overlapped.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
  overlapped.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  return overlapped;
}

DWORD ChunkOf(std::size_t size) { return size > INT_MAX ? INT_MAX : static_cast<DWORD>(size); }

// 100-nanosecond ticks since 1601, as seconds and nanoseconds.
std::pair<std::int64_t, std::int64_t> TimeOf(const FILETIME& time) {
  const std::uint64_t ticks =
      static_cast<std::uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
  return {static_cast<std::int64_t>(ticks / 10'000'000),
          static_cast<std::int64_t>(ticks % 10'000'000) * 100};
}

FileError IdentityOf(HANDLE file, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(file, &information)) return LastError();
  const auto [seconds, nanoseconds] = TimeOf(information.ftLastWriteTime);
  identity = FileIdentity{
      .device = information.dwVolumeSerialNumber,
      .fileNumber =
          static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow,
      .length = static_cast<std::int64_t>(
          static_cast<std::uint64_t>(information.nFileSizeHigh) << 32 | information.nFileSizeLow),
      .changedSeconds = seconds,
      .changedNanoseconds = nanoseconds,
      .mode = information.dwFileAttributes};
  return FileError::kNone;
}

// The drive letters Windows has, the current one first, each with its current directory in
// DOS names (the root where a folder on it has none, or the drive cannot tell).
DriveTable RealDrives();

}  // namespace

std::vector<WindowsEntry> NameEntries(const std::vector<WIN32_FIND_DATAW>& found) {
  std::vector<WindowsEntry> entries;
  std::vector<std::string> needAlias;  // host names (UTF-8) without a DOS name of their own
  for (const WIN32_FIND_DATAW& data : found) {
    WindowsEntry entry{data.cFileName, "", data.dwFileAttributes};
    if (entry.hostName == L"." || entry.hostName == L"..") continue;
    if (std::optional<std::string> shortName = OwnName(data.cAlternateFileName)) {
      entry.dosName = *shortName;
    } else if (std::optional<std::string> own = OwnName(entry.hostName)) {
      entry.dosName = *own;
    } else {
      needAlias.push_back(Narrow(entry.hostName));
    }
    entries.push_back(std::move(entry));
  }
  if (needAlias.empty()) return entries;
  std::vector<NamedEntry> aliases = GiveDosNames(needAlias, [&](const std::string& hostName) {
    const auto at = std::find_if(entries.begin(), entries.end(), [&](const WindowsEntry& e) {
      return Narrow(e.hostName) == hostName;
    });
    if (at == entries.end() || IsLink(at->attributes)) return EntryKind::kOther;
    return IsFolder(at->attributes) ? EntryKind::kFolder : EntryKind::kFile;
  });
  for (const NamedEntry& alias : aliases) {
    for (WindowsEntry& entry : entries) {
      if (entry.dosName.empty() && Narrow(entry.hostName) == alias.hostName) {
        entry.dosName = alias.dosName;
      }
    }
  }
  return entries;
}

namespace {

DriveTable RealDrives() {
  std::wstring current(MAX_PATH, L'\0');
  const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data());
  current.resize(length < current.size() ? length : 0);
  const wchar_t currentLetter =
      current.size() >= 2 && current[1] == L':' ? static_cast<wchar_t>(towupper(current[0])) : 0;

  DriveTable drives;
  const DWORD letters = GetLogicalDrives();
  for (int index = 0; index < 26; ++index) {
    if ((letters & (1u << index)) == 0) continue;
    const wchar_t letter = static_cast<wchar_t>(L'A' + index);
    DosCurrentDirectory drive{static_cast<char>('A' + index), ""};
    // The drive's own current directory, as the process keeps it ("=D:"); the folder names on
    // it in DOS names, walked from the root.
    wchar_t full[MAX_PATH] = {};
    const wchar_t relative[] = {letter, L':', 0};
    const DWORD got = GetFullPathNameW(relative, MAX_PATH, full, nullptr);
    std::wstring path(full, got < MAX_PATH ? got : 0);
    std::wstring folder = std::wstring{letter, L':', L'\\'};
    std::string dosPath;
    for (std::size_t at = 3; at < path.size();) {
      std::size_t end = path.find(L'\\', at);
      if (end == std::wstring::npos) end = path.size();
      const std::wstring component = path.substr(at, end - at);
      at = end + 1;
      if (component.empty()) continue;
      WIN32_FIND_DATAW data{};
      HANDLE search = FindFirstFileW((folder + component).c_str(), &data);
      if (search == INVALID_HANDLE_VALUE) {
        dosPath.clear();
        break;
      }
      FindClose(search);
      std::vector<WindowsEntry> named = NameEntries({data});
      if (named.empty() || named[0].dosName.empty()) {
        dosPath.clear();
        break;
      }
      dosPath += (dosPath.empty() ? "" : "\\") + named[0].dosName;
      folder += component + L'\\';
    }
    drive.path = dosPath;
    if (letter == currentLetter) {
      drives.insert(drives.begin(), drive);
    } else {
      drives.push_back(drive);
    }
  }
  return drives;
}

}  // namespace

WindowsDosFiles::WindowsDosFiles()
    // An empty card reader or a gone share answers "not ready" instead of a system dialog.
    : previousErrorMode_(SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX)) {
  drives_ = RealDrives();
}

WindowsDosFiles::~WindowsDosFiles() {
  for (HANDLE file : files_) {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
  SetErrorMode(previousErrorMode_);
}

HANDLE WindowsDosFiles::Find(FileHandle handle) const {
  const auto index = static_cast<std::int64_t>(handle);
  if (index < 0 || index >= static_cast<std::int64_t>(files_.size())) return INVALID_HANDLE_VALUE;
  return files_[static_cast<std::size_t>(index)];
}

FileHandle WindowsDosFiles::Keep(HANDLE file) {
  const auto free = std::find(files_.begin(), files_.end(), INVALID_HANDLE_VALUE);
  if (free != files_.end()) {
    *free = file;
    return static_cast<FileHandle>(free - files_.begin());
  }
  files_.push_back(file);
  return static_cast<FileHandle>(files_.size() - 1);
}

FileError WindowsDosFiles::ListFolder(const std::wstring& folder,
                                      std::vector<WindowsEntry>& entries) {
  entries.clear();
  std::vector<WIN32_FIND_DATAW> found;
  WIN32_FIND_DATAW data{};
  HANDLE search = FindFirstFileW((folder + L"*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return FileError::kNone;  // an empty root
    const FileError meaning = FileErrorOfWin32(error);
    return meaning == FileError::kNotFound ? FileError::kPathNotFound : meaning;
  }
  do {
    found.push_back(data);
  } while (FindNextFileW(search, &data));
  const DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) return FileErrorOfWin32(error);
  entries = NameEntries(found);
  return FileError::kNone;
}

FileError WindowsDosFiles::LocateFolder(const FullName& name, std::wstring& folder) {
  const bool known = std::any_of(drives_.begin(), drives_.end(), [&](const DosCurrentDirectory& d) {
    return d.drive == name.drive;
  });
  if (!known) return FileError::kPathNotFound;
  folder = std::wstring{static_cast<wchar_t>(name.drive), L':', L'\\'};
  for (std::size_t i = 0; i + 1 < name.components.size(); ++i) {
    std::vector<WindowsEntry> entries;
    if (FileError error = ListFolder(folder, entries); error != FileError::kNone) return error;
    const auto at = std::find_if(entries.begin(), entries.end(), [&](const WindowsEntry& e) {
      return e.dosName == name.components[i];
    });
    if (at == entries.end() || !IsFolder(at->attributes)) return FileError::kPathNotFound;
    folder += at->hostName + L'\\';
  }
  return FileError::kNone;
}

FileError WindowsDosFiles::Locate(const FullName& name, Located& located) {
  located = Located{};
  if (FileError error = LocateFolder(name, located.folder); error != FileError::kNone) {
    return error;
  }
  if (name.components.empty()) return FileError::kNone;
  std::vector<WindowsEntry> entries;
  if (FileError error = ListFolder(located.folder, entries); error != FileError::kNone) {
    return error;
  }
  const auto at = std::find_if(entries.begin(), entries.end(), [&](const WindowsEntry& e) {
    return e.dosName == name.components.back();
  });
  if (at != entries.end()) located.entry = *at;
  return FileError::kNone;
}

FileError WindowsDosFiles::Open(const FullName& name, Access access, FileHandle& handle) {
  if (name.components.empty()) return FileError::kIsFolder;
  Located located;
  if (FileError error = Locate(name, located); error != FileError::kNone) return error;
  if (located.entry.hostName.empty()) return FileError::kNotFound;
  const DWORD attributes = located.entry.attributes;
  if (IsFolder(attributes)) return FileError::kIsFolder;
  // Read through a link, never write through one; the read-only attribute is checked here too,
  // for Wine, which leaves it to the host's file modes.
  if (Writes(access) && (IsLink(attributes) || IsReadOnly(attributes))) {
    return FileError::kAccessDenied;
  }
  const DWORD wanted = access == Access::kReadWrite   ? GENERIC_READ | GENERIC_WRITE
                       : access == Access::kWriteOnly ? GENERIC_WRITE
                                                      : GENERIC_READ;
  const DWORD share = Writes(access) ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
  const DWORD flags = Writes(access) ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
  HANDLE file = CreateFileW(located.Path().c_str(), wanted, share | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError();
  if (GetFileType(file) != FILE_TYPE_DISK) {  // a device under a file's name
    CloseHandle(file);
    return FileError::kAccessDenied;
  }
  handle = Keep(file);
  return FileError::kNone;
}

FileError WindowsDosFiles::Create(const FullName& name) {
  if (name.components.empty()) return FileError::kIsFolder;
  Located located;
  if (FileError error = Locate(name, located); error != FileError::kNone) return error;
  if (!located.entry.hostName.empty()) return FileError::kNone;  // never emptied
  HANDLE file =
      CreateFileW((located.folder + Component(name.components.back())).c_str(), GENERIC_WRITE,
                  FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const FileError error = LastError();
    return error == FileError::kExists ? FileError::kNone : error;
  }
  return CloseHandle(file) ? FileError::kNone : LastError();
}

FileError WindowsDosFiles::CreateNew(const FullName& name, FileHandle& handle) {
  if (name.components.empty()) return FileError::kIsFolder;
  Located located;
  if (FileError error = Locate(name, located); error != FileError::kNone) return error;
  std::wstring path = located.folder + Component(name.components.back());
  if (!located.entry.hostName.empty()) {
    const DWORD attributes = located.entry.attributes;
    if (IsFolder(attributes) && !IsLink(attributes)) return FileError::kIsFolder;
    if (!IsLink(attributes) && IsReadOnly(attributes)) return FileError::kAccessDenied;
    // A link goes as a link (a folder link with RemoveDirectoryW), never through to its target.
    path = located.Path();
    const BOOL removed =
        IsFolder(attributes) ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str());
    if (!removed) return LastError();
  }
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError();
  handle = Keep(file);
  return FileError::kNone;
}

FileError WindowsDosFiles::Close(FileHandle handle) {
  HANDLE file = Find(handle);
  if (file == INVALID_HANDLE_VALUE) return FileError::kOther;
  files_[static_cast<std::size_t>(handle)] = INVALID_HANDLE_VALUE;
  return CloseHandle(file) ? FileError::kNone : LastError();
}

FileError WindowsDosFiles::Read(FileHandle handle, std::int64_t offset, char* data,
                                std::size_t size, std::size_t& count) {
  count = 0;
  HANDLE file = Find(handle);
  if (file == INVALID_HANDLE_VALUE) return FileError::kOther;
  OVERLAPPED where = At(offset);
  DWORD got = 0;
  if (!ReadFile(file, data, ChunkOf(size), &got, &where)) {
    return GetLastError() == ERROR_HANDLE_EOF ? FileError::kNone : LastError();
  }
  count = got;
  return FileError::kNone;
}

FileError WindowsDosFiles::Write(FileHandle handle, std::int64_t offset, const char* data,
                                 std::size_t size, std::size_t& count) {
  count = 0;
  HANDLE file = Find(handle);
  if (file == INVALID_HANDLE_VALUE) return FileError::kOther;
  OVERLAPPED where = At(offset);
  DWORD wrote = 0;
  if (!WriteFile(file, data, ChunkOf(size), &wrote, &where)) return LastError();
  count = wrote;
  return FileError::kNone;
}

FileError WindowsDosFiles::Length(FileHandle handle, std::int64_t& length) {
  HANDLE file = Find(handle);
  if (file == INVALID_HANDLE_VALUE) return FileError::kOther;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) return LastError();
  length = size.QuadPart;
  return FileError::kNone;
}

FileError WindowsDosFiles::Identify(FileHandle handle, FileIdentity& identity) {
  HANDLE file = Find(handle);
  if (file == INVALID_HANDLE_VALUE) return FileError::kOther;
  return IdentityOf(file, identity);
}

FileError WindowsDosFiles::IdentifyName(const FullName& name, FileIdentity& identity) {
  Located located;
  if (FileError error = Locate(name, located); error != FileError::kNone) return error;
  if (!name.components.empty() && located.entry.hostName.empty()) return FileError::kNotFound;
  // No access asked: the identity of a file that someone holds open is still read.
  HANDLE file =
      CreateFileW(located.Path().c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError();
  const FileError error = IdentityOf(file, identity);
  CloseHandle(file);
  return error;
}

FileError WindowsDosFiles::HostNamesOf(const FullName& name, int& count) {
  count = 0;
  std::wstring folder;
  if (FileError error = LocateFolder(name, folder); error != FileError::kNone) return error;
  if (name.components.empty()) return FileError::kNone;
  std::vector<WindowsEntry> entries;
  if (FileError error = ListFolder(folder, entries); error != FileError::kNone) return error;
  count =
      static_cast<int>(std::count_if(entries.begin(), entries.end(), [&](const WindowsEntry& e) {
        return e.dosName == name.components.back();
      }));
  return FileError::kNone;
}

FileError WindowsDosFiles::TakeOwnerAndMode(FileHandle handle, const FileIdentity&) {
  return Find(handle) == INVALID_HANDLE_VALUE ? FileError::kOther : FileError::kNone;
}

FileError WindowsDosFiles::Flush(FileHandle handle) {
  HANDLE file = Find(handle);
  if (file == INVALID_HANDLE_VALUE) return FileError::kOther;
  return FlushFileBuffers(file) ? FileError::kNone : LastError();
}

FileError WindowsDosFiles::FlushFolder(const FullName& name) {
  std::wstring folder;
  return LocateFolder(name, folder);
}

FileError WindowsDosFiles::FindFiles(const FullName& pattern, std::vector<FileMatch>& matches) {
  matches.clear();
  if (pattern.components.empty()) return FileError::kNone;
  std::wstring folder;
  if (FileError error = LocateFolder(pattern, folder); error != FileError::kNone) return error;
  std::vector<WindowsEntry> entries;
  if (FileError error = ListFolder(folder, entries); error != FileError::kNone) return error;
  std::sort(entries.begin(), entries.end(),
            [](const WindowsEntry& a, const WindowsEntry& b) { return a.hostName < b.hostName; });
  const std::string& last = pattern.components.back();
  const std::string folderText = pattern.text.substr(0, pattern.text.size() - last.size());
  for (const WindowsEntry& entry : entries) {
    const DWORD attributes = entry.attributes;
    if (entry.dosName.empty() || IsFolder(attributes) ||
        (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DEVICE)) != 0 ||
        !MatchesPattern(last, entry.dosName)) {
      continue;
    }
    FullName name{pattern.drive, folderText + entry.dosName, pattern.components};
    name.components.back() = entry.dosName;
    matches.push_back(FileMatch{std::move(name), IsReadOnly(attributes), Narrow(entry.hostName)});
  }
  return FileError::kNone;
}

FileError WindowsDosFiles::Delete(const FileMatch& match) {
  if (match.readOnly) return FileError::kAccessDenied;
  // The very entry that matched: an alias may pass to another entry once one is deleted.
  std::wstring folder;
  if (FileError error = LocateFolder(match.name, folder); error != FileError::kNone) return error;
  if (match.entry.empty()) return FileError::kNotFound;
  return DeleteFileW((folder + Widen(match.entry)).c_str()) ? FileError::kNone : LastError();
}

FileError WindowsDosFiles::Rename(const FullName& oldName, const FullName& newName) {
  if (oldName.components.empty()) return FileError::kNotFound;
  if (newName.components.empty()) return FileError::kExists;
  Located from;
  if (FileError error = Locate(oldName, from); error != FileError::kNone) return error;
  if (from.entry.hostName.empty()) return FileError::kNotFound;
  Located to;
  if (FileError error = Locate(newName, to); error != FileError::kNone) return error;
  if (!to.entry.hostName.empty()) return FileError::kExists;
  // Without MOVEFILE_REPLACE_EXISTING Windows refuses a name that appeared an instant before.
  return MoveFileExW(from.Path().c_str(),
                     (to.folder + Component(newName.components.back())).c_str(),
                     MOVEFILE_WRITE_THROUGH)
             ? FileError::kNone
             : LastError();
}

}  // namespace platform
