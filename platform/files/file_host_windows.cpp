#include "platform/files/file_host_windows.h"

#include <winioctl.h>
#include <winternl.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cwctype>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/cp437.h"
#include "platform/files/name_table.h"
#include "platform/files/short_names.h"
#include "platform/files/win32_errors_windows.h"
#include "platform/wide_text_windows.h"

namespace platform {
namespace {

program::FileError LastError() { return FileErrorOfWin32(GetLastError()); }

bool Writes(Access access) { return access != Access::kReadOnly; }

bool IsFolder(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
bool IsReparsePoint(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
bool IsReadOnly(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_READONLY) != 0; }

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A folder held: shared for reading and writing, never for deleting, so that it cannot be
// renamed or removed meanwhile.
constexpr DWORD kShareHeld = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE;

// Missing from mingw-w64's headers.
constexpr auto kStatusSharingViolation = static_cast<NTSTATUS>(0xC0000043);
constexpr auto kStatusFileIsADirectory = static_cast<NTSTATUS>(0xC00000BA);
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
// A reparse point that names another file (a symbolic link, a junction), not one whose data a
// filter keeps elsewhere (a cloud file, a deduplicated one).
constexpr DWORD kNameSurrogateTag = 0x20000000;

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
  NTSTATUS(NTAPI* queryVolume)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FS_INFORMATION_CLASS);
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
    Load(ntdll, "NtQueryVolumeInformationFile", loaded.queryVolume);
    Load(ntdll, "RtlNtStatusToDosError", loaded.errorOfStatus);
    return loaded;
  }();
  return calls;
}

program::FileError StatusError(NTSTATUS status) {
  return NT_SUCCESS(status) ? program::FileError::kNone
                            : FileErrorOfWin32(Nt().errorOfStatus(status));
}

// Block cloning (ReFS): the volume's flag, the request and its data, as the Windows SDK
// documents them (the MinGW headers lack them).
constexpr DWORD kSupportsBlockRefcounting = 0x08000000;  // FILE_SUPPORTS_BLOCK_REFCOUNTING
constexpr DWORD kDuplicateExtentsToFile =
    CTL_CODE(FILE_DEVICE_FILE_SYSTEM, 209, METHOD_BUFFERED, FILE_WRITE_DATA);
struct DuplicateExtentsData {
  HANDLE fileHandle;
  LARGE_INTEGER sourceFileOffset;
  LARGE_INTEGER targetFileOffset;
  LARGE_INTEGER byteCount;
};

// The volume's cluster size in bytes when it shares blocks between files, else 0.
std::int64_t CloningClusterSize(HANDLE file) {
  DWORD flags = 0;
  if (!GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) ||
      (flags & kSupportsBlockRefcounting) == 0 || Nt().queryVolume == nullptr) {
    return 0;
  }
  FILE_FS_SIZE_INFORMATION size{};
  IO_STATUS_BLOCK status{};
  if (!NT_SUCCESS(Nt().queryVolume(file, &status, &size, sizeof size, FileFsSizeInformation))) {
    return 0;
  }
  return static_cast<std::int64_t>(size.SectorsPerAllocationUnit) * size.BytesPerSector;
}

// The refusals of a clone that say only that this file or range cannot be cloned.
bool CannotClone(DWORD error) {
  return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ||
         error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SAME_DEVICE;
}

UNICODE_STRING Counted(const std::wstring& text) {
  UNICODE_STRING counted{};
  counted.Buffer = const_cast<wchar_t*>(text.data());
  counted.Length = counted.MaximumLength = static_cast<USHORT>(text.size() * sizeof(wchar_t));
  return counted;
}

