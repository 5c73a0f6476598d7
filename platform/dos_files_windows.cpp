#include "platform/dos_files_windows.h"

#include <winternl.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cwctype>
#include <map>
#include <optional>
#include <set>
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

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE;

// Missing from mingw-w64's headers.
constexpr auto kStatusSharingViolation = static_cast<NTSTATUS>(0xC0000043);
constexpr auto kStatusNameNotFound = static_cast<NTSTATUS>(0xC0000034);
constexpr auto kStatusPathNotFound = static_cast<NTSTATUS>(0xC000003A);
// FILE_ID_INFO and its class, which the headers keep from a build for Windows 7 (there the
// class is refused, and the file index serves).
struct FileIdInformation {
  ULONGLONG volumeSerialNumber;
  BYTE fileId[16];
};
constexpr auto kFileIdInfo = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;

// The opens, listings and renames relative to a folder handle, which Win32 has no form of, from
// ntdll, which every Windows process has loaded. The rename goes there too: Wine's
// SetFileInformationByHandle takes the new name for a path from the current directory,
// whatever RootDirectory says.
struct NtCalls {
  NTSTATUS(NTAPI* createFile)
  (PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER, ULONG, ULONG, ULONG,
   ULONG, PVOID, ULONG);
  NTSTATUS(NTAPI* queryDirectory)
  (HANDLE, HANDLE, PVOID, PVOID, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS, BOOLEAN,
   PUNICODE_STRING, BOOLEAN);
  NTSTATUS(NTAPI* setInformation)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS);
  ULONG(NTAPI* errorOfStatus)(NTSTATUS);
};

template <typename Function>
void Load(HMODULE module, const char* name, Function& function) {
  function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

const NtCalls& Nt() {
  static const NtCalls calls = [] {
    NtCalls loaded{};
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    Load(ntdll, "NtCreateFile", loaded.createFile);
    Load(ntdll, "NtQueryDirectoryFile", loaded.queryDirectory);
    Load(ntdll, "NtSetInformationFile", loaded.setInformation);
    Load(ntdll, "RtlNtStatusToDosError", loaded.errorOfStatus);
    return loaded;
  }();
  return calls;
}

FileError StatusError(NTSTATUS status) {
  return NT_SUCCESS(status) ? FileError::kNone : FileErrorOfWin32(Nt().errorOfStatus(status));
}

UNICODE_STRING Counted(const std::wstring& text) {
  UNICODE_STRING counted{};
  counted.Buffer = const_cast<wchar_t*>(text.data());
  counted.Length = counted.MaximumLength = static_cast<USHORT>(text.size() * sizeof(wchar_t));
  return counted;
}

// Opens hostName (one component; empty: the folder itself again) in folder, as CreateFileW
// would (names without regard to case, synchronous), with ntdll's disposition and options.
NTSTATUS OpenIn(HANDLE folder, const std::wstring& hostName, ACCESS_MASK access, DWORD share,
                ULONG disposition, ULONG options, HANDLE& opened) {
  UNICODE_STRING name = Counted(hostName);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, folder, nullptr);
  IO_STATUS_BLOCK status{};
  opened = nullptr;
  return Nt().createFile(&opened, access | SYNCHRONIZE, &attributes, &status, nullptr,
                         FILE_ATTRIBUTE_NORMAL, share, disposition,
                         options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
}

// Gives the open file the name hostName in folder, never replacing a file that has it.
FileError RenameTo(HANDLE file, HANDLE folder, const std::wstring& hostName) {
  const std::size_t bytes = hostName.size() * sizeof(wchar_t);
  std::vector<std::byte> buffer(offsetof(FILE_RENAME_INFO, FileName) + bytes + sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = FALSE;
  rename->RootDirectory = folder;
  rename->FileNameLength = static_cast<DWORD>(bytes);
  std::copy_n(hostName.data(), hostName.size(), rename->FileName);
  IO_STATUS_BLOCK status{};
  return StatusError(Nt().setInformation(file, &status, buffer.data(),
                                         static_cast<ULONG>(buffer.size()), FileRenameInformation));
}

// Deletes the name the open file was opened by: the name at once where the volume can (POSIX
// semantics, Windows 10), else when the file's last handle closes.
FileError Dispose(HANDLE file) {
  DWORD flags = kDispositionDelete | kDispositionPosixSemantics;
  if (SetFileInformationByHandle(file, kFileDispositionInfoEx, &flags, sizeof flags)) {
    return FileError::kNone;
  }
  const DWORD error = GetLastError();
  if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED &&
      error != ERROR_INVALID_FUNCTION) {
    return FileErrorOfWin32(error);
  }
  FILE_DISPOSITION_INFO disposition{TRUE};
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition)
             ? FileError::kNone
             : LastError();
}

