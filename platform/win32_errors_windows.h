// The one translation of Win32 error codes into the errno values the file layer speaks.
#pragma once

#include <windows.h>

namespace platform {

// The errno of a Win32 error by its meaning (ERROR_SHARING_VIOLATION is EBUSY, ERROR_NOT_READY
// ENXIO, ...); EIO for a code without a row.
int ErrnoOfWin32Error(DWORD error);

}  // namespace platform