// The host name as one component for ntdll; nothing for a name that is none (empty, "." or
// "..", with a separator, or with a colon, which names a stream of a file).
std::optional<std::wstring> Component(const std::string& name) {
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of("\\/:") != std::string::npos) {
    return std::nullopt;
  }
  return Widen(name);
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
program::FileError RenameTo(HANDLE file, HANDLE folder, const std::wstring& hostName) {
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
program::FileError Dispose(HANDLE file) {
  DWORD flags = kDispositionDelete | kDispositionPosixSemantics;
  if (SetFileInformationByHandle(file, kFileDispositionInfoEx, &flags, sizeof flags)) {
    return program::FileError::kNone;
  }
  const DWORD error = GetLastError();
  if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED &&
      error != ERROR_INVALID_FUNCTION) {
    return FileErrorOfWin32(error);
  }
  FILE_DISPOSITION_INFO disposition{TRUE};
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition)
             ? program::FileError::kNone
             : LastError();
}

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

// True when the open file is a link by name; a reparse point whose tag cannot be read counts as
// one.
bool IsLinkOpen(HANDLE file, DWORD attributes) {
  if (!IsReparsePoint(attributes)) return false;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag)) return true;
  return (tag.ReparseTag & kNameSurrogateTag) != 0;
}

// What a listing's attributes say an entry is: a reparse point may be a link or not, which only
// a look at it tells.
ListedKind ListedKindOf(DWORD attributes) {
  if (IsReparsePoint(attributes)) return ListedKind::kUnknown;
  if (IsFolder(attributes)) return ListedKind::kFolder;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return ListedKind::kOther;
  return ListedKind::kFile;
}

// What the open file is; opened as a link itself, a link by name is kLink.
program::FileError EntryOf(HANDLE file, HostEntry& entry) {
  FILE_BASIC_INFO basic{};
  FILE_STANDARD_INFO standard{};
  if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) ||
      !GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard)) {
    return LastError();
  }
  const DWORD attributes = basic.FileAttributes;
  const auto [seconds, nanoseconds] = TimeOf(static_cast<std::uint64_t>(basic.ChangeTime.QuadPart));
  entry = HostEntry{};
  entry.readOnly = IsReadOnly(attributes);
  entry.identity = FileIdentity{.length = standard.EndOfFile.QuadPart,
                                .changedSeconds = seconds,
                                .changedNanoseconds = nanoseconds,
                                .mode = attributes};
  entry.kind = IsLinkOpen(file, attributes) ? HostEntry::Kind::kLink
               : IsFolder(attributes)       ? HostEntry::Kind::kFolder
               : (attributes & FILE_ATTRIBUTE_DEVICE) != 0 || GetFileType(file) != FILE_TYPE_DISK
                   ? HostEntry::Kind::kOther
                   : HostEntry::Kind::kFile;
  // The 128-bit id where the volume gives one (ReFS needs all of it; NTFS's high half is 0,
  // so there it is the file index), else the file index.
  FileIdInformation id{};
  if (GetFileInformationByHandleEx(file, kFileIdInfo, &id, sizeof id)) {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::copy_n(id.fileId, sizeof low, reinterpret_cast<BYTE*>(&low));
    std::copy_n(id.fileId + sizeof low, sizeof high, reinterpret_cast<BYTE*>(&high));
    entry.identity.device = id.volumeSerialNumber;
    entry.identity.fileNumber = low ^ high;
    return program::FileError::kNone;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(file, &information)) return LastError();
  entry.identity.device = information.dwVolumeSerialNumber;
  entry.identity.fileNumber =
      static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
  return program::FileError::kNone;
}

// A fresh handle of the folder open as folder, to list it: a folder handle keeps the first
// listing made through it (Wine) and the first pattern asked of it (Windows).
program::FileError ToList(HANDLE folder, HANDLE& listed) {
  return StatusError(
      OpenIn(folder, L"", FILE_LIST_DIRECTORY, kShareAll, FILE_OPEN, FILE_DIRECTORY_FILE, listed));
}

// The volume's short name as a DOS name in UTF-8, or empty where it is no valid 8.3 name.
std::string ShortNameOf(std::wstring_view shortName) {
  if (shortName.empty()) return {};
  std::optional<std::string> dosName = OwnDosName(Narrow(shortName));
  return dosName ? Cp437ToUtf8(*dosName) : std::string();
}

