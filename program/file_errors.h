// The run-time error number of each refusal of a file operation, by its meaning.
#pragma once

#include "program/error_numbers.h"

namespace program {

// Why the host refused a file operation, by meaning. Each operation turns it into its own
// ErrorNumber (file_errors.h); kOther is a refusal without a meaning of its own.
enum class FileError {
  kNone,
  kNotFound,          // the last name of the path is missing
  kPathNotFound,      // a folder on the path is missing or is no folder
  kAccessDenied,      // the access is not allowed (also a name that is not an ordinary file)
  kIsFolder,          // a folder where a file was wanted
  kSharingViolation,  // a busy file or a lock
  kWriteProtected,    // a disk that may not be written
  kDiskFull,
  kNameTooLong,
  kNotReady,     // a device or medium that is not there
  kMediaError,   // a medium the drive cannot read
  kDeviceError,  // the device failed the transfer
  kAcrossDrives,
  kExists,   // the name is taken
  kChanged,  // the name no longer leads to the file held open
  kOther,
};

// The file operations, each with its own number for a refusal without a meaning of its own.
enum class FileOperation {
  kOpenBinary,    // 75: any other refusal of a binary open
  kOpenOutput,    // 67: any other refusal of an output open
  kCreateBinary,  // 75: making the missing file of a binary open; a full disk is 67 there
  kCreateOutput,  // 67: making the missing file of an output open; a full disk is 67 there
  kDeleteFile,    // 53: any other refusal of a delete
  kRenameFile,    // 5: any other refusal of a rename
  kReadWrite,     // 75: a read, write or length query the host refuses
  kClose,         // 75: a close the host refuses
  kFlush,         // 61: emptying or flushing a file to the disk
};

// The number of a refusal's meaning, or kNoError for kNone and kOther.
ErrorNumber MeaningNumber(FileError error);

// The ErrorNumber of a refusal as the operation answers it; kOther, or a meaning the operation
// has no number for (a rename's full disk), gives the fallback of the operation.
ErrorNumber FileErrorNumber(FileError error, FileOperation operation);

}  // namespace program
