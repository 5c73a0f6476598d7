// The run-time error number of each refusal of a file operation, by its meaning.
#pragma once

#include "platform/dos_file_system.h"
#include "platform/error_numbers.h"

namespace platform {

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

}  // namespace platform