// The name of the entry of folder that hostName reaches, as Windows matches it (another case,
// a short name), into real.
program::FileError RealNameIn(HANDLE folder, const std::wstring& hostName, std::wstring& real) {
  HANDLE listed = nullptr;
  if (program::FileError error = ToList(folder, listed); error != program::FileError::kNone)
    return error;
  // One entry: a name has at most 255 characters, whatever the length of the path it is in.
  alignas(LONGLONG) std::byte buffer[sizeof(FILE_ID_BOTH_DIR_INFO) + 256 * sizeof(wchar_t)];
  IO_STATUS_BLOCK status{};
  UNICODE_STRING pattern = Counted(hostName);
  const NTSTATUS queried =
      Nt().queryDirectory(listed, nullptr, nullptr, nullptr, &status, buffer, sizeof buffer,
                          FileIdBothDirectoryInformation, TRUE, &pattern, TRUE);
  CloseHandle(listed);
  if (program::FileError error = StatusError(queried); error != program::FileError::kNone)
    return error;
  const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer);
  real.assign(info->FileName, info->FileNameLength / sizeof(wchar_t));
  return program::FileError::kNone;
}

}  // namespace

std::optional<HostRootPath> SplitHostPath(std::wstring_view path) {
  const auto isSeparator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  // The components of text, separated by either separator, empty ones left out.
  const auto componentsOf = [&](std::wstring_view text) {
    std::vector<std::wstring> components;
    for (std::size_t at = 0; at <= text.size();) {
      std::size_t end = at;
      while (end < text.size() && !isSeparator(text[end])) ++end;
      if (end > at) components.emplace_back(text.substr(at, end - at));
      at = end + 1;
    }
    return components;
  };
  HostRootPath split;
  bool share = false;
  if (path.starts_with(L"\\\\?\\UNC\\")) {
    path.remove_prefix(8);
    share = true;
  } else if (path.starts_with(L"\\\\?\\")) {
    path.remove_prefix(4);
  } else if (path.size() > 2 && isSeparator(path[0]) && isSeparator(path[1])) {
    // \\server\share, but not \\.\device.
    if (path[2] == L'.' || path[2] == L'?') return std::nullopt;
    path.remove_prefix(2);
    share = true;
  }
  if (!share) {
    if (path.size() < 2 || path[1] != L':' || !iswalpha(path[0]) ||
        (path.size() > 2 && !isSeparator(path[2]))) {
      return std::nullopt;
    }
    split.letter = static_cast<wchar_t>(towupper(path[0]));
    split.root = std::wstring(L"\\\\?\\") + split.letter + L":\\";
    split.components = componentsOf(path.substr(2));
    return split;
  }
  // A share: its server and name, then the folders below it.
  std::vector<std::wstring> components = componentsOf(path);
  if (components.size() < 2) return std::nullopt;
  split.root = L"\\\\?\\UNC\\" + components[0] + L"\\" + components[1] + L"\\";
  split.components.assign(components.begin() + 2, components.end());
  return split;
}

char FreeDriveLetter(DWORD letters) {
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    if ((letters & (1u << (letter - 'A'))) == 0) return letter;
  }
  return 0;
}

std::wstring FullPathOf(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return {};
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);  // the room it needs, with its terminator
  }
}

namespace {

// The process's current directory, however long.
std::wstring ProcessCurrentDirectory() {
  std::wstring current(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data());
    if (length == 0) return {};
    if (length < current.size()) {
      current.resize(length);
      return current;
    }
    current.resize(length);
  }
}

}  // namespace

