#include "platform/terminal/terminal_colours_posix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace platform {
namespace {

using enum ColourDepth;
constexpr ColourDepth kColourDepths[] = {kEight, kSixteen, kIndexed256, kDirect, kTrueColour};

TEST(AnsiColour, EveryPcColourHasItsAnsiNumber) {
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) {
    SCOPED_TRACE(::testing::Message() << "PC colour " << pc);
    EXPECT_EQ(AnsiColour(pc), expected[pc]);
  }
}

TEST(Contrast, RatiosOfKnownPairs) {
  struct Case {
    int rgb, otherRgb;
    double ratio;
  };
  const std::vector<Case> cases = {
      {0x000000, 0xFFFFFF, 21.0}, {0xFFFFFF, 0x000000, 21.0},  {0x777777, 0x777777, 1.0},
      {0xFFFFFF, 0xE5E5E5, 1.26},                              // white on xterm's light grey
      {0x7F7F7F, 0xE5E5E5, 3.18}, {0x555555, 0xAAAAAA, 3.21},  // dark on light grey
      {0xFFFFFF, 0xAAAAAA, 2.32}, {0xFFFFFF, 0x0000AA, 13.29}, {0xFF0000, 0x000000, 5.25},
      {0x00FF00, 0x000000, 15.3}, {0x0000FF, 0x000000, 2.44},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(Contrast(c.rgb, c.otherRgb), c.ratio, 0.01)
        << std::hex << c.rgb << " on " << c.otherRgb;
  }
}

TEST(ShownColour, TheLikelyPaletteOfEachDepth) {
  struct Case {
    int colour;
    ColourDepth depth;
    int rgb;
  };
  const std::vector<Case> cases = {
      {7, kSixteen, 0xE5E5E5},
      {15, kSixteen, 0xFFFFFF},
      {4, kEight, 0x0000EE},
      {12, kEight, 0x5C5CFF},
      {9, kIndexed256, 0xFF0000},
      {16, kIndexed256, 0x000000},
      {248, kIndexed256, 0xA8A8A8},
      {239, kIndexed256, 0x4E4E4E},
      {130, kIndexed256, 0xAF5F00},
      {231, kIndexed256, 0xFFFFFF},
      {0xAA5500, kTrueColour, 0xAA5500},
      {0x55FF55, kDirect, 0x55FF55},
      {7, kMonochrome, -1},
      {-1, kSixteen, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShownColour(c.colour, c.depth), c.rgb)
        << c.colour << " at depth " << static_cast<int>(c.depth);
  }
}

TEST(NearestReadable, TheNearestChoiceThatStandsOut) {
  struct Case {
    const char* what;
    int wanted;
    std::vector<InkChoice> choices;
    std::vector<int> backgrounds;
    std::size_t chosen;
  };
  const std::vector<Case> cases = {
      {"the wanted colour itself where it reads",
       0xFFFFFF,
       {{0x000000, 0x000000}, {0xFFFFFF, 0xFFFFFF}},
       {0x0000AA},
       1},
      {"a nearer colour that does not read is passed over",
       0xFFFFFF,
       {{0xEEEEEE, 0xEEEEEE}, {0x000000, 0x000000}, {0x555555, 0x555555}},
       {0xAAAAAA},
       2},
      {"by perceptual distance: dark grey is nearer to white than blue",
       0xFFFFFF,
       {{0x0000AA, 0x0000AA}, {0x555555, 0x555555}},
       {0xAAAAAA},
       1},
      {"both forms must read: grey that may show as black on black",
       0x7F7F7F,
       {{0x7F7F7F, 0x000000}, {0xCD0000, 0xCD0000}},
       {0x000000},
       1},
      {"every background must read: yellow is 2.35 on bright red",
       0xCDCD00,
       {{0xCDCD00, 0xCDCD00}, {0xE5E5E5, 0xE5E5E5}},
       {0xCD0000, 0xFF0000},
       1},
      {"where nothing reads, the most contrast",
       0xFFFFFF,
       {{0xBBBBBB, 0xBBBBBB}, {0x444444, 0x444444}, {0xA0A0A0, 0xA0A0A0}},
       {0x808080},
       1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NearestReadable(c.wanted, c.choices, c.backgrounds), c.chosen) << c.what;
  }
}

