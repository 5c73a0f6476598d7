// The clock of the error pause, read from Windows' local time.
#pragma once

#include <windows.h>

namespace platform {

// The seconds since midnight of a local time, with hundredths (truncated), as the PC clock
// gives them: from 0 up to 86399.99.
float SecondsSinceMidnightOf(const SYSTEMTIME& time);

}  // namespace platform
