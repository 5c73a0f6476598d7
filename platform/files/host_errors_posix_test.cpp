/*
 * Pins the error number a program gets when a host call fails, as HostFileError and
 * program::FileErrorNumber give it together. The errno alone does not settle the number: ENOSPC is
 * kDiskFull for kReadWrite, kIllegalFunctionCall for kRenameFile and kTooManyFiles for
 * kCreateBinary. So each test walks a table of expected pairs for the operations it concerns, and
 * the last one covers errnos that have no meaning of their own. The tests share no state and need
 * no order.
 */
#include "platform/files/host_errors_posix.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// What an operation answers for a host errno: the errno's meaning, then the operation's number.
program::ErrorNumber NumberOf(int hostError, program::FileOperation operation) {
  // The operation enters only at the second step, so two errnos with the same meaning cannot get
  // different numbers for one operation.
  return program::FileErrorNumber(HostFileError(hostError), operation);
}

TEST(HostErrorsTest, MapsEachHostErrorByMeaning) {
  // A row belongs here only if kReadWrite and kOpenOutput answer it with the same number. EAGAIN
  // and EWOULDBLOCK may be one value on a host; both rows then check the same thing.
  const std::pair<int, program::ErrorNumber> rows[] = {
      {ENOENT, program::kFileNotFound},
      {ENOTDIR, program::kPathNotFound},
      {EACCES, program::kPathFileAccessError},
      {EPERM, program::kPathFileAccessError},
      {EISDIR, program::kPathFileAccessError},
      {EBUSY, program::kPermissionDenied},
      {ETXTBSY, program::kPermissionDenied},
      {EAGAIN, program::kPermissionDenied},
      {EWOULDBLOCK, program::kPermissionDenied},
      {EROFS, program::kPermissionDenied},
      {ENOSPC, program::kDiskFull},
      {EDQUOT, program::kDiskFull},
      {EFBIG, program::kDiskFull},
      {ENAMETOOLONG, program::kBadFileName},
      {ENXIO, program::kDiskNotReady},
      {ENODEV, program::kDiskNotReady},
      {ENOMEDIUM, program::kDiskNotReady},
      {EMEDIUMTYPE, program::kDiskMediaError},
      {EIO, program::kDeviceIoError},
      {EXDEV, program::kRenameAcrossDisks},
      {EEXIST, program::kFileAlreadyExists},
      {ENOTEMPTY, program::kFileAlreadyExists},
  };
  for (auto [hostError, number] : rows) {
    // Names the errno in a failure, since every row fails at the same source line. The rows hold
    // positive values, as strerror needs them.
    SCOPED_TRACE(strerror(hostError));
    EXPECT_EQ(NumberOf(hostError, program::FileOperation::kReadWrite), number);
    // Sign and operation both differ from the check above, so a failure here alone can come from
    // either.
    EXPECT_EQ(NumberOf(-hostError, program::FileOperation::kOpenOutput),
              number);  // as returned
  }
}

TEST(HostErrorsTest, ARenameAnswersOnlyWithItsOwnNumbersAndThoseOfAFailingDevice) {
  const std::pair<int, program::ErrorNumber> rows[] = {
      {ENOENT, program::kFileNotFound},
      {ENOTDIR, program::kPathNotFound},
      {EXDEV, program::kRenameAcrossDisks},
      {ENAMETOOLONG, program::kBadFileName},
      // Only the host's own "newName exists" is 58; a denial is one (an immutable file, a
      // sticky folder), not a name that is taken.
      {EEXIST, program::kFileAlreadyExists},
      {ENOTEMPTY, program::kFileAlreadyExists},
      {EACCES, program::kPathFileAccessError},
      {EPERM, program::kPathFileAccessError},
      {EISDIR, program::kPathFileAccessError},
      {EROFS, program::kPermissionDenied},
      {EBUSY, program::kPermissionDenied},
      {ETXTBSY, program::kPermissionDenied},
      {EAGAIN, program::kPermissionDenied},
      {EIO, program::kDeviceIoError},
      {ENXIO, program::kDiskNotReady},
      {ENOMEDIUM, program::kDiskNotReady},
      {EMEDIUMTYPE, program::kDiskMediaError},
      // A rename has no "disk full" of its own.
      {ENOSPC, program::kIllegalFunctionCall},
      {EDQUOT, program::kIllegalFunctionCall},
      {EFBIG, program::kIllegalFunctionCall},
      {EMLINK, program::kIllegalFunctionCall},
  };
  for (auto [hostError, number] : rows) {
    SCOPED_TRACE(strerror(hostError));
    EXPECT_EQ(NumberOf(-hostError, program::FileOperation::kRenameFile), number);
  }
}

TEST(HostErrorsTest, MakingAMissingFileCallsAFullDiskAFullDirectory) {
  // A full disk differs here from kOpenOutput, which gives kDiskFull; the other four rows keep the
  // numbers of the first test.
  const std::pair<int, program::ErrorNumber> rows[] = {
      {ENOSPC, program::kTooManyFiles},        {EDQUOT, program::kTooManyFiles},
      {EACCES, program::kPathFileAccessError}, {EROFS, program::kPermissionDenied},
      {EIO, program::kDeviceIoError},          {ENOTDIR, program::kPathNotFound},
  };
  // Both operations are needed: kTooManyFiles is also the fallback of kCreateOutput, so only
  // kCreateBinary, which falls back to kPathFileAccessError, shows that a full disk is told apart
  // from an unknown error.
  for (program::FileOperation operation :
       {program::FileOperation::kCreateBinary, program::FileOperation::kCreateOutput}) {
    for (auto [hostError, number] : rows) {
      SCOPED_TRACE(std::to_string(static_cast<int>(operation)) + " " + strerror(hostError));
      EXPECT_EQ(NumberOf(-hostError, operation), number);
    }
  }
}

TEST(HostErrorsTest, AnErrorWithoutARowGetsTheOperationsFallback) {
  // An operation's fallback can equal one of its specific answers: a delete refused for an unknown
  // reason reads as kFileNotFound.
  const std::pair<program::FileOperation, program::ErrorNumber> fallbacks[] = {
      {program::FileOperation::kOpenBinary, program::kPathFileAccessError},
      {program::FileOperation::kOpenOutput, program::kTooManyFiles},
      {program::FileOperation::kCreateBinary, program::kPathFileAccessError},
      {program::FileOperation::kCreateOutput, program::kTooManyFiles},
      {program::FileOperation::kDeleteFile, program::kFileNotFound},
      {program::FileOperation::kRenameFile, program::kIllegalFunctionCall},
      {program::FileOperation::kReadWrite, program::kPathFileAccessError},
      {program::FileOperation::kClose, program::kPathFileAccessError},
      {program::FileOperation::kFlush, program::kDiskFull},
  };
  for (auto [operation, number] : fallbacks) {
    // No free handle is an "any other refusal", whose number each operation has of its own.
    for (int hostError : {EOVERFLOW, EINVAL, ELOOP, EMFILE, ENFILE, 4095}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(operation)) + " errno " +
                   std::to_string(hostError));
      EXPECT_EQ(NumberOf(hostError, operation), number);
    }
  }
}

}  // namespace
}  // namespace platform
