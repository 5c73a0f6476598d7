/*
 * Builds the reading from broken-down local time, so a daylight-saving change makes it jump with
 * the wall clock instead of counting elapsed seconds.
 */
#include "platform/terminal/terminal_clock_posix.h"

#include <algorithm>

namespace platform {

float SecondsSinceMidnightAt(const std::timespec& moment) {
  std::tm local{};
  localtime_r(&moment.tv_sec, &local);
  const int seconds = local.tm_hour * 3600 + local.tm_min * 60 + std::min(local.tm_sec, 59);
  const long hundredths = moment.tv_nsec / 10'000'000;
  return static_cast<float>(seconds + static_cast<double>(hundredths) / 100.0);
}

}  // namespace platform
