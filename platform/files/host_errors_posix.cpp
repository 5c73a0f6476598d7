#include "platform/files/host_errors_posix.h"

#include <cerrno>

namespace platform {

namespace {

struct HostErrorRow {
  int hostError;
  program::FileError meaning;
};

// By meaning: what each way the host says no stands for.
constexpr HostErrorRow kHostErrors[] = {
    {ENOENT, program::FileError::kNotFound},
    {ENOTDIR, program::FileError::kPathNotFound},  // a name on the path is not a directory
    {EACCES, program::FileError::kAccessDenied},
    {EPERM, program::FileError::kAccessDenied},
    {EISDIR, program::FileError::kIsFolder},
    {EBUSY, program::FileError::kSharingViolation},  // a busy file or a lock
    {ETXTBSY, program::FileError::kSharingViolation},
    {EAGAIN, program::FileError::kSharingViolation},  // also EWOULDBLOCK, the same value here
    {EROFS, program::FileError::kWriteProtected},
    {ENOSPC, program::FileError::kDiskFull},
    {EDQUOT, program::FileError::kDiskFull},
    {EFBIG, program::FileError::kDiskFull},
    {ENAMETOOLONG, program::FileError::kNameTooLong},
    // No row for EMFILE or ENFILE (no free handle): each operation says that in its own way.
    {ENXIO, program::FileError::kNotReady},  // a device or medium that is not there
    {ENODEV, program::FileError::kNotReady},
    {ENOMEDIUM, program::FileError::kNotReady},
    {EMEDIUMTYPE, program::FileError::kMediaError},  // a medium the drive cannot read
    {EIO, program::FileError::kDeviceError},
    {EXDEV, program::FileError::kAcrossDrives},
    {EEXIST, program::FileError::kExists},
    {ENOTEMPTY, program::FileError::kExists},  // a rename onto a directory that holds files
};
static_assert(EWOULDBLOCK == EAGAIN, "EWOULDBLOCK needs a row of its own");

}  // namespace

program::FileError HostFileError(int hostError) {
  if (hostError < 0) hostError = -hostError;
  if (hostError == 0) return program::FileError::kNone;
  for (const HostErrorRow& row : kHostErrors) {
    if (row.hostError == hostError) return row.meaning;
  }
  return program::FileError::kOther;
}

}  // namespace platform
