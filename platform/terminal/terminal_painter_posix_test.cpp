#include "platform/terminal/terminal_painter_posix.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "program/gcc_false_warnings.h"

namespace platform {
namespace {

// Strings that show in the output what was asked for.
PaintStrings MarkedStrings() {
  PaintStrings strings;
  strings.attributesOff = "<0>";
  strings.bold = "<b>";
  strings.blink = "<k>";
  strings.reverse = "<r>";
  strings.alternateOn = "<a>";
  strings.alternateOff = "</a>";
  strings.moveTo = [](int row, int column) {
    FONTMEND_GCC_BUG_105329_BEGIN
    return "<" + std::to_string(row) + "," + std::to_string(column) + ">";
    FONTMEND_GCC_BUG_105329_END
  };
  strings.foreground = [](int colour) { return "<f" + std::to_string(colour) + ">"; };
  strings.background = [](int colour) { return "<g" + std::to_string(colour) + ">"; };
  return strings;
}

std::array<GlyphBytes, 256> PlainGlyphs() {
  std::array<GlyphBytes, 256> glyphs;
  for (int byte = 0x20; byte < 0x7F; ++byte) glyphs[byte].bytes = std::string(1, char(byte));
  glyphs[0xC4] = {"q", true};  // a line, through the line-drawing set
  return glyphs;
}

std::string Paint(FramePainter& painter, const TextScreen& screen) {
  std::string out;
  painter.Paint(screen, out);
  return out;
}

TEST(FramePainter, TheFirstFrameDrawsEveryCellOnceInRowOrder) {
  FramePainter painter(MarkedStrings(), ColourDepth::kSixteen, PlainGlyphs());
  TextScreen screen;
  screen.Fill({' ', 0x78});
  screen.At(2, 33) = {'F', 0x1F};
  std::string expected;
  for (int row = 0; row < kRows; ++row) {
    FONTMEND_GCC_BUG_105329_BEGIN
    expected += "<" + std::to_string(row) + ",0>";
    FONTMEND_GCC_BUG_105329_END
    if (row == 0) expected += "<0><f8><g7>";
    if (row == 1) {
      expected += std::string(32, ' ') + "<0><f15><g4>F<0><f8><g7>" + std::string(47, ' ');
    } else {
      expected += std::string(80, ' ');
    }
  }
  EXPECT_EQ(Paint(painter, screen), expected);
  EXPECT_TRUE(painter.Changed());
  // Nothing changed, nothing sent.
  EXPECT_EQ(Paint(painter, screen), "");
  EXPECT_FALSE(painter.Changed());
  // After Forget everything again.
  painter.Forget();
  EXPECT_EQ(Paint(painter, screen), expected);
}

TEST(FramePainter, ChangedCellsAloneWithShortGapsWrittenThrough) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> changed;  // (row, column) made 'x'
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"one cell", {{20, 28}}, "<19,27>x"},
      {"two cells six apart: the gap is sent again", {{20, 28}, {20, 35}}, "<19,27>x      x"},
      {"two cells seven apart: a move", {{20, 28}, {20, 36}}, "<19,27>x<19,35>x"},
      {"the gap does not reach into the next row", {{20, 80}, {21, 1}}, "<19,79>x<20,0>x"},
      {"the last cell of a row, then the next", {{3, 80}, {4, 2}}, "<2,79>x<3,1>x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FramePainter painter(MarkedStrings(), ColourDepth::kSixteen, PlainGlyphs());
    TextScreen screen;
    Paint(painter, screen);
    for (auto [row, column] : c.changed) screen.At(row, column).character = 'x';
    // The cells keep the look the first frame left set: no attributes are sent again.
    EXPECT_EQ(Paint(painter, screen), c.expected);
  }
}

TEST(FramePainter, LooksLineDrawingAndTheLastCell) {
  PaintStrings strings = MarkedStrings();
  strings.lastCellSafe = false;
  FramePainter painter(strings, ColourDepth::kMonochrome, PlainGlyphs());
  TextScreen screen;
  Paint(painter, screen);
  screen.At(1, 1) = {0xC4, 0x70};  // reverse, line drawing
  screen.At(1, 2) = {'A', 0x8F};   // blinking bold
  screen.At(1, 3) = {0xC4, 0x8F};
  screen.At(25, 80) = {'Z', 0x07};  // would scroll this terminal: left alone
  std::string out = Paint(painter, screen);
  EXPECT_EQ(out, "<0,0><0><r><a>q<0><b><k>A<a>q");
  EXPECT_TRUE(painter.Changed());
  painter.EndAttributes(out);
  EXPECT_EQ(out, "<0,0><0><r><a>q<0><b><k>A<a>q<0>");
  painter.EndAttributes(out);  // nothing more to end
  EXPECT_EQ(out, "<0,0><0><r><a>q<0><b><k>A<a>q<0>");
}

