/*
 * Checks the Win32 table together with MeaningNumber, so a wrong row in either step shows up as a
 * wrong final number. ERROR_LOCK_VIOLATION, for instance, becomes kSharingViolation and then
 * kPermissionDenied, 70.
 */
#include "platform/win32_errors_windows.h"

#include <gtest/gtest.h>

#include "platform/file_errors.h"

namespace platform {
namespace {

// The whole way from a Win32 error to the number the user is told.
TEST(Win32ErrorsTest, EachErrorGivesTheNumberOfItsMeaning) {
  const std::pair<DWORD, ErrorNumber> cases[] = {
      {ERROR_FILE_NOT_FOUND, kFileNotFound},
      {ERROR_PATH_NOT_FOUND, kPathNotFound},
      {ERROR_ACCESS_DENIED, kPathFileAccessError},
      {ERROR_SHARING_VIOLATION, kPermissionDenied},
      {ERROR_LOCK_VIOLATION, kPermissionDenied},
      {ERROR_WRITE_PROTECT, kPermissionDenied},
      {ERROR_DISK_FULL, kDiskFull},
      {ERROR_HANDLE_DISK_FULL, kDiskFull},
      {1295, kDiskFull},  // ERROR_DISK_QUOTA_EXCEEDED
      {ERROR_NOT_READY, kDiskNotReady},
      {ERROR_NO_MEDIA_IN_DRIVE, kDiskNotReady},
      {ERROR_UNRECOGNIZED_MEDIA, kDiskMediaError},
      {ERROR_CRC, kDeviceIoError},
      {ERROR_NOT_SAME_DEVICE, kRenameAcrossDisks},
      {ERROR_ALREADY_EXISTS, kFileAlreadyExists},
      {ERROR_FILE_EXISTS, kFileAlreadyExists},
      {ERROR_FILENAME_EXCED_RANGE, kBadFileName},
  };
  for (const auto& [error, number] : cases) {
    // Names the Win32 code in a failure, since the compared values show only the resulting
    // numbers.
    SCOPED_TRACE(error);
    EXPECT_EQ(MeaningNumber(FileErrorOfWin32(error)), number);
  }
  // Compared as a FileError because MeaningNumber gives kNoError for both kOther and kNone and
  // could not tell them apart.
  EXPECT_EQ(FileErrorOfWin32(ERROR_INVALID_FUNCTION), FileError::kOther);  // no row
}

}  // namespace
}  // namespace platform
