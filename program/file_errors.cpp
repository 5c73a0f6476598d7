#include "program/file_errors.h"

namespace program {

namespace {

// The number a rename gives for a meaning: only those of its own refusals and of a failing
// device or name, else kNoError for its fallback. The host says by its own answer when newName
// exists, so a denied access is one: an immutable file, a sticky folder.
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
    case FileOperation::kOpenBinary:
      return kPathFileAccessError;
    case FileOperation::kOpenOutput:
      return kTooManyFiles;
    case FileOperation::kCreateBinary:
      return kPathFileAccessError;
    case FileOperation::kCreateOutput:
      return kTooManyFiles;
    case FileOperation::kDeleteFile:
      return kFileNotFound;
    case FileOperation::kRenameFile:
      return kIllegalFunctionCall;
    case FileOperation::kReadWrite:
      return kPathFileAccessError;
    case FileOperation::kClose:
      return kPathFileAccessError;
    case FileOperation::kFlush:
      return kDiskFull;
  }
  return kPathFileAccessError;
}

}  // namespace

ErrorNumber MeaningNumber(FileError error) {
  // By meaning: what the user is told for each way the host says no.
  switch (error) {
    case FileError::kNone:
      return kNoError;
    case FileError::kNotFound:
      return kFileNotFound;
    case FileError::kPathNotFound:
      return kPathNotFound;
    case FileError::kAccessDenied:
      return kPathFileAccessError;
    case FileError::kIsFolder:
      return kPathFileAccessError;  // a folder opened as a file
    case FileError::kSharingViolation:
      return kPermissionDenied;
    case FileError::kWriteProtected:
      return kPermissionDenied;
    case FileError::kDiskFull:
      return kDiskFull;
    case FileError::kNameTooLong:
      return kBadFileName;
    case FileError::kNotReady:
      return kDiskNotReady;
    case FileError::kMediaError:
      return kDiskMediaError;
    case FileError::kDeviceError:
      return kDeviceIoError;
    case FileError::kAcrossDrives:
      return kRenameAcrossDisks;
    case FileError::kExists:
      return kFileAlreadyExists;
    case FileError::kChanged:
      return kPathFileAccessError;  // as for a target that changed under the run
    case FileError::kOther:
      return kNoError;
  }
  return kNoError;
}

ErrorNumber FileErrorNumber(FileError error, FileOperation operation) {
  ErrorNumber number = OperationNumber(MeaningNumber(error), operation);
  return number != kNoError ? number : Fallback(operation);
}

}  // namespace program