TEST(LookOf, WhereThePcColourIsKeptAndWhatReplacesIt) {
  struct Case {
    int attribute;
    ColourDepth depth;
    TerminalLook expected;  // foreground, background, bold, blink, reverse
  };
  const std::vector<Case> cases = {
      // Sixteen colours, as xterm shows them: the colour set's roles.
      {0x07, kSixteen, {7, 0, false, false, false}},
      {0x78, kSixteen, {8, 7, false, false, false}},   // dark grey on light grey: 3.18
      {0x1F, kSixteen, {15, 4, false, false, false}},  // white on blue
      {0x4F, kSixteen, {15, 1, false, false, false}},  // white on red
      {0x7F, kSixteen, {8, 7, false, false, false}},   // white on light grey is 1.26: dark grey
      {0xFF, kSixteen, {8, 7, false, true, false}},    // dark grey reads on white too
      {0xCE, kSixteen, {11, 1, false, true, false}},   // yellow reads on red and bright red
      {0x36, kSixteen, {0, 6, false, false, false}},   // brown on cyan: black
      {0x00, kSixteen, {8, 0, false, false, false}},
      // Eight colours: bright is bold, and must read whether bold brightens or not.
      {0x1F, kEight, {7, 4, true, false, false}},
      {0x78, kEight, {0, 7, true, false, false}},
      {0x07, kEight, {7, 0, false, false, false}},
      {0x7F, kEight, {0, 7, true, false, false}},
      {0xFF, kEight, {0, 7, true, true, false}},
      {0x77, kEight, {0, 7, true, false, false}},
      {0x19, kEight, {7, 4, false, false, false}},  // light blue on blue: light grey
      {0x4E, kEight, {3, 1, true, false, false}},   // yellow on red: kept
      {0xCE, kEight, {7, 1, true, true, false}},    // but brown is 2.35 on bright red
      {0x66, kEight, {1, 3, false, false, false}},  // brown on brown: the nearest that reads
      // The 256 palette: its entry 240 is 2.99 on 248, 239 is the nearest that reads.
      {0x78, kIndexed256, {239, 248, false, false, false}},
      {0x7F, kIndexed256, {239, 248, false, false, false}},
      {0x1F, kIndexed256, {231, 19, false, false, false}},
      {0xCE, kIndexed256, {227, 124, false, true, false}},
      {0x06, kIndexed256, {130, 16, false, false, false}},  // brown is AA5500, not dark yellow
      {0x24, kIndexed256, {88, 34, false, false, false}},   // red on green: a dark red
      // 24-bit: the VGA palette's own values.
      {0x78, kDirect, {0x555555, 0xAAAAAA, false, false, false}},  // 3.21
      {0x4F, kDirect, {0xFFFFFF, 0xAA0000, false, false, false}},
      {0x7F, kTrueColour, {0x555555, 0xAAAAAA, false, false, false}},  // white is 2.32
      {0xFF, kTrueColour, {0x555555, 0xAAAAAA, false, true, false}},
      {0x16, kTrueColour, {0xFF5555, 0x0000AA, false, false, false}},  // brown on blue: 2.54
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

// The colour a depth sends for a PC colour, as a background or as the ink it would keep.
int PcColourAt(int pc, ColourDepth depth) {
  switch (depth) {
    case kEight:
      return AnsiColour(pc & 7);
    case kSixteen:
      return AnsiColour(pc);
    case kIndexed256:
      return Nearest256(VgaColour(pc));
    default:
      return VgaColour(pc);
  }
}

// The forms a look's ink may show in: a bold one on eight colours brightened or not.
std::vector<int> InkForms(const TerminalLook& look, ColourDepth depth) {
  std::vector<int> forms = {ShownColour(look.foreground, depth)};
  if (depth == kEight && look.bold) forms.push_back(ShownColour(look.foreground + 8, depth));
  return forms;
}

double WorstContrast(const std::vector<int>& inks, const std::vector<int>& backgrounds) {
  double worst = 21.0;
  for (int ink : inks) {
    for (int background : backgrounds) worst = std::min(worst, Contrast(ink, background));
  }
  return worst;
}

TEST(LookOf, EveryAttributeReadsOnEveryColourDepthAndKeepsWhatReads) {
  for (ColourDepth depth : kColourDepths) {
    for (int attribute = 0; attribute < 256; ++attribute) {
      SCOPED_TRACE(::testing::Message() << "attribute " << std::hex << attribute << std::dec
                                        << " depth " << static_cast<int>(depth));
      const int foreground = attribute & 0x0F, background = attribute >> 4 & 7;
      const bool blink = (attribute & 0x80) != 0;
      const TerminalLook look = LookOf(static_cast<std::uint8_t>(attribute), depth);
      EXPECT_EQ(look.background, PcColourAt(background, depth));
      EXPECT_EQ(look.blink, blink);
      EXPECT_FALSE(look.reverse);
      if (depth != kEight) {
        EXPECT_FALSE(look.bold);
      }

      // Terminals that show blink as a brighter background show ANSI background b as b + 8.
      std::vector<int> backgrounds = {ShownColour(look.background, depth)};
      if (blink && (depth == kEight || depth == kSixteen)) {
        backgrounds.push_back(ShownColour(AnsiColour(background | 8), depth));
      }
      EXPECT_GE(WorstContrast(InkForms(look, depth), backgrounds), kLeastContrast);

      TerminalLook own = look;
      own.foreground = PcColourAt(foreground, depth);
      own.bold = depth == kEight && foreground >= 8;
      if (WorstContrast(InkForms(own, depth), backgrounds) >= kLeastContrast) {
        EXPECT_EQ(look, own) << "the PC's own colour reads";
      }
    }
  }
}

TEST(LookOf, MonochromeShowsBrightAsBoldAndBackgroundsAsReverse) {
  for (int attribute = 0; attribute < 256; ++attribute) {
    const TerminalLook look = LookOf(static_cast<std::uint8_t>(attribute), kMonochrome);
    const TerminalLook expected = {-1, -1, (attribute & 8) != 0, (attribute & 0x80) != 0,
                                   (attribute & 0x70) != 0};
    EXPECT_EQ(look, expected) << "attribute " << attribute;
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