// Deletes the entry hostName of folder itself, a link as a link (a folder link as a folder).
FileError DeleteIn(HANDLE folder, const std::wstring& hostName, bool folderLink) {
  HANDLE file = nullptr;
  const ULONG options =
      FILE_OPEN_REPARSE_POINT | (folderLink ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE);
  if (FileError error = StatusError(OpenIn(folder, hostName, DELETE | FILE_READ_ATTRIBUTES,
                                           kShareAll, FILE_OPEN, options, file));
      error != FileError::kNone) {
    return error;
  }
  const FileError error = Dispose(file);
  CloseHandle(file);
  return error;
}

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
std::pair<std::int64_t, std::int64_t> TimeOf(std::uint64_t ticks) {
  return {static_cast<std::int64_t>(ticks / 10'000'000),
          static_cast<std::int64_t>(ticks % 10'000'000) * 100};
}

FileError IdentityOf(HANDLE file, FileIdentity& identity) {
  FILE_BASIC_INFO basic{};
  FILE_STANDARD_INFO standard{};
  if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) ||
      !GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard)) {
    return LastError();
  }
  const auto [seconds, nanoseconds] = TimeOf(static_cast<std::uint64_t>(basic.ChangeTime.QuadPart));
  identity = FileIdentity{.length = standard.EndOfFile.QuadPart,
                          .changedSeconds = seconds,
                          .changedNanoseconds = nanoseconds,
                          .mode = basic.FileAttributes};
  // The 128-bit id where the volume gives one (ReFS needs all of it; NTFS's high half is 0,
  // so there it is the file index), else the file index.
  FileIdInformation id{};
  if (GetFileInformationByHandleEx(file, kFileIdInfo, &id, sizeof id)) {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::copy_n(id.fileId, sizeof low, reinterpret_cast<BYTE*>(&low));
    std::copy_n(id.fileId + sizeof low, sizeof high, reinterpret_cast<BYTE*>(&high));
    identity.device = id.volumeSerialNumber;
    identity.fileNumber = low ^ high;
    return FileError::kNone;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(file, &information)) return LastError();
  identity.device = information.dwVolumeSerialNumber;
  identity.fileNumber =
      static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
  return FileError::kNone;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.fileNumber == b.fileNumber;
}

// The drive letters Windows has, the current one first, each with its current directory in
// DOS names (the root where a folder on it has none, or the drive cannot tell).
DriveTable RealDrives();

}  // namespace

