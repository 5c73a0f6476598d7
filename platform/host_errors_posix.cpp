#include <cerrno>

#include "platform/host_errors.h"

namespace platform {

namespace {

struct HostErrorRow {
  int hostError;
  FileError meaning;
};

// By meaning: what each way the host says no stands for.
constexpr HostErrorRow kHostErrors[] = {
    {ENOENT, FileError::kNotFound},
    {ENOTDIR, FileError::kPathNotFound},  // a name on the path is not a directory
    {EACCES, FileError::kAccessDenied},
    {EPERM, FileError::kAccessDenied},
    {EISDIR, FileError::kIsFolder},
    {EBUSY, FileError::kSharingViolation},  // a busy file or a lock
    {ETXTBSY, FileError::kSharingViolation},
    {EAGAIN, FileError::kSharingViolation},  // also EWOULDBLOCK, the same value here
    {EROFS, FileError::kWriteProtected},
    {ENOSPC, FileError::kDiskFull},
    {EDQUOT, FileError::kDiskFull},
    {EFBIG, FileError::kDiskFull},
    {ENAMETOOLONG, FileError::kNameTooLong},
    // No row for EMFILE or ENFILE (no free handle): each operation says that in its own way.
    {ENXIO, FileError::kNotReady},  // a device or medium that is not there
    {ENODEV, FileError::kNotReady},
    {ENOMEDIUM, FileError::kNotReady},
    {EMEDIUMTYPE, FileError::kMediaError},  // a medium the drive cannot read
    {EIO, FileError::kDeviceError},
    {EXDEV, FileError::kAcrossDrives},
    {EEXIST, FileError::kExists},
    {ENOTEMPTY, FileError::kExists},  // a rename onto a directory that holds files
};
static_assert(EWOULDBLOCK == EAGAIN, "EWOULDBLOCK needs a row of its own");

}  // namespace

FileError HostFileError(int hostError) {
  if (hostError < 0) hostError = -hostError;
  if (hostError == 0) return FileError::kNone;
  for (const HostErrorRow& row : kHostErrors) {
    if (row.hostError == hostError) return row.meaning;
  }
  return FileError::kOther;
}

ErrorNumber MappedHostError(int hostError) { return MeaningNumber(HostFileError(hostError)); }

ErrorNumber HostErrorNumber(int hostError, FileOperation operation) {
  return FileErrorNumber(HostFileError(hostError), operation);
}

}  // namespace platform
