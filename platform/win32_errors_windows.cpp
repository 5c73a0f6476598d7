/*
 * Translates Win32 error codes into the FileError meanings that the rest of the program works
 * with. A constant table holds one row per known code, and FileErrorOfWin32 searches it from the
 * top. Codes without a row fall into kOther.
 */
#include "platform/win32_errors_windows.h"

namespace platform {
namespace {

// Missing from mingw-w64's headers.
constexpr DWORD kErrorDiskQuotaExceeded = 1295;  // ERROR_DISK_QUOTA_EXCEEDED

// Several codes may share a meaning, as ERROR_DISK_FULL and ERROR_FILE_TOO_LARGE do, but each code
// should have one row: the search stops at the first match, so a second row for it would have no
// effect.
struct Win32ErrorRow {
  DWORD error;
  FileError meaning;
};

// By meaning: what the user is told for each way Windows says no.
constexpr Win32ErrorRow kWin32Errors[] = {
    {ERROR_FILE_NOT_FOUND, FileError::kNotFound},
    {ERROR_PATH_NOT_FOUND, FileError::kPathNotFound},
    {ERROR_INVALID_DRIVE, FileError::kPathNotFound},
    {ERROR_BAD_NETPATH, FileError::kPathNotFound},
    {ERROR_BAD_NET_NAME, FileError::kPathNotFound},
    {ERROR_DIRECTORY, FileError::kPathNotFound},  // a file where a folder was named
    {ERROR_ACCESS_DENIED, FileError::kAccessDenied},
    {ERROR_INVALID_ACCESS, FileError::kAccessDenied},
    {ERROR_PRIVILEGE_NOT_HELD, FileError::kAccessDenied},
    {ERROR_CANT_RESOLVE_FILENAME, FileError::kAccessDenied},  // a loop of links
    {ERROR_SHARING_VIOLATION, FileError::kSharingViolation},
    {ERROR_LOCK_VIOLATION, FileError::kSharingViolation},
    {ERROR_DRIVE_LOCKED, FileError::kSharingViolation},
    {ERROR_WRITE_PROTECT, FileError::kWriteProtected},
    {ERROR_DISK_FULL, FileError::kDiskFull},
    {ERROR_HANDLE_DISK_FULL, FileError::kDiskFull},
    {kErrorDiskQuotaExceeded, FileError::kDiskFull},
    {ERROR_FILE_TOO_LARGE, FileError::kDiskFull},
    {ERROR_FILENAME_EXCED_RANGE, FileError::kNameTooLong},
    {ERROR_BUFFER_OVERFLOW, FileError::kNameTooLong},
    {ERROR_NOT_READY, FileError::kNotReady},  // an empty drive, a gone network share
    {ERROR_DEV_NOT_EXIST, FileError::kNotReady},
    {ERROR_NO_MEDIA_IN_DRIVE, FileError::kNotReady},
    {ERROR_UNRECOGNIZED_MEDIA, FileError::kMediaError},
    {ERROR_CRC, FileError::kDeviceError},
    {ERROR_SECTOR_NOT_FOUND, FileError::kDeviceError},
    {ERROR_GEN_FAILURE, FileError::kDeviceError},
    {ERROR_IO_DEVICE, FileError::kDeviceError},
    {ERROR_NOT_SAME_DEVICE, FileError::kAcrossDrives},
    {ERROR_ALREADY_EXISTS, FileError::kExists},
    {ERROR_FILE_EXISTS, FileError::kExists},
};

}  // namespace

FileError FileErrorOfWin32(DWORD error) {
  for (const Win32ErrorRow& row : kWin32Errors) {
    if (row.error == error) return row.meaning;
  }
  // ERROR_SUCCESS has no row either, so 0 gives kOther and not kNone. FileErrorNumber answers
  // kOther with the operation's fallback: for a delete, an unlisted code ends as kFileNotFound,
  // 53.
  return FileError::kOther;
}

}  // namespace platform
