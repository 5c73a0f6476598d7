/*
 * Checks the colour renumbering over its whole range of 0-15, and the rendering of chosen
 * attributes at each of the three depths. Both tests are table-driven, and a trace message names
 * the failing entry.
 */
#include "platform/terminal_colours.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

// The index is the PC colour. Swapping bits 0 and 2 leaves 0, 2, 5 and 7 as they are, and bit 3
// carries over, so the second half is the first plus 8.
TEST(AnsiColour, EveryPcColourHasItsAnsiNumber) {
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) {
    SCOPED_TRACE(::testing::Message() << "PC colour " << pc);
    EXPECT_EQ(AnsiColour(pc), expected[pc]);
  }
}

TEST(LookOf, AttributesOnEachColourDepth) {
  struct Case {
    // An int, because a uint8_t would be streamed into the trace message as a character.
    int attribute;
    ColourDepth depth;
    TerminalLook expected;  // foreground, background, bold, blink, reverse
  };
  using enum ColourDepth;
  const std::vector<Case> cases = {
      {0x07, kSixteen, {7, 0, false, false, false}},
      {0x78, kSixteen, {8, 7, false, false, false}},   // dark grey on light grey
      {0x1F, kSixteen, {15, 4, false, false, false}},  // white on blue
      {0x4F, kSixteen, {15, 1, false, false, false}},  // white on red
      {0x7F, kSixteen, {15, 7, false, false, false}},
      {0xFF, kSixteen, {15, 7, false, true, false}},  // blinking white on light grey
      {0x36, kSixteen, {3, 6, false, false, false}},  // brown on cyan
      {0x00, kSixteen, {0, 0, false, false, false}},
      {0x1F, kEight, {7, 4, true, false, false}},  // bright white: bold light grey
      {0x78, kEight, {0, 7, true, false, false}},
      {0x07, kEight, {7, 0, false, false, false}},
      {0xCE, kEight, {3, 1, true, true, false}},  // blinking yellow on red
      {0x07, kMonochrome, {-1, -1, false, false, false}},
      {0x0F, kMonochrome, {-1, -1, true, false, false}},
      {0x70, kMonochrome, {-1, -1, false, false, true}},
      {0x8F, kMonochrome, {-1, -1, true, true, false}},
      {0xF0, kMonochrome, {-1, -1, false, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "attribute " << std::hex << c.attribute << " depth "
                                      << static_cast<int>(c.depth));
    // For example CEh at eight colours: foreground 14 loses its bright bit to bold and 6 becomes
    // ANSI 3, background 4 becomes ANSI 1, and bit 7 sets blink.
    EXPECT_EQ(LookOf(static_cast<std::uint8_t>(c.attribute), c.depth), c.expected);
  }
}

}  // namespace
}  // namespace platform
