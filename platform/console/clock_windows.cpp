/*
 * Turns a Windows local time into seconds since midnight, integer division dropping what is below
 * a hundredth.
 */
#include "platform/console/clock_windows.h"

namespace platform {

float SecondsSinceMidnightOf(const SYSTEMTIME& time) {
  const int seconds = time.wHour * 3600 + time.wMinute * 60 + time.wSecond;
  const int hundredths = time.wMilliseconds / 10;
  return static_cast<float>(seconds + static_cast<double>(hundredths) / 100.0);
}

}  // namespace platform
