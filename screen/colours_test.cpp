/*
 * Checks which colour set is chosen for combinations of adapter type and command tail.
 */
#include "screen/colours.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/fakes.h"

namespace screen {
namespace {

TEST(SelectColours, MonochromeOnAMonochromeAdapterOrWithTheSwitchAnywhere) {
  // Spelled out instead of using the header's constants, so that a changed attribute there fails
  // the test.
  const Colours monochrome{7, 112, 15, 112};
  const Colours colour{120, 31, 127, 79};
  struct Case {
    bool monochromeAdapter;
    const char* tail;  // as the caller hands it over: leading blanks gone, upper-cased
    Colours expected;
  };
  // "B/" and "/ B" show that the two characters must be adjacent and in order; the last row shows
  // that a monochrome adapter needs no switch.
  const std::vector<Case> cases = {
      {false, "", colour},
      {false, "/B", monochrome},
      {false, "/BW", monochrome},
      {false, "X/B", monochrome},
      {false, "FOO /B BAR", monochrome},
      {false, "B/", colour},
      {false, "/ B", colour},
      {false, "/C", colour},
      {true, "", monochrome},
      {true, "/B", monochrome},
      {true, "/X", monochrome},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "monochrome " << c.monochromeAdapter << ", tail \"" << c.tail << "\"");
    testsupport::RecordingDisplay display(c.monochromeAdapter);
    EXPECT_EQ(SelectColours(display, c.tail), c.expected);
  }
}

}  // namespace
}  // namespace screen
