// The one translation of host errno values into the file system's refusals.
#pragma once

#include "platform/dos_file_system.h"
#include "platform/error_numbers.h"
#include "platform/file_errors.h"

namespace platform {

// The meaning of a host errno (given as positive or negative); kOther for one without a row.
FileError HostFileError(int hostError);

// The ErrorNumber of a host errno as the operation answers it (FileErrorNumber of its meaning).
ErrorNumber HostErrorNumber(int hostError, FileOperation operation);

// The number of an errno, or kNoError when the table has no row for it.
ErrorNumber MappedHostError(int hostError);

}  // namespace platform