// Where writing the bottom-right cell would scroll, it is written one cell to the left and
// pushed into place by its neighbour inserted before it; without a way to insert, left alone.
TEST(FramePainter, TheLastCellWithoutScrolling) {
  struct Case {
    const char* name;
    std::string insertCharacter, insertOn, insertOff;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"insert character", "<ich>", "", "", "<24,78><0><f15>Y<24,78><0><f7>Z<24,78><0><f15><ich>Y"},
      {"insert mode", "", "<smir>", "<rmir>",
       "<24,78><0><f15>Y<24,78><0><f7>Z<24,78><0><f15><smir>Y<rmir>"},
      {"neither", "", "", "", "<24,78><0><f15>Y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaintStrings strings = MarkedStrings();
    strings.background = nullptr;
    strings.lastCellSafe = false;
    strings.insertCharacter = c.insertCharacter;
    strings.insertOn = c.insertOn;
    strings.insertOff = c.insertOff;
    FramePainter painter(strings, ColourDepth::kSixteen, PlainGlyphs());
    TextScreen screen;
    Paint(painter, screen);
    screen.At(25, 79) = {'Y', 0x0F};
    screen.At(25, 80) = {'Z', 0x07};
    EXPECT_EQ(Paint(painter, screen), c.expected);
    // Both cells are known as shown: nothing is sent again.
    EXPECT_EQ(Paint(painter, screen), "");
  }
}

// Where the terminal has no blink string the painter blinks: in the hidden half a blinking
// cell is a blank in its colours; the change of phase sends the blinking cells alone.
TEST(FramePainter, DrawsTheBlinkWhereTheTerminalHasNone) {
  PaintStrings strings = MarkedStrings();
  strings.blink.clear();
  strings.background = nullptr;
  FramePainter painter(strings, ColourDepth::kSixteen, PlainGlyphs());
  EXPECT_TRUE(painter.DrawsBlink());
  TextScreen screen;
  Paint(painter, screen);
  screen.At(5, 10) = {'E', 0x8F};
  screen.At(5, 30) = {'N', 0x0F};
  std::string out;
  painter.Paint(screen, out, false);
  EXPECT_EQ(out, "<4,9><0><f15>E<4,29><0><f15>N");
  out.clear();
  painter.Paint(screen, out, true);
  EXPECT_EQ(out, "<4,9><0><f15> ");
  out.clear();
  painter.Paint(screen, out, true);
  EXPECT_EQ(out, "");
  painter.Paint(screen, out, false);
  EXPECT_EQ(out, "<4,9>E");

  // A terminal that blinks by itself is sent the blink and the character in either phase.
  FramePainter blinking(MarkedStrings(), ColourDepth::kSixteen, PlainGlyphs());
  EXPECT_FALSE(blinking.DrawsBlink());
  Paint(blinking, TextScreen());
  out.clear();
  blinking.Paint(screen, out, true);
  EXPECT_EQ(out, "<4,9><0><k><f15><g0>E<4,29><0><f15><g0>N");
}

TEST(LineDrawingGlyph, TheDescriptionsSetElseAnAsciiStandIn) {
  const std::string_view acsc = "``aaqqxxllkk";  // no corners at the bottom, no shade
  struct Case {
    const char* name;
    char32_t glyph;
    std::optional<GlyphBytes> expected;
  };
  const std::vector<Case> cases = {
      {"horizontal line", U'\u2500', GlyphBytes{"q", true}},
      {"top-left corner", U'\u250C', GlyphBytes{"l", true}},
      {"bottom-right corner, not in acsc", U'\u2518', GlyphBytes{"+", false}},
      {"vertical line", U'\u2502', GlyphBytes{"x", true}},
      {"shade", U'\u2592', GlyphBytes{"a", true}},
      {"full block, not in acsc", U'\u2588', GlyphBytes{"#", false}},
      {"not a line-drawing character", U'\u263A', std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LineDrawingGlyph(c.glyph, acsc), c.expected);
  }
  // A terminal whose set has other letters: acsc maps them.
  EXPECT_EQ(LineDrawingGlyph(U'\u2500', "q\xc4"), (GlyphBytes{"\xc4", true}));
}

}  // namespace
}  // namespace platform