WindowsFileHost::WindowsFileHost(const std::wstring& currentDirectory)
    // An empty card reader or a gone share answers "not ready" instead of a system dialog.
    : previousErrorMode_(SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX)) {
  const std::optional<HostRootPath> current = SplitHostPath(
      currentDirectory.empty() ? ProcessCurrentDirectory() : FullPathOf(currentDirectory));
  const DWORD letters = GetLogicalDrives();
  // A share without a letter stands on a free one: the table has only drive letters.
  if (current && current->letter == 0) {
    shareLetter_ = FreeDriveLetter(letters);
    if (shareLetter_ != 0) {
      shareRoot_ = current->root;
      drives_.push_back({shareLetter_, DosPathBelow(shareLetter_, current->components)});
    }
  }
  for (int index = 0; index < 26; ++index) {
    if ((letters & (1u << index)) == 0) continue;
    const char letter = static_cast<char>('A' + index);
    const bool isCurrent = current && static_cast<wchar_t>(letter) == current->letter;
    // The drive's own current directory, as the process keeps it ("=D:").
    const std::optional<HostRootPath> own =
        isCurrent ? current
                  : SplitHostPath(FullPathOf(std::wstring{static_cast<wchar_t>(letter), L':'}));
    DosCurrentDirectory drive{letter, own && own->letter == static_cast<wchar_t>(letter)
                                          ? DosPathBelow(letter, own->components)
                                          : std::string()};
    if (isCurrent) {
      drives_.insert(drives_.begin(), std::move(drive));
    } else {
      drives_.push_back(std::move(drive));
    }
  }
}

WindowsFileHost::~WindowsFileHost() {
  for (HANDLE handle : files_) {
    if (handle != nullptr) CloseHandle(handle);
  }
  for (HANDLE handle : folders_) {
    if (handle != nullptr) CloseHandle(handle);
  }
  SetErrorMode(previousErrorMode_);
}

std::string WindowsFileHost::DosPathBelow(char letter,
                                          const std::vector<std::wstring>& components) {
  HostFolder folder{};
  if (components.empty() || OpenRoot(letter, folder) != program::FileError::kNone) return {};
  std::string dosPath;
  for (const std::wstring& component : components) {
    // The path may give another case or a short name: the entry's own name is what the
    // folder's listing names.
    std::wstring real;
    std::vector<ListedName> listed;
    const std::string* dosName = nullptr;
    NameTable table;
    HostFolder next{};
    if (RealNameIn(FolderOf(folder), component, real) == program::FileError::kNone &&
        List(folder, listed) == program::FileError::kNone) {
      table = NameTable::OfListing(std::move(listed), KindsOf(*this, folder));
      dosName = table.DosNameOf(Narrow(real));
    }
    if (dosName == nullptr || OpenFolder(folder, Narrow(real), next) != program::FileError::kNone) {
      dosPath.clear();
      break;
    }
    dosPath += (dosPath.empty() ? "" : "\\") + *dosName;
    CloseFolder(folder);
    folder = next;
  }
  CloseFolder(folder);
  return dosPath;
}

HANDLE WindowsFileHost::FolderOf(HostFolder folder) const {
  const auto index = static_cast<std::int64_t>(folder);
  if (index < 0 || index >= static_cast<std::int64_t>(folders_.size())) return nullptr;
  return folders_[static_cast<std::size_t>(index)];
}

HANDLE WindowsFileHost::FileOf(FileHandle file) const {
  const auto index = static_cast<std::int64_t>(file);
  if (index < 0 || index >= static_cast<std::int64_t>(files_.size())) return nullptr;
  return files_[static_cast<std::size_t>(index)];
}

namespace {

// The first free slot of handles for handle, as its index.
std::size_t Keep(std::vector<HANDLE>& handles, HANDLE handle) {
  const auto free = std::find(handles.begin(), handles.end(), nullptr);
  if (free != handles.end()) {
    *free = handle;
    return static_cast<std::size_t>(free - handles.begin());
  }
  handles.push_back(handle);
  return handles.size() - 1;
}

}  // namespace

HostFolder WindowsFileHost::KeepFolder(HANDLE folder) {
  return static_cast<HostFolder>(Keep(folders_, folder));
}

FileHandle WindowsFileHost::KeepFile(HANDLE file) {
  return static_cast<FileHandle>(Keep(files_, file));
}

