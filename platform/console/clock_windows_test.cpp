/*
 * Checks the conversion at midnight, within the day and at the day's last millisecond.
 */
#include "platform/console/clock_windows.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

SYSTEMTIME At(WORD hour, WORD minute, WORD second, WORD milliseconds) {
  SYSTEMTIME time{};
  // The date has no effect: the conversion reads only the time of day.
  time.wYear = 2026;
  time.wMonth = 12;
  time.wDay = 21;
  time.wHour = hour;
  time.wMinute = minute;
  time.wSecond = second;
  time.wMilliseconds = milliseconds;
  return time;
}

TEST(WindowsClockTest, CountsHundredthsSinceMidnightTruncated) {
  EXPECT_FLOAT_EQ(SecondsSinceMidnightOf(At(0, 0, 0, 0)), 0.0f);
  // 9 / 10 is 0 in integer division, so no hundredth is counted yet.
  EXPECT_FLOAT_EQ(SecondsSinceMidnightOf(At(0, 0, 0, 9)), 0.0f);
  // 43200 + 2040 + 56 = 45296 seconds, and 789 / 10 = 78 hundredths.
  EXPECT_FLOAT_EQ(SecondsSinceMidnightOf(At(12, 34, 56, 789)), 45296.78f);
  EXPECT_FLOAT_EQ(SecondsSinceMidnightOf(At(23, 59, 59, 999)), 86399.99f);
}

}  // namespace
}  // namespace platform
