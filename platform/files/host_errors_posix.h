// The one translation of host errno values into the file system's refusals.
#pragma once

#include "platform/files/dos_file_system.h"
#include "program/error_numbers.h"
#include "program/file_errors.h"

namespace platform {

// The meaning of a host errno (given as positive or negative); kOther for one without a row.
program::FileError HostFileError(int hostError);

// The program::ErrorNumber of a host errno as the operation answers it (program::FileErrorNumber of
// its meaning).
program::ErrorNumber HostErrorNumber(int hostError, program::FileOperation operation);

// The number of an errno, or program::kNoError when the table has no row for it.
program::ErrorNumber MappedHostError(int hostError);

}  // namespace platform