program::FileError WindowsFileHost::OpenRoot(char letter, HostFolder& folder) {
  // The \\?\ form: no length limit, and no other processing of the name.
  const std::wstring root = letter == shareLetter_
                                ? shareRoot_
                                : std::wstring(L"\\\\?\\") + static_cast<wchar_t>(letter) + L":\\";
  HANDLE opened = CreateFileW(root.c_str(), kFolderAccess | SYNCHRONIZE, kShareHeld, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    const program::FileError error = LastError();
    return error == program::FileError::kNotFound ? program::FileError::kPathNotFound : error;
  }
  folder = KeepFolder(opened);
  return program::FileError::kNone;
}

program::FileError WindowsFileHost::OpenDrive(char letter, HostFolder& folder) {
  const bool known = std::any_of(drives_.begin(), drives_.end(),
                                 [&](const DosCurrentDirectory& d) { return d.drive == letter; });
  if (!known) return program::FileError::kPathNotFound;
  return OpenRoot(letter, folder);
}

program::FileError WindowsFileHost::OpenFolder(HostFolder folder, const std::string& name,
                                               HostFolder& opened) {
  HANDLE parent = FolderOf(folder);
  if (parent == nullptr) return program::FileError::kOther;
  const std::optional<std::wstring> component = Component(name);
  if (!component) return program::FileError::kNotFound;
  HANDLE handle = nullptr;
  if (program::FileError error = StatusError(OpenIn(parent, *component, kFolderAccess, kShareHeld,
                                                    FILE_OPEN, FILE_DIRECTORY_FILE, handle));
      error != program::FileError::kNone) {
    return error;
  }
  opened = KeepFolder(handle);
  return program::FileError::kNone;
}

void WindowsFileHost::CloseFolder(HostFolder folder) {
  HANDLE handle = FolderOf(folder);
  if (handle == nullptr) return;
  folders_[static_cast<std::size_t>(folder)] = nullptr;
  CloseHandle(handle);
}

program::FileError WindowsFileHost::List(HostFolder folder, std::vector<ListedName>& names) {
  names.clear();
  HANDLE held = FolderOf(folder);
  if (held == nullptr) return program::FileError::kOther;
  HANDLE listed = nullptr;
  if (program::FileError error = ToList(held, listed); error != program::FileError::kNone)
    return error;
  alignas(LONGLONG) std::byte buffer[64 * 1024];
  for (FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;;
       kind = FileIdBothDirectoryInfo) {
    if (!GetFileInformationByHandleEx(listed, kind, buffer, sizeof buffer)) {
      const DWORD error = GetLastError();
      // The end, or an empty root (without "." and "..").
      if (error == ERROR_NO_MORE_FILES || error == ERROR_FILE_NOT_FOUND) break;
      CloseHandle(listed);
      names.clear();
      return FileErrorOfWin32(error);
    }
    for (std::size_t at = 0;;) {
      const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + at);
      const std::wstring_view name(info->FileName, info->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") {
        names.push_back(ListedName{Narrow(name),
                                   ShortNameOf(std::wstring_view(
                                       info->ShortName, info->ShortNameLength / sizeof(wchar_t))),
                                   ListedKindOf(info->FileAttributes)});
      }
      if (info->NextEntryOffset == 0) break;
      at += info->NextEntryOffset;
    }
  }
  CloseHandle(listed);
  return program::FileError::kNone;
}

program::FileError WindowsFileHost::LookAt(HostFolder folder, const std::string& name, bool follow,
                                           HostEntry& entry) {
  HANDLE held = FolderOf(folder);
  if (held == nullptr) return program::FileError::kOther;
  const std::optional<std::wstring> component = Component(name);
  if (!component) return program::FileError::kNotFound;
  // Attributes alone: a file that someone holds open without sharing is still looked at.
  HANDLE looked = nullptr;
  if (program::FileError error =
          StatusError(OpenIn(held, *component, FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN,
                             follow ? 0 : FILE_OPEN_REPARSE_POINT, looked));
      error != program::FileError::kNone) {
    return error;
  }
  const program::FileError error = EntryOf(looked, entry);
  CloseHandle(looked);
  // What a link led to is never a link itself.
  if (error == program::FileError::kNone && follow && entry.kind == HostEntry::Kind::kLink) {
    entry.kind = IsFolder(entry.identity.mode) ? HostEntry::Kind::kFolder : HostEntry::Kind::kFile;
  }
  return error;
}