std::vector<WindowsEntry> NameEntries(const std::vector<WIN32_FIND_DATAW>& found) {
  std::vector<WindowsEntry> entries;
  std::vector<std::optional<std::string>> shortNames;  // the volume's, as DOS names
  std::set<std::string> hostNames;                     // UTF-8
  for (const WIN32_FIND_DATAW& data : found) {
    WindowsEntry entry{data.cFileName, "", data.dwFileAttributes};
    if (entry.hostName == L"." || entry.hostName == L"..") continue;
    hostNames.insert(Narrow(entry.hostName));
    shortNames.push_back(OwnName(data.cAlternateFileName));
    entries.push_back(std::move(entry));
  }
  // GiveDosNames names them all at once, each entry by the one name it offers: its short name,
  // which keeps itself like a valid 8.3 name, or else its host name. So no alias takes a name
  // that an entry has, as written or from the volume. A short name that is another entry's host
  // name, or an earlier entry's short name, is left to that entry, as the volume would.
  std::map<std::string, std::size_t> offeredBy;  // the name offered, UTF-8: the entry's index
  std::set<std::string> shortNamesTaken;
  for (std::size_t index = 0; index < entries.size(); ++index) {
    std::string offered;
    if (const std::optional<std::string>& shortName = shortNames[index];
        shortName && !hostNames.contains(Cp437ToUtf8(*shortName)) &&
        shortNamesTaken.insert(*shortName).second) {
      offered = Cp437ToUtf8(*shortName);
    } else {
      offered = Narrow(entries[index].hostName);
    }
    offeredBy.emplace(std::move(offered), index);
  }
  std::vector<std::string> offered;
  for (const auto& [name, index] : offeredBy) offered.push_back(name);
  const std::vector<NamedEntry> named =
      GiveDosNames(std::move(offered), [&](const std::string& name) {
        const DWORD attributes = entries[offeredBy.at(name)].attributes;
        if (IsLink(attributes)) return EntryKind::kOther;
        return IsFolder(attributes) ? EntryKind::kFolder : EntryKind::kFile;
      });
  for (const NamedEntry& entry : named)
    entries[offeredBy.at(entry.hostName)].dosName = entry.dosName;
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

WindowsDosFiles::OwnedHandle& WindowsDosFiles::OwnedHandle::operator=(
    OwnedHandle&& other) noexcept {
  if (this != &other) {
    if (handle_ != nullptr) CloseHandle(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

WindowsDosFiles::OwnedHandle::~OwnedHandle() {
  if (handle_ != nullptr) CloseHandle(handle_);
}

namespace {

// A fresh handle of the folder open as folder, to list it: a folder handle keeps the first
// listing made through it (Wine) and the first pattern asked of it (Windows).
FileError ToList(HANDLE folder, HANDLE& listed) {
  return StatusError(
      OpenIn(folder, L"", FILE_LIST_DIRECTORY, kShareAll, FILE_OPEN, FILE_DIRECTORY_FILE, listed));
}

// The named entries of the folder open as folder, with the volume's short names.
FileError ListFolder(HANDLE folder, std::vector<WindowsEntry>& entries) {
  entries.clear();
  HANDLE listed = nullptr;
  if (FileError error = ToList(folder, listed); error != FileError::kNone) return error;
  std::vector<WIN32_FIND_DATAW> found;
  alignas(LONGLONG) std::byte buffer[64 * 1024];
  for (FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;;
       kind = FileIdBothDirectoryInfo) {
    if (!GetFileInformationByHandleEx(listed, kind, buffer, sizeof buffer)) {
      const DWORD error = GetLastError();
      // The end, or an empty root (without "." and "..").
      if (error == ERROR_NO_MORE_FILES || error == ERROR_FILE_NOT_FOUND) break;
      CloseHandle(listed);
      return FileErrorOfWin32(error);
    }
    for (std::size_t at = 0;;) {
      const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + at);
      WIN32_FIND_DATAW data{};
      data.dwFileAttributes = info->FileAttributes;
      const std::size_t length = std::min<std::size_t>(info->FileNameLength / sizeof(wchar_t),
                                                       std::size(data.cFileName) - 1);
      std::copy_n(info->FileName, length, data.cFileName);
      const std::size_t shortLength = std::min<std::size_t>(info->ShortNameLength / sizeof(wchar_t),
                                                            std::size(data.cAlternateFileName) - 1);
      std::copy_n(info->ShortName, shortLength, data.cAlternateFileName);
      found.push_back(data);
      if (info->NextEntryOffset == 0) break;
      at += info->NextEntryOffset;
    }
  }
  CloseHandle(listed);
  entries = NameEntries(found);
  return FileError::kNone;
}

// The entry named exactly hostName in folder, when there is one, looked up without listing
// the folder.
std::optional<WindowsEntry> ExactEntry(HANDLE folder, const std::wstring& hostName) {
  HANDLE again = nullptr;
  if (ToList(folder, again) != FileError::kNone) return std::nullopt;
  alignas(LONGLONG) std::byte buffer[sizeof(FILE_ID_BOTH_DIR_INFO) + MAX_PATH * sizeof(wchar_t)];
  IO_STATUS_BLOCK status{};
  UNICODE_STRING pattern = Counted(hostName);
  const NTSTATUS queried =
      Nt().queryDirectory(again, nullptr, nullptr, nullptr, &status, buffer, sizeof buffer,
                          FileIdBothDirectoryInformation, TRUE, &pattern, TRUE);
  CloseHandle(again);
  if (!NT_SUCCESS(queried)) return std::nullopt;
  const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer);
  // The pattern also matches another case or a short name.
  if (std::wstring_view(info->FileName, info->FileNameLength / sizeof(wchar_t)) != hostName) {
    return std::nullopt;
  }
  return WindowsEntry{hostName, "", info->FileAttributes};
}

// The entry of folder that the DOS name component stands for now, or an empty hostName.
FileError FindEntry(HANDLE folder, const std::string& component, WindowsEntry& entry) {
  entry = WindowsEntry{};
  // A name that is there as written is the one the folder's names give it: no listing.
  const std::wstring exact = Component(component);
  if (OwnName(exact) == component) {
    if (std::optional<WindowsEntry> found = ExactEntry(folder, exact)) {
      entry = std::move(*found);
      entry.dosName = component;
      return FileError::kNone;
    }
  }
  std::vector<WindowsEntry> entries;
  if (FileError error = ListFolder(folder, entries); error != FileError::kNone) return error;
  const auto at = std::find_if(entries.begin(), entries.end(),
                               [&](const WindowsEntry& e) { return e.dosName == component; });
  if (at != entries.end()) entry = *at;
  return FileError::kNone;
}

// kNone when entry of folder still is the open file itself (not a link to it), else kChanged
// or why it could not be looked at; named: what the name leads to.
FileError StillLeadsTo(HANDLE folder, const WindowsEntry& entry, HANDLE file, FileIdentity& named) {
  if (entry.hostName.empty()) return FileError::kChanged;
  HANDLE looked = nullptr;
  const NTSTATUS status = OpenIn(folder, entry.hostName, FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN,
                                 FILE_OPEN_REPARSE_POINT, looked);
  if (status == kStatusNameNotFound) return FileError::kChanged;
  if (FileError error = StatusError(status); error != FileError::kNone) return error;
  const FileError error = IdentityOf(looked, named);
  CloseHandle(looked);
  if (error != FileError::kNone) return error;
  FileIdentity held;
  if (FileError heldError = IdentityOf(file, held); heldError != FileError::kNone) {
    return heldError;
  }
  return IsLink(named.mode) || !SameFile(named, held) ? FileError::kChanged : FileError::kNone;
}

}  // namespace

bool WindowsDosFiles::InHeldFolder(const FullName& name) const {
  return held_.holding && name.drive == held_.drive && !name.components.empty() &&
         std::equal(held_.folders.begin(), held_.folders.end(), name.components.begin(),
                    name.components.end() - 1);
}

FileError WindowsDosFiles::WalkToFolder(const FullName& name, DWORD share,
                                        OwnedHandle& folder) const {
  const bool known = std::any_of(drives_.begin(), drives_.end(), [&](const DosCurrentDirectory& d) {
    return d.drive == name.drive;
  });
  if (!known) return FileError::kPathNotFound;
  const std::size_t folders = name.components.empty() ? 0 : name.components.size() - 1;
  const std::wstring root{static_cast<wchar_t>(name.drive), L':', L'\\'};
  HANDLE opened =
      CreateFileW(root.c_str(), kFolderAccess | SYNCHRONIZE, folders == 0 ? share : kShareAll,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    const FileError error = LastError();
    return error == FileError::kNotFound ? FileError::kPathNotFound : error;
  }
  folder = OwnedHandle(opened);
  for (std::size_t i = 0; i < folders; ++i) {
    WindowsEntry entry;
    if (FileError error = FindEntry(folder.get(), name.components[i], entry);
        error != FileError::kNone) {
      return error;
    }
    if (entry.hostName.empty() || !IsFolder(entry.attributes)) return FileError::kPathNotFound;
    const NTSTATUS status =
        OpenIn(folder.get(), entry.hostName, kFolderAccess, i + 1 == folders ? share : kShareAll,
               FILE_OPEN, FILE_DIRECTORY_FILE, opened);
    if (status == kStatusNameNotFound || status == kStatusPathNotFound) {
      return FileError::kPathNotFound;  // gone since the listing
    }
    if (FileError error = StatusError(status); error != FileError::kNone) return error;
    folder = OwnedHandle(opened);
  }
  return FileError::kNone;
}

FileError WindowsDosFiles::FolderOf(const FullName& name, Folder& folder) const {
  if (InHeldFolder(name)) {
    folder.handle = held_.handle.get();
    return held_.refusal;
  }
  if (FileError error = WalkToFolder(name, kShareAll, folder.walked); error != FileError::kNone) {
    return error;
  }
  folder.handle = folder.walked.get();
  return FileError::kNone;
}

FileError WindowsDosFiles::Locate(const FullName& name, Located& located) const {
  located.entry = WindowsEntry{};
  if (FileError error = FolderOf(name, located.folder); error != FileError::kNone) return error;
  if (name.components.empty()) return FileError::kNone;
  return FindEntry(located.folder.handle, name.components.back(), located.entry);
}

FileError WindowsDosFiles::HoldFolderOf(const FullName& name) {
  held_ = Held{};
  held_.holding = true;
  held_.drive = name.drive;
  if (!name.components.empty()) {
    held_.folders.assign(name.components.begin(), name.components.end() - 1);
  }
  // Shared for reading and writing, never for deleting: the folder cannot be renamed or
  // removed while it is held.
  held_.refusal = WalkToFolder(name, FILE_SHARE_READ | FILE_SHARE_WRITE, held_.handle);
  if (held_.refusal != FileError::kNone) held_.handle = OwnedHandle();
  return held_.refusal;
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
  const ACCESS_MASK wanted = access == Access::kReadWrite   ? GENERIC_READ | GENERIC_WRITE
                             : access == Access::kWriteOnly ? GENERIC_WRITE
                                                            : GENERIC_READ;
  const DWORD share =
      (Writes(access) ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE) | FILE_SHARE_DELETE;
  const ULONG options = FILE_NON_DIRECTORY_FILE | (Writes(access) ? FILE_OPEN_REPARSE_POINT : 0);
  // DELETE, so that DeleteHeld and RenameHeld act on this very file; a file that another
  // program holds open without sharing its deletion is opened without it.
  HANDLE file = nullptr;
  NTSTATUS status = OpenIn(located.folder.handle, located.entry.hostName, wanted | DELETE, share,
                           FILE_OPEN, options, file);
  if (status == kStatusSharingViolation) {
    status = OpenIn(located.folder.handle, located.entry.hostName, wanted, share, FILE_OPEN,
                    options, file);
  }
  if (FileError error = StatusError(status); error != FileError::kNone) return error;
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
  HANDLE file = nullptr;
  const FileError error =
      StatusError(OpenIn(located.folder.handle, Component(name.components.back()), GENERIC_WRITE,
                         FILE_SHARE_READ, FILE_CREATE, FILE_NON_DIRECTORY_FILE, file));
  if (error != FileError::kNone) return error == FileError::kExists ? FileError::kNone : error;
  return CloseHandle(file) ? FileError::kNone : LastError();
}

FileError WindowsDosFiles::CreateNew(const FullName& name, FileHandle& handle) {
  if (name.components.empty()) return FileError::kIsFolder;
  Located located;
  if (FileError error = Locate(name, located); error != FileError::kNone) return error;
  std::wstring hostName = Component(name.components.back());
  if (!located.entry.hostName.empty()) {
    const DWORD attributes = located.entry.attributes;
    if (IsFolder(attributes) && !IsLink(attributes)) return FileError::kIsFolder;
    if (!IsLink(attributes) && IsReadOnly(attributes)) return FileError::kAccessDenied;
    // A link goes as a link (a folder link as a folder), never through to its target.
    hostName = located.entry.hostName;
    if (FileError error = DeleteIn(located.folder.handle, hostName, IsFolder(attributes));
        error != FileError::kNone) {
      return error;
    }
  }
  // Not shared for deleting: nobody renames or deletes the work file while it is written.
  HANDLE file = nullptr;
  if (FileError error =
          StatusError(OpenIn(located.folder.handle, hostName, GENERIC_READ | GENERIC_WRITE | DELETE,
                             FILE_SHARE_READ, FILE_CREATE, FILE_NON_DIRECTORY_FILE, file));
      error != FileError::kNone) {
    return error;
  }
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
  if (name.components.empty()) return IdentityOf(located.folder.handle, identity);
  if (located.entry.hostName.empty()) return FileError::kNotFound;
  // Attributes alone: the identity of a file that someone holds open is still read.
  HANDLE file = nullptr;
  if (FileError error = StatusError(OpenIn(located.folder.handle, located.entry.hostName,
                                           FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, 0, file));
      error != FileError::kNone) {
    return error;
  }
  const FileError error = IdentityOf(file, identity);
  CloseHandle(file);
  return error;
}

FileError WindowsDosFiles::HostNamesOf(const FullName& name, int& count) {
  count = 0;
  Folder folder;
  if (FileError error = FolderOf(name, folder); error != FileError::kNone) return error;
  if (name.components.empty()) return FileError::kNone;
  std::vector<WindowsEntry> entries;
  if (FileError error = ListFolder(folder.handle, entries); error != FileError::kNone) {
    return error;
  }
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
  Folder folder;
  return FolderOf(name, folder);
}

FileError WindowsDosFiles::FindFiles(const FullName& pattern, std::vector<FileMatch>& matches) {
  matches.clear();
  if (pattern.components.empty()) return FileError::kNone;
  Folder folder;
  if (FileError error = FolderOf(pattern, folder); error != FileError::kNone) return error;
  std::vector<WindowsEntry> entries;
  if (FileError error = ListFolder(folder.handle, entries); error != FileError::kNone) {
    return error;
  }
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
  Folder folder;
  if (FileError error = FolderOf(match.name, folder); error != FileError::kNone) return error;
  if (match.entry.empty()) return FileError::kNotFound;
  return DeleteIn(folder.handle, Widen(match.entry), false);
}

FileError WindowsDosFiles::DeleteHeld(FileHandle handle, const FullName& name) {
  HANDLE file = Find(handle);
  if (file == INVALID_HANDLE_VALUE) return FileError::kOther;
  if (name.components.empty()) return FileError::kChanged;
  Located located;
  if (FileError error = Locate(name, located); error != FileError::kNone) return error;
  FileIdentity named;
  if (FileError error = StillLeadsTo(located.folder.handle, located.entry, file, named);
      error != FileError::kNone) {
    return error;
  }
  if (IsReadOnly(named.mode)) return FileError::kAccessDenied;
  return Dispose(file);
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
  // The entry itself, a link as a link.
  HANDLE file = nullptr;
  if (FileError error = StatusError(OpenIn(from.folder.handle, from.entry.hostName, DELETE,
                                           kShareAll, FILE_OPEN, FILE_OPEN_REPARSE_POINT, file));
      error != FileError::kNone) {
    return error;
  }
  // Never replacing: a name that appeared an instant before is refused too.
  const FileError error = RenameTo(file, to.folder.handle, Component(newName.components.back()));
  CloseHandle(file);
  return error;
}

FileError WindowsDosFiles::RenameHeld(FileHandle handle, const FullName& oldName,
                                      const FullName& newName) {
  HANDLE file = Find(handle);
  if (file == INVALID_HANDLE_VALUE) return FileError::kOther;
  if (oldName.components.empty()) return FileError::kChanged;
  if (newName.components.empty()) return FileError::kExists;
  Located from;
  if (FileError error = Locate(oldName, from); error != FileError::kNone) return error;
  FileIdentity named;
  if (FileError error = StillLeadsTo(from.folder.handle, from.entry, file, named);
      error != FileError::kNone) {
    return error;
  }
  Located to;
  if (FileError error = Locate(newName, to); error != FileError::kNone) return error;
  if (!to.entry.hostName.empty()) return FileError::kExists;
  return RenameTo(file, to.folder.handle, Component(newName.components.back()));
}

}  // namespace platform
