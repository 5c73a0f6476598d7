// The one translation of host errno values into the run-time error numbers of the file layer.
#pragma once

#include "platform/error_numbers.h"

namespace platform {

// The file operations, each with its own number for a host refusal the table has no row for.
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

// The ErrorNumber of a host errno (given as positive or negative) by its meaning, as the
// operation answers it; an errno without a row, or one the operation has no number for (a
// rename's full disk), gives the fallback of the operation.
ErrorNumber HostErrorNumber(int hostError, FileOperation operation);

// The number of an errno, or kNoError when the table has no row for it.
ErrorNumber MappedHostError(int hostError);

}  // namespace platform