program::FileError WindowsFileHost::FolderSize(HostFolder folder, std::int64_t& bytes) {
  bytes = 0;
  return FolderOf(folder) == nullptr ? program::FileError::kOther : program::FileError::kNone;
}

program::FileError WindowsFileHost::OpenFile(HostFolder folder, const std::string& name,
                                             Access access, FileHandle& file) {
  HANDLE held = FolderOf(folder);
  if (held == nullptr) return program::FileError::kOther;
  const std::optional<std::wstring> component = Component(name);
  if (!component) return program::FileError::kNotFound;
  const ACCESS_MASK wanted = access == Access::kReadWrite   ? GENERIC_READ | GENERIC_WRITE
                             : access == Access::kWriteOnly ? GENERIC_WRITE
                                                            : GENERIC_READ;
  const DWORD share =
      (Writes(access) ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE) | FILE_SHARE_DELETE;
  // Read through a link, never written through one.
  const ULONG options = FILE_NON_DIRECTORY_FILE | (Writes(access) ? FILE_OPEN_REPARSE_POINT : 0);
  // DELETE, so that DeleteHeld and RenameHeld act on this very file; a file that another
  // program holds open without sharing its deletion is opened without it.
  HANDLE opened = nullptr;
  NTSTATUS status = OpenIn(held, *component, wanted | DELETE, share, FILE_OPEN, options, opened);
  if (status == kStatusSharingViolation) {
    status = OpenIn(held, *component, wanted, share, FILE_OPEN, options, opened);
  }
  if (status == kStatusFileIsADirectory) return program::FileError::kIsFolder;
  if (program::FileError error = StatusError(status); error != program::FileError::kNone)
    return error;
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(opened, FileBasicInfo, &basic, sizeof basic)) {
    const program::FileError error = LastError();
    CloseHandle(opened);
    return error;
  }
  // A device under a file's name; for writing, the read-only attribute (which Wine leaves to the
  // host's modes, and root passes) and a reparse point.
  if (GetFileType(opened) != FILE_TYPE_DISK ||
      (Writes(access) &&
       (IsReadOnly(basic.FileAttributes) || IsReparsePoint(basic.FileAttributes)))) {
    CloseHandle(opened);
    return program::FileError::kAccessDenied;
  }
  file = KeepFile(opened);
  return program::FileError::kNone;
}

program::FileError WindowsFileHost::CreateExclusive(HostFolder folder, const std::string& name,
                                                    FileHandle* file) {
  HANDLE held = FolderOf(folder);
  if (held == nullptr) return program::FileError::kOther;
  const std::optional<std::wstring> component = Component(name);
  if (!component) return program::FileError::kNotFound;
  const ACCESS_MASK access = file ? GENERIC_READ | GENERIC_WRITE | DELETE : GENERIC_WRITE;
  HANDLE made = nullptr;
  if (program::FileError error = StatusError(OpenIn(held, *component, access, FILE_SHARE_READ,
                                                    FILE_CREATE, FILE_NON_DIRECTORY_FILE, made));
      error != program::FileError::kNone) {
    return error;
  }
  if (file == nullptr) return CloseHandle(made) ? program::FileError::kNone : LastError();
  *file = KeepFile(made);
  return program::FileError::kNone;
}

