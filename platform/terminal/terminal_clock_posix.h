// The clock of the error pause, read from the host's local time.
#pragma once

#include <ctime>

namespace platform {

// The local time of a moment in seconds since midnight, with hundredths (truncated), as the PC
// clock gives it: from 0 up to 86399.99, then 0 again. A leap second counts as second 59.
float SecondsSinceMidnightAt(const std::timespec& moment);

}  // namespace platform
