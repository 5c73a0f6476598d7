/*
 * Checks the translation of Win32 errors end to end, by chaining FileErrorOfWin32 with
 * program::MeaningNumber and comparing the final error number.
 */
#include "platform/files/win32_errors_windows.h"

#include <gtest/gtest.h>

#include "program/file_errors.h"

namespace platform {
namespace {

// The whole way from a Win32 error to the number the user is told.
TEST(Win32ErrorsTest, EachErrorGivesTheNumberOfItsMeaning) {
  // Different meanings may end in one number: a sharing violation and a write-protected disk are
  // kept apart by the first step, yet both give kPermissionDenied. 1295 is written out because the
  // constant for it is local to the translation's source.
  const std::pair<DWORD, program::ErrorNumber> cases[] = {
      {ERROR_FILE_NOT_FOUND, program::kFileNotFound},
      {ERROR_PATH_NOT_FOUND, program::kPathNotFound},
      {ERROR_ACCESS_DENIED, program::kPathFileAccessError},
      {ERROR_SHARING_VIOLATION, program::kPermissionDenied},
      {ERROR_LOCK_VIOLATION, program::kPermissionDenied},
      {ERROR_WRITE_PROTECT, program::kPermissionDenied},
      {ERROR_DISK_FULL, program::kDiskFull},
      {ERROR_HANDLE_DISK_FULL, program::kDiskFull},
      {1295, program::kDiskFull},  // ERROR_DISK_QUOTA_EXCEEDED
      {ERROR_NOT_READY, program::kDiskNotReady},
      {ERROR_NO_MEDIA_IN_DRIVE, program::kDiskNotReady},
      {ERROR_UNRECOGNIZED_MEDIA, program::kDiskMediaError},
      {ERROR_CRC, program::kDeviceIoError},
      {ERROR_NOT_SAME_DEVICE, program::kRenameAcrossDisks},
      {ERROR_ALREADY_EXISTS, program::kFileAlreadyExists},
      {ERROR_FILE_EXISTS, program::kFileAlreadyExists},
      {ERROR_FILENAME_EXCED_RANGE, program::kBadFileName},
  };
  for (const auto& [error, number] : cases) {
    // Names the Win32 code in a failure message, since the numbers compared below don't identify
    // the row.
    SCOPED_TRACE(error);
    EXPECT_EQ(program::MeaningNumber(FileErrorOfWin32(error)), number);
  }
  EXPECT_EQ(FileErrorOfWin32(ERROR_INVALID_FUNCTION), program::FileError::kOther);  // no row
}

}  // namespace
}  // namespace platform
