/*
 * Runs tables of errno values through HostErrorNumber and checks the error number each gives for a
 * FileOperation. The first three tests hold errnos that have a number of their own, for reading
 * and opening, for renaming and for creating; the last takes errnos that have none and expects the
 * operation's fallback. An errno goes in both positive and negated, as a failing host call returns
 * it, and the sign must not matter.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "platform/host_errors.h"

namespace platform {
namespace {

TEST(HostErrorNumberTest, MapsEachHostErrorByMeaning) {
  // On Linux EAGAIN and EWOULDBLOCK are one value, so their rows must carry the same number.
  const std::pair<int, ErrorNumber> rows[] = {
      {ENOENT, kFileNotFound},
      {ENOTDIR, kPathNotFound},
      {EACCES, kPathFileAccessError},
      {EPERM, kPathFileAccessError},
      {EISDIR, kPathFileAccessError},
      {EBUSY, kPermissionDenied},
      {ETXTBSY, kPermissionDenied},
      {EAGAIN, kPermissionDenied},
      {EWOULDBLOCK, kPermissionDenied},
      {EROFS, kPermissionDenied},
      {ENOSPC, kDiskFull},
      {EDQUOT, kDiskFull},
      {EFBIG, kDiskFull},
      {ENAMETOOLONG, kBadFileName},
      {ENXIO, kDiskNotReady},
      {ENODEV, kDiskNotReady},
      {ENOMEDIUM, kDiskNotReady},
      {EMEDIUMTYPE, kDiskMediaError},
      {EIO, kDeviceIoError},
      {EXDEV, kRenameAcrossDisks},
      {EEXIST, kFileAlreadyExists},
      {ENOTEMPTY, kFileAlreadyExists},
  };
  for (auto [hostError, number] : rows) {
    SCOPED_TRACE(strerror(hostError));
    // The two calls differ in sign and in operation, so a row holds only if neither changes the
    // number: ENOSPC is kDiskFull on a read or write and on opening for output.
    EXPECT_EQ(HostErrorNumber(hostError, FileOperation::kReadWrite), number);
    EXPECT_EQ(HostErrorNumber(-hostError, FileOperation::kOpenOutput), number);  // as returned
  }
}

TEST(HostErrorNumberTest, ARenameAnswersOnlyWithItsOwnNumbersAndThoseOfAFailingDevice) {
  const std::pair<int, ErrorNumber> rows[] = {
      {ENOENT, kFileNotFound},
      {ENOTDIR, kPathNotFound},
      {EXDEV, kRenameAcrossDisks},
      {ENAMETOOLONG, kBadFileName},
      // Only the host's own "newName exists" is 58; a denial is one (an immutable file, a
      // sticky folder), not a name that is taken.
      {EEXIST, kFileAlreadyExists},
      {ENOTEMPTY, kFileAlreadyExists},
      {EACCES, kPathFileAccessError},
      {EPERM, kPathFileAccessError},
      {EISDIR, kPathFileAccessError},
      {EROFS, kPermissionDenied},
      {EBUSY, kPermissionDenied},
      {ETXTBSY, kPermissionDenied},
      {EAGAIN, kPermissionDenied},
      {EIO, kDeviceIoError},
      {ENXIO, kDiskNotReady},
      {ENOMEDIUM, kDiskNotReady},
      {EMEDIUMTYPE, kDiskMediaError},
      // A rename has no "disk full" of its own.
      {ENOSPC, kIllegalFunctionCall},
      {EDQUOT, kIllegalFunctionCall},
      {EFBIG, kIllegalFunctionCall},
      {EMLINK, kIllegalFunctionCall},
  };
  // strerror needs the positive errno, so the rows hold it that way and only the argument is
  // negated.
  for (auto [hostError, number] : rows) {
    SCOPED_TRACE(strerror(hostError));
    EXPECT_EQ(HostErrorNumber(-hostError, FileOperation::kRenameFile), number);
  }
}

TEST(HostErrorNumberTest, MakingAMissingFileCallsAFullDiskAFullDirectory) {
  // Only ENOSPC and EDQUOT differ from the first test, which expects kDiskFull for them; the other
  // four rows repeat its numbers.
  const std::pair<int, ErrorNumber> rows[] = {
      {ENOSPC, kTooManyFiles},    {EDQUOT, kTooManyFiles}, {EACCES, kPathFileAccessError},
      {EROFS, kPermissionDenied}, {EIO, kDeviceIoError},   {ENOTDIR, kPathNotFound},
  };
  // The two operations share these rows but not their fallback: kCreateBinary falls back to
  // kPathFileAccessError, so its kTooManyFiles for ENOSPC has to come from a rule for the full
  // disk.
  for (FileOperation operation : {FileOperation::kCreateBinary, FileOperation::kCreateOutput}) {
    for (auto [hostError, number] : rows) {
      SCOPED_TRACE(std::to_string(static_cast<int>(operation)) + " " + strerror(hostError));
      EXPECT_EQ(HostErrorNumber(-hostError, operation), number);
    }
  }
}

TEST(HostErrorNumberTest, AnErrorWithoutARowGetsTheOperationsFallback) {
  const std::pair<FileOperation, ErrorNumber> fallbacks[] = {
      {FileOperation::kOpenBinary, kPathFileAccessError},
      {FileOperation::kOpenOutput, kTooManyFiles},
      {FileOperation::kCreateBinary, kPathFileAccessError},
      {FileOperation::kCreateOutput, kTooManyFiles},
      {FileOperation::kDeleteFile, kFileNotFound},
      {FileOperation::kRenameFile, kIllegalFunctionCall},
      {FileOperation::kReadWrite, kPathFileAccessError},
      {FileOperation::kClose, kPathFileAccessError},
      {FileOperation::kFlush, kDiskFull},
  };
  for (auto [operation, number] : fallbacks) {
    // No free handle is an "any other refusal", whose number each operation has of its own.
    for (int hostError : {EOVERFLOW, EINVAL, ELOOP, EMFILE, ENFILE, 4095}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(operation)) + " errno " +
                   std::to_string(hostError));
      // The same errno changes its number with the operation: EMFILE is kTooManyFiles for
      // kOpenOutput but kDiskFull for kFlush.
      EXPECT_EQ(HostErrorNumber(hostError, operation), number);
    }
  }
}

}  // namespace
}  // namespace platform
