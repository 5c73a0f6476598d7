/*
 * Carries out POSIX-style file calls with Win32 and answers with 0, a count or a descriptor, or
 * with a negated errno. Open turns flags into CreateFileW arguments and stores the handle in a
 * table whose index is the descriptor; the calls that take a descriptor look it up there through
 * Find and answer -EBADF when it is not open. The calls that take paths work without the table.
 * Each Win32 failure is read from the thread's last error, so it has to be fetched before another
 * call can replace it.
 */
#include "platform/host_calls_windows.h"

#include <cerrno>
#include <climits>

#include "platform/wide_text_windows.h"
#include "platform/win32_errors_windows.h"

namespace platform {
namespace {

int LastError() { return -ErrnoOfWin32Error(GetLastError()); }

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What fstat(2) would say of an open handle: type, owner bits from the read-only attribute,
// size and link count.
int StatusOf(HANDLE handle, struct stat& status) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information)) return LastError();
  status = {};
  const bool folder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const bool disk = GetFileType(handle) == FILE_TYPE_DISK;
  const bool readOnly = (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  // The folder test comes first because GetFileType reports a folder's handle as a disk file too.
  // A read-only file on disk thus gets S_IFREG | S_IREAD, without S_IWRITE.
  status.st_mode = static_cast<decltype(status.st_mode)>((folder ? S_IFDIR
                                                          : disk ? S_IFREG
                                                                 : S_IFCHR) |
                                                         S_IREAD | (readOnly ? 0 : S_IWRITE));
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // High 1 and low 5 give 4294967301.
  status.st_size = static_cast<decltype(status.st_size)>(
      static_cast<std::uint64_t>(information.nFileSizeHigh) << 32 | information.nFileSizeLow);
  status.st_nlink = static_cast<decltype(status.st_nlink)>(information.nNumberOfLinks);
  return 0;
}

bool IsReadOnly(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  return GetFileInformationByHandle(handle, &information) &&
         (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// Splits the offset into the two halves OVERLAPPED wants: 4294967301 becomes Offset 5 and
// OffsetHigh 1. The handles are opened without FILE_FLAG_OVERLAPPED, so the transfer still
// finishes before the call returns.
OVERLAPPED At(std::int64_t offset) {
  OVERLAPPED overlapped{};
  overlapped.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
  overlapped.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  return overlapped;
}

// Win32 counts bytes in a DWORD. A larger request is cut to INT_MAX bytes, so callers of Pread and
// Pwrite must go by the returned count and not assume that the whole size was moved.
DWORD ChunkOf(std::size_t size) { return size > INT_MAX ? INT_MAX : static_cast<DWORD>(size); }

}  // namespace

WindowsHostCalls::WindowsHostCalls() = default;

// Closes what callers left open; slots already freed by Close hold INVALID_HANDLE_VALUE and are
// passed over.
WindowsHostCalls::~WindowsHostCalls() {
  for (OpenFile& file : files_) {
    if (file.handle != INVALID_HANDLE_VALUE) CloseHandle(file.handle);
  }
}

// The pointer leads into files_, so it must not be kept across an Open, which may grow the vector
// and move its elements.
WindowsHostCalls::OpenFile* WindowsHostCalls::Find(int fd) {
  if (fd < 0 || static_cast<std::size_t>(fd) >= files_.size()) return nullptr;
  OpenFile& file = files_[static_cast<std::size_t>(fd)];
  return file.handle == INVALID_HANDLE_VALUE ? nullptr : &file;
}

int WindowsHostCalls::Open(const std::string& path, int flags, mode_t mode) {
  const bool folder = (flags & O_DIRECTORY) != 0;
  const int accessMode = flags & (O_RDONLY | O_WRONLY | O_RDWR);
  const DWORD access = accessMode == O_RDWR     ? GENERIC_READ | GENERIC_WRITE
                       : accessMode == O_WRONLY ? GENERIC_WRITE
                                                : GENERIC_READ;
  // O_EXCL is tested before O_TRUNC, so a caller asking for a new file gets CREATE_NEW, which
  // fails on an existing name instead of emptying that file.
  const DWORD disposition = (flags & O_CREAT) == 0   ? OPEN_EXISTING
                            : (flags & O_EXCL) != 0  ? CREATE_NEW
                            : (flags & O_TRUNC) != 0 ? CREATE_ALWAYS
                                                     : OPEN_ALWAYS;
  // The mode counts only together with O_CREAT: 0444 then makes a new file read-only, while mode 0
  // on a plain open asks for nothing.
  DWORD attributes = (mode & S_IWRITE) == 0 && (flags & O_CREAT) != 0 ? FILE_ATTRIBUTE_READONLY
                                                                      : FILE_ATTRIBUTE_NORMAL;
  // CreateFileW opens a folder only with this flag.
  if (folder) attributes |= FILE_FLAG_BACKUP_SEMANTICS;
  // Opens the link itself and not its target, so that the check further down can see the reparse
  // point and refuse it.
  if ((flags & O_NOFOLLOW) != 0) attributes |= FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE handle = CreateFileW(Widen(path).c_str(), access, kShareAll, nullptr, disposition,
                              attributes, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  // Windows refuses writes to a read-only file itself; Wine leaves that to the host's file
  // modes, which an administrator passes. Refused here too, whoever runs it.
  if (access != GENERIC_READ && disposition == OPEN_EXISTING && IsReadOnly(handle)) {
    CloseHandle(handle);
    return -EACCES;
  }
  if ((flags & O_NOFOLLOW) != 0) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      CloseHandle(handle);
      return -ELOOP;  // as open(2) with O_NOFOLLOW on a symbolic link
    }
  }
  // The lowest free slot is reused, as POSIX does with descriptors: with 0 and 1 open, closing 0
  // makes the next Open return 0. The table grows only when no slot is free.
  for (std::size_t fd = 0; fd < files_.size(); ++fd) {
    if (files_[fd].handle == INVALID_HANDLE_VALUE) {
      files_[fd] = OpenFile{handle, folder};
      return static_cast<int>(fd);
    }
  }
  files_.push_back(OpenFile{handle, folder});
  return static_cast<int>(files_.size() - 1);
}

