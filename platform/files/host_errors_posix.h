// The one translation of host errno values into the file system's refusals.
#pragma once

#include "platform/files/dos_file_system.h"
#include "program/error_numbers.h"
#include "program/file_errors.h"

namespace platform {

// The meaning of a host errno (given as positive or negative); kOther for one without a row.
program::FileError HostFileError(int hostError);

}  // namespace platform