program::FileError WindowsFileHost::Delete(HostFolder folder, const std::string& name) {
  HANDLE held = FolderOf(folder);
  if (held == nullptr) return program::FileError::kOther;
  const std::optional<std::wstring> component = Component(name);
  if (!component) return program::FileError::kNotFound;
  // The entry itself, a link as a link.
  HANDLE entry = nullptr;
  if (program::FileError error =
          StatusError(OpenIn(held, *component, DELETE | FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN,
                             FILE_OPEN_REPARSE_POINT, entry));
      error != program::FileError::kNone) {
    return error;
  }
  FILE_BASIC_INFO basic{};
  program::FileError error = program::FileError::kNone;
  if (!GetFileInformationByHandleEx(entry, FileBasicInfo, &basic, sizeof basic)) {
    error = LastError();
  } else if (IsFolder(basic.FileAttributes) && !IsLinkOpen(entry, basic.FileAttributes)) {
    error = program::FileError::kIsFolder;
  } else {
    error = Dispose(entry);
  }
  CloseHandle(entry);
  return error;
}

program::FileError WindowsFileHost::DeleteHeld(FileHandle file, HostFolder folder,
                                               const std::string&) {
  HANDLE open = FileOf(file);
  if (open == nullptr || FolderOf(folder) == nullptr) return program::FileError::kOther;
  return Dispose(open);
}

program::FileError WindowsFileHost::Rename(HostFolder from, const std::string& fromName,
                                           HostFolder to, const std::string& toName) {
  HANDLE fromFolder = FolderOf(from);
  HANDLE toFolder = FolderOf(to);
  if (fromFolder == nullptr || toFolder == nullptr) return program::FileError::kOther;
  const std::optional<std::wstring> fromComponent = Component(fromName);
  if (!fromComponent) return program::FileError::kNotFound;
  const std::optional<std::wstring> toComponent = Component(toName);
  if (!toComponent) return program::FileError::kNotFound;
  HANDLE entry = nullptr;
  if (program::FileError error = StatusError(OpenIn(fromFolder, *fromComponent, DELETE, kShareAll,
                                                    FILE_OPEN, FILE_OPEN_REPARSE_POINT, entry));
      error != program::FileError::kNone) {
    return error;
  }
  // Never replacing: a name that appeared an instant before is refused too.
  const program::FileError error = RenameTo(entry, toFolder, *toComponent);
  CloseHandle(entry);
  return error;
}

program::FileError WindowsFileHost::RenameHeld(FileHandle file, HostFolder from, const std::string&,
                                               HostFolder to, const std::string& toName) {
  HANDLE open = FileOf(file);
  HANDLE toFolder = FolderOf(to);
  if (open == nullptr || FolderOf(from) == nullptr || toFolder == nullptr)
    return program::FileError::kOther;
  const std::optional<std::wstring> component = Component(toName);
  if (!component) return program::FileError::kNotFound;
  return RenameTo(open, toFolder, *component);
}

program::FileError WindowsFileHost::FlushFolder(HostFolder folder) {
  return FolderOf(folder) == nullptr ? program::FileError::kOther : program::FileError::kNone;
}

program::FileError WindowsFileHost::Close(FileHandle file) {
  HANDLE open = FileOf(file);
  if (open == nullptr) return program::FileError::kOther;
  files_[static_cast<std::size_t>(file)] = nullptr;
  return CloseHandle(open) ? program::FileError::kNone : LastError();
}

program::FileError WindowsFileHost::Read(FileHandle file, std::int64_t offset, char* data,
                                         std::size_t size, std::size_t& count) {
  count = 0;
  HANDLE open = FileOf(file);
  if (open == nullptr) return program::FileError::kOther;
  OVERLAPPED where = At(offset);
  DWORD got = 0;
  if (!ReadFile(open, data, ChunkOf(size), &got, &where)) {
    return GetLastError() == ERROR_HANDLE_EOF ? program::FileError::kNone : LastError();
  }
  count = got;
  return program::FileError::kNone;
}

