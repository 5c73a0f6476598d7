#include "platform/terminal/terminal_painter_posix.h"

#include <gtest/gtest.h>

#include <string>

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
  screen.At(2, 33) = {'F', 0x7F};
  std::string expected;
  for (int row = 0; row < kRows; ++row) {
    FONTMEND_GCC_BUG_105329_BEGIN
    expected += "<" + std::to_string(row) + ",0>";
    FONTMEND_GCC_BUG_105329_END
    if (row == 0) expected += "<0><f8><g7>";
    if (row == 1) {
      expected += std::string(32, ' ') + "<0><f15><g7>F<0><f8><g7>" + std::string(47, ' ');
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

}  // namespace
}  // namespace platform
