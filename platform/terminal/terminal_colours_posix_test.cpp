#include "platform/terminal/terminal_colours_posix.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

TEST(AnsiColour, EveryPcColourHasItsAnsiNumber) {
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) {
    SCOPED_TRACE(::testing::Message() << "PC colour " << pc);
    EXPECT_EQ(AnsiColour(pc), expected[pc]);
  }
}

TEST(LookOf, AttributesOnEachColourDepth) {
  struct Case {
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
      // Bold light grey on light grey would vanish where bold is not brightened.
      {0x7F, kEight, {0, 7, false, false, false}},
      {0xFF, kEight, {0, 7, false, true, false}},
      {0x77, kEight, {0, 7, false, false, false}},
      {0x19, kEight, {7, 4, false, false, false}},  // light blue on blue: grey on the dark colour
      {0x00, kEight, {7, 0, false, false, false}},
      {0x66, kEight, {0, 3, false, false, false}},  // brown on brown: black on the light colour
      {0x78, kIndexed256, {240, 248, false, false, false}},
      {0x1F, kIndexed256, {231, 19, false, false, false}},
      {0xCE, kIndexed256, {227, 124, false, true, false}},
      {0x06, kIndexed256, {130, 16, false, false, false}},  // brown is AA5500, not dark yellow
      {0x78, kDirect, {0x555555, 0xAAAAAA, false, false, false}},
      {0x4F, kDirect, {0xFFFFFF, 0xAA0000, false, false, false}},
      {0xFF, kTrueColour, {0xFFFFFF, 0xAAAAAA, false, true, false}},
      {0x16, kTrueColour, {0xAA5500, 0x0000AA, false, false, false}},
      {0x07, kMonochrome, {-1, -1, false, false, false}},
      {0x0F, kMonochrome, {-1, -1, true, false, false}},
      {0x70, kMonochrome, {-1, -1, false, false, true}},
      {0x8F, kMonochrome, {-1, -1, true, true, false}},
      {0xF0, kMonochrome, {-1, -1, false, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "attribute " << std::hex << c.attribute << " depth "
                                      << static_cast<int>(c.depth));
    EXPECT_EQ(LookOf(static_cast<std::uint8_t>(c.attribute), c.depth), c.expected);
  }
}

TEST(LookOf, NoAttributeOfEightColoursDrawsItsTextInItsBackground) {
  for (int attribute = 0; attribute < 256; ++attribute) {
    const TerminalLook look = LookOf(static_cast<std::uint8_t>(attribute), ColourDepth::kEight);
    EXPECT_NE(look.foreground, look.background) << "attribute " << attribute;
  }
}

TEST(Nearest256, PaletteEntriesAndTheirNeighbours) {
  struct Case {
    int rgb;
    int entry;
  };
  const std::vector<Case> cases = {
      {0x000000, 16},  {0xFFFFFF, 231}, {0xAAAAAA, 248},  // grey ramp 168 beats cube 175
      {0x555555, 240}, {0x5F87AF, 67},  {0x0000AA, 19},   // 175 is the cube's nearest to 170
      {0x080808, 232}, {0xEEEEEE, 255}, {0xAA5500, 130},
  };
  for (const Case& c : cases) EXPECT_EQ(Nearest256(c.rgb), c.entry) << std::hex << c.rgb;
}

}  // namespace
}  // namespace platform
