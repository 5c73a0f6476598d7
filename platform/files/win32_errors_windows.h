// The one translation of Win32 error codes into the meanings of the DOS file services.
#pragma once

#include <windows.h>

#include "platform/files/dos_file_system.h"

namespace platform {

// The meaning of a Win32 error (ERROR_SHARING_VIOLATION is kSharingViolation, ERROR_NOT_READY
// kNotReady, ...); kOther for a code without a row.
program::FileError FileErrorOfWin32(DWORD error);

}  // namespace platform
