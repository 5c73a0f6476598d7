#include "platform/win32_errors_windows.h"

#include <cerrno>

namespace platform {
namespace {

// Missing from mingw-w64's headers.
constexpr DWORD kErrorDiskQuotaExceeded = 1295;  // ERROR_DISK_QUOTA_EXCEEDED

struct Win32ErrorRow {
  DWORD error;
  int hostError;
};

// By meaning, as the POSIX host would say it for the same refusal.
constexpr Win32ErrorRow kWin32Errors[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},  // as POSIX: a missing folder on the path
    {ERROR_INVALID_DRIVE, ENOENT},
    {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_BAD_NET_NAME, ENOENT},
    {ERROR_DIRECTORY, ENOTDIR},  // a file where a folder was named
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_INVALID_ACCESS, EACCES},
    {ERROR_PRIVILEGE_NOT_HELD, EPERM},
    {ERROR_SHARING_VIOLATION, EBUSY},
    {ERROR_LOCK_VIOLATION, EBUSY},
    {ERROR_DRIVE_LOCKED, EBUSY},
    {ERROR_WRITE_PROTECT, EROFS},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {kErrorDiskQuotaExceeded, EDQUOT},
    {ERROR_FILE_TOO_LARGE, EFBIG},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_BUFFER_OVERFLOW, ENAMETOOLONG},
    {ERROR_NOT_READY, ENXIO},  // an empty drive, a gone network share
    {ERROR_DEV_NOT_EXIST, ENODEV},
    {ERROR_NO_MEDIA_IN_DRIVE, ENOMEDIUM},
    {ERROR_UNRECOGNIZED_MEDIA, EMEDIUMTYPE},
    {ERROR_CRC, EIO},
    {ERROR_SECTOR_NOT_FOUND, EIO},
    {ERROR_NOT_SAME_DEVICE, EXDEV},
    {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},
    {ERROR_INVALID_HANDLE, EBADF},
    {ERROR_INVALID_PARAMETER, EINVAL},
    {ERROR_INVALID_FUNCTION, EINVAL},  // a call the file system does not support
    {ERROR_NOT_SUPPORTED, EOPNOTSUPP},
    {ERROR_CANT_RESOLVE_FILENAME, ELOOP},
};

}  // namespace

int ErrnoOfWin32Error(DWORD error) {
  for (const Win32ErrorRow& row : kWin32Errors) {
    if (row.error == error) return row.hostError;
  }
  return EIO;
}

}  // namespace platform