int WindowsHostCalls::Close(int fd) {
  OpenFile* file = Find(fd);
  if (file == nullptr) return -EBADF;
  // The handle is copied out and the slot cleared before closing, so the descriptor is gone even
  // when CloseHandle fails.
  HANDLE handle = file->handle;
  *file = OpenFile{};
  return CloseHandle(handle) ? 0 : LastError();
}

std::int64_t WindowsHostCalls::Pread(int fd, void* data, std::size_t size, std::int64_t offset) {
  OpenFile* file = Find(fd);
  if (file == nullptr) return -EBADF;
  OVERLAPPED where = At(offset);
  DWORD count = 0;
  // With an explicit offset, a read starting at or past the end fails with ERROR_HANDLE_EOF;
  // pread(2) reports that as 0 bytes, and so does this.
  if (!ReadFile(file->handle, data, ChunkOf(size), &count, &where)) {
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : LastError();
  }
  return count;
}

std::int64_t WindowsHostCalls::Pwrite(int fd, const void* data, std::size_t size,
                                      std::int64_t offset) {
  OpenFile* file = Find(fd);
  if (file == nullptr) return -EBADF;
  OVERLAPPED where = At(offset);
  DWORD count = 0;
  if (!WriteFile(file->handle, data, ChunkOf(size), &count, &where)) return LastError();
  return count;
}

int WindowsHostCalls::Fstat(int fd, struct stat& status) {
  OpenFile* file = Find(fd);
  if (file == nullptr) return -EBADF;
  return StatusOf(file->handle, status);
}

int WindowsHostCalls::Stat(const std::string& path, struct stat& status) {
  // No access asked: the attributes of a file that someone holds open are still read.
  HANDLE handle = CreateFileW(Widen(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  // StatusOf has already turned any error into the result, so CloseHandle cannot disturb it.
  const int result = StatusOf(handle, status);
  CloseHandle(handle);
  return result;
}

int WindowsHostCalls::Ftruncate(int fd, std::int64_t length) {
  OpenFile* file = Find(fd);
  if (file == nullptr) return -EBADF;
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = length;
  return SetFileInformationByHandle(file->handle, FileEndOfFileInfo, &end, sizeof end)
             ? 0
             : LastError();
}

int WindowsHostCalls::Unlink(const std::string& path) {
  const std::wstring name = Widen(path);
  if (DeleteFileW(name.c_str())) return 0;
  // As unlink(2), which asks nothing of the file's own modes: the read-only attribute is
  // cleared first (the folder's permissions still decide).
  const DWORD error = GetLastError();
  // The first error was saved because this query may replace it. The retry is made only for a
  // denied deletion of a file that has the read-only attribute; otherwise the first error is the
  // answer.
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (error != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_READONLY) == 0 ||
      !SetFileAttributesW(name.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
    return -ErrnoOfWin32Error(error);
  }
  if (DeleteFileW(name.c_str())) return 0;
  const int result = LastError();
  // The file is still there, so its attributes are put back; the result was taken beforehand
  // because this call may change the last error.
  SetFileAttributesW(name.c_str(), attributes);
  return result;
}

int WindowsHostCalls::RenameNoReplace(const std::string& from, const std::string& to) {
  // Without MOVEFILE_COPY_ALLOWED, a file cannot be moved to another volume by copying; the call
  // fails instead.
  return MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_WRITE_THROUGH) ? 0
                                                                                     : LastError();
}

int WindowsHostCalls::Link(const std::string& from, const std::string& to) {
  // CreateHardLinkW takes the new name first, hence the swapped order.
  return CreateHardLinkW(Widen(to).c_str(), Widen(from).c_str(), nullptr) ? 0 : LastError();
}

int WindowsHostCalls::Fsync(int fd) {
  OpenFile* file = Find(fd);
  if (file == nullptr) return -EBADF;
  if (file->folder) return -EINVAL;
  return FlushFileBuffers(file->handle) ? 0 : LastError();
}

int WindowsHostCalls::ListDirectory(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(Widen(path + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    // A folder with no entries at all, not even the dot names, such as an empty drive root,
    // reports that no file was found. That is an empty list and not an error.
    return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : LastError();
  }
  int result = 0;
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(Narrow(name));
  } while (FindNextFileW(search, &found));
  // FindNextFileW returns false both at the end and on failure, and only the last error tells them
  // apart. It is read before FindClose can change it; after a failure, names keeps the entries
  // found so far.
  if (GetLastError() != ERROR_NO_MORE_FILES) result = LastError();
  FindClose(search);
  return result;
}

}  // namespace platform
