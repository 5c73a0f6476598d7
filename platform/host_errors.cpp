#include "platform/host_errors.h"

#include <cerrno>

namespace platform {

namespace {

struct HostErrorRow {
  int hostError;
  ErrorNumber number;
};

// By meaning: what the user is told for each way the host says no.
constexpr HostErrorRow kHostErrors[] = {
    {ENOENT, kFileNotFound},
    {ENOTDIR, kPathNotFound},         // a name on the path is not a directory
    {EACCES, kPathFileAccessError},   // access denied
    {EPERM, kPathFileAccessError},
    {EISDIR, kPathFileAccessError},   // a directory opened as a file
    {EBUSY, kPermissionDenied},       // a busy file or a lock: a sharing violation
    {ETXTBSY, kPermissionDenied},
    {EAGAIN, kPermissionDenied},      // also EWOULDBLOCK, the same value here
    {EROFS, kPermissionDenied},       // a write-protected disk
    {ENOSPC, kDiskFull},
    {EDQUOT, kDiskFull},
    {EFBIG, kDiskFull},
    {ENAMETOOLONG, kBadFileName},
    // No row for EMFILE or ENFILE (no free handle): each operation says that in its own way.
    {ENXIO, kDiskNotReady},           // a device or medium that is not there
    {ENODEV, kDiskNotReady},
    {ENOMEDIUM, kDiskNotReady},
    {EMEDIUMTYPE, kDiskMediaError},   // a medium the drive cannot read
    {EIO, kDeviceIoError},
    {EXDEV, kRenameAcrossDisks},
    {EEXIST, kFileAlreadyExists},
    {ENOTEMPTY, kFileAlreadyExists},  // a rename onto a directory that holds files
};
static_assert(EWOULDBLOCK == EAGAIN, "EWOULDBLOCK needs a row of its own");

// The number a rename gives for a meaning: only those of its own refusals and of a failing
// device or name, else kNoError for its fallback. The host says by its own errno when newName
// exists (EEXIST, ENOTEMPTY), so a denied access is one: an immutable file, a sticky folder.
ErrorNumber RenameNumber(ErrorNumber meaning) {
  switch (meaning) {
    case kPathFileAccessError:
    case kFileNotFound:
    case kPathNotFound:
    case kFileAlreadyExists:
    case kRenameAcrossDisks:
    case kBadFileName:
    case kPermissionDenied:
    case kDeviceIoError:
    case kDiskNotReady:
    case kDiskMediaError:
      return meaning;
    default:
      return kNoError;
  }
}

// The number the operation gives for a meaning, or kNoError for its fallback.
ErrorNumber OperationNumber(ErrorNumber meaning, FileOperation operation) {
  switch (operation) {
    case FileOperation::kRenameFile:
      return RenameNumber(meaning);
    case FileOperation::kCreateBinary:
    case FileOperation::kCreateOutput:
      // What a new, empty file runs out of is room for its entry: a full directory.
      return meaning == kDiskFull ? kTooManyFiles : meaning;
    default:
      return meaning;
  }
}

ErrorNumber Fallback(FileOperation operation) {
  switch (operation) {
    case FileOperation::kOpenBinary: return kPathFileAccessError;
    case FileOperation::kOpenOutput: return kTooManyFiles;
    case FileOperation::kCreateBinary: return kPathFileAccessError;
    case FileOperation::kCreateOutput: return kTooManyFiles;
    case FileOperation::kDeleteFile: return kFileNotFound;
    case FileOperation::kRenameFile: return kIllegalFunctionCall;
    case FileOperation::kReadWrite: return kPathFileAccessError;
    case FileOperation::kClose: return kPathFileAccessError;
    case FileOperation::kFlush: return kDiskFull;
  }
  return kPathFileAccessError;
}

}  // namespace

ErrorNumber MappedHostError(int hostError) {
  if (hostError < 0) hostError = -hostError;
  for (const HostErrorRow& row : kHostErrors) {
    if (row.hostError == hostError) return row.number;
  }
  return kNoError;
}

ErrorNumber HostErrorNumber(int hostError, FileOperation operation) {
  ErrorNumber number = OperationNumber(MappedHostError(hostError), operation);
  return number != kNoError ? number : Fallback(operation);
}

}  // namespace platform