program::FileError WindowsFileHost::Write(FileHandle file, std::int64_t offset, const char* data,
                                          std::size_t size, std::size_t& count) {
  count = 0;
  HANDLE open = FileOf(file);
  if (open == nullptr) return program::FileError::kOther;
  OVERLAPPED where = At(offset);
  DWORD wrote = 0;
  if (!WriteFile(open, data, ChunkOf(size), &wrote, &where)) return LastError();
  count = wrote;
  return program::FileError::kNone;
}

program::FileError WindowsFileHost::Identify(FileHandle file, HostEntry& entry) {
  HANDLE open = FileOf(file);
  if (open == nullptr) return program::FileError::kOther;
  return EntryOf(open, entry);
}

program::FileError WindowsFileHost::TakeOwnerAndMode(FileHandle file, const FileIdentity&) {
  return FileOf(file) == nullptr ? program::FileError::kOther : program::FileError::kNone;
}

program::FileError WindowsFileHost::Flush(FileHandle file) {
  HANDLE open = FileOf(file);
  if (open == nullptr) return program::FileError::kOther;
  return FlushFileBuffers(open) ? program::FileError::kNone : LastError();
}

program::FileError WindowsFileHost::ShareRange(FileHandle from, FileHandle to, std::int64_t offset,
                                               std::int64_t size, std::int64_t& count) {
  count = 0;
  HANDLE source = FileOf(from);
  HANDLE target = FileOf(to);
  if (source == nullptr || target == nullptr) return program::FileError::kOther;
  const std::int64_t cluster = size > 0 ? CloningClusterSize(target) : 0;
  if (cluster <= 0 || offset % cluster != 0) return program::FileError::kNone;
  // The clone ends on a cluster's end; the last cluster may reach past the source's end, so only
  // a range that ends there is rounded up, and any other is cut to whole clusters.
  LARGE_INTEGER sourceLength{};
  if (!GetFileSizeEx(source, &sourceLength)) return LastError();
  std::int64_t length = std::min(size, sourceLength.QuadPart - offset);
  if (length <= 0) return program::FileError::kNone;
  const bool toTheEnd = offset + length == sourceLength.QuadPart;
  length = toTheEnd ? (length + cluster - 1) / cluster * cluster : length / cluster * cluster;
  if (length == 0) return program::FileError::kNone;
  // One request moves less than 4 GiB.
  length = std::min<std::int64_t>(length, std::int64_t{1} << 30);
  const std::int64_t end = std::min(offset + length, sourceLength.QuadPart);

  // The target must already reach as far as the clone, and be sparse where the source is.
  BY_HANDLE_FILE_INFORMATION sourceInformation{};
  if (!GetFileInformationByHandle(source, &sourceInformation)) return LastError();
  if ((sourceInformation.dwFileAttributes & FILE_ATTRIBUTE_SPARSE_FILE) != 0) {
    DWORD returned = 0;
    if (!DeviceIoControl(target, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr)) {
      return CannotClone(GetLastError()) ? program::FileError::kNone : LastError();
    }
  }
  LARGE_INTEGER targetLength{};
  if (!GetFileSizeEx(target, &targetLength)) return LastError();
  if (targetLength.QuadPart < end) {
    FILE_END_OF_FILE_INFO endOfFile{};
    endOfFile.EndOfFile.QuadPart = end;
    if (!SetFileInformationByHandle(target, FileEndOfFileInfo, &endOfFile, sizeof endOfFile)) {
      return LastError();
    }
  }
  DuplicateExtentsData extents{};
  extents.fileHandle = source;
  extents.sourceFileOffset.QuadPart = offset;
  extents.targetFileOffset.QuadPart = offset;
  extents.byteCount.QuadPart = length;
  DWORD returned = 0;
  if (!DeviceIoControl(target, kDuplicateExtentsToFile, &extents, sizeof extents, nullptr, 0,
                       &returned, nullptr)) {
    // The target keeps the length it was given: the writes that take over fill it.
    return CannotClone(GetLastError()) ? program::FileError::kNone : LastError();
  }
  count = end - offset;
  return program::FileError::kNone;
}

}  // namespace platform
