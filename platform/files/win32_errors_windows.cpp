/*
 * Turns a Win32 error code into the file error the rest of the program works with. The pairs sit
 * in one constant table, and FileErrorOfWin32 looks a code up there, falling back to kOther.
 * Several codes may share a meaning, so the original code can't be recovered from the result.
 */
#include "platform/files/win32_errors_windows.h"

namespace platform {
namespace {

// Missing from mingw-w64's headers.
constexpr DWORD kErrorDiskQuotaExceeded = 1295;  // ERROR_DISK_QUOTA_EXCEEDED

// One code and its meaning. To support another code, add a row; the lookup needs no change.
struct Win32ErrorRow {
  DWORD error;
  program::FileError meaning;
};

// By meaning: what the user is told for each way Windows says no.
constexpr Win32ErrorRow kWin32Errors[] = {
    {ERROR_FILE_NOT_FOUND, program::FileError::kNotFound},
    {ERROR_PATH_NOT_FOUND, program::FileError::kPathNotFound},
    {ERROR_INVALID_DRIVE, program::FileError::kPathNotFound},
    {ERROR_BAD_NETPATH, program::FileError::kPathNotFound},
    {ERROR_BAD_NET_NAME, program::FileError::kPathNotFound},
    {ERROR_DIRECTORY, program::FileError::kPathNotFound},  // a file where a folder was named
    {ERROR_ACCESS_DENIED, program::FileError::kAccessDenied},
    {ERROR_INVALID_ACCESS, program::FileError::kAccessDenied},
    {ERROR_PRIVILEGE_NOT_HELD, program::FileError::kAccessDenied},
    {ERROR_CANT_RESOLVE_FILENAME, program::FileError::kAccessDenied},  // a loop of links
    {ERROR_SHARING_VIOLATION, program::FileError::kSharingViolation},
    {ERROR_LOCK_VIOLATION, program::FileError::kSharingViolation},
    {ERROR_DRIVE_LOCKED, program::FileError::kSharingViolation},
    {ERROR_WRITE_PROTECT, program::FileError::kWriteProtected},
    {ERROR_DISK_FULL, program::FileError::kDiskFull},
    {ERROR_HANDLE_DISK_FULL, program::FileError::kDiskFull},
    {kErrorDiskQuotaExceeded, program::FileError::kDiskFull},
    {ERROR_FILE_TOO_LARGE, program::FileError::kDiskFull},
    {ERROR_FILENAME_EXCED_RANGE, program::FileError::kNameTooLong},
    {ERROR_BUFFER_OVERFLOW, program::FileError::kNameTooLong},
    {ERROR_NOT_READY, program::FileError::kNotReady},  // an empty drive, a gone network share
    {ERROR_DEV_NOT_EXIST, program::FileError::kNotReady},
    {ERROR_NO_MEDIA_IN_DRIVE, program::FileError::kNotReady},
    {ERROR_UNRECOGNIZED_MEDIA, program::FileError::kMediaError},
    {ERROR_CRC, program::FileError::kDeviceError},
    {ERROR_SECTOR_NOT_FOUND, program::FileError::kDeviceError},
    {ERROR_GEN_FAILURE, program::FileError::kDeviceError},
    {ERROR_IO_DEVICE, program::FileError::kDeviceError},
    {ERROR_NOT_SAME_DEVICE, program::FileError::kAcrossDrives},
    {ERROR_ALREADY_EXISTS, program::FileError::kExists},
    {ERROR_FILE_EXISTS, program::FileError::kExists},
};

}  // namespace

program::FileError FileErrorOfWin32(DWORD error) {
  // A linear search in which the first matching row wins, so a second row for the same code would
  // have no effect. The order of the rows is otherwise free.
  for (const Win32ErrorRow& row : kWin32Errors) {
    if (row.error == error) return row.meaning;
  }
  // ERROR_SUCCESS has no row either and would also come out as kOther, so callers must tell
  // success from failure before they ask.
  return program::FileError::kOther;
}

}  // namespace platform
