/*
 * Checks the conversion around the edges of a local day, with TZ set for the length of the test so
 * that the host's own zone does not matter.
 */
#include "platform/terminal/terminal_clock_posix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <vector>

namespace platform {
namespace {

// Runs the test in a fixed time zone, and gives the old one back.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    // Copied, because the setenv below may invalidate the pointer getenv returned.
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    // localtime_r need not reread TZ by itself, so the change is applied here.
    tzset();
  }
  ~TimeZone() {
    if (old_.empty()) {
      unsetenv("TZ");
    } else {
      setenv("TZ", old_.c_str(), 1);
    }
    tzset();
  }

 private:
  std::string old_;
};

TEST(SecondsSinceMidnightAt, LocalTimeWithHundredthsStartingAgainAtMidnight) {
  TimeZone zone("UTC-2");  // two hours east of UTC
  struct Case {
    const char* name;
    std::time_t utcSeconds;
    long nanoseconds;
    float expected;
  };
  const std::time_t day = 1'700'006'400;  // a midnight, UTC
  // Local time runs 7200 seconds ahead: day + 22 * 3600 - 1 is 23:59:59 here, and 990'000'000 ns
  // adds 0.99, giving 86399.99.
  const std::vector<Case> cases = {
      {"local midnight", day - 2 * 3600, 0, 0.0f},
      {"a hundredth after it", day - 2 * 3600, 10'000'000, 0.01f},
      {"hundredths are truncated", day - 2 * 3600 + 100, 999'999'999, 100.99f},
      {"local noon and a half hundredth", day + 10 * 3600, 5'000'000, 43200.0f},
      {"the last hundredth of the day", day + 22 * 3600 - 1, 990'000'000, 86399.99f},
      {"UTC midnight is two in the morning here", day, 250'000'000, 7200.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(SecondsSinceMidnightAt({c.utcSeconds, c.nanoseconds}), c.expected);
  }
}

}  // namespace
}  // namespace platform
