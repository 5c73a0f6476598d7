/*
 * Draws the help box onto a marked screen in both colour sets and compares it with an expected box
 * kept as UTF-8 text, checking the cells inside, the cells outside and the final cursor.
 */
#include "screen/help_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/expected_help_box.h"
#include "tests/support/screen_testing.h"

namespace screen {
namespace {

// The six frame characters as UTF-8 and their CP437 bytes; everything else is ASCII.
std::string FrameToCp437(const std::string& utf8) {
  const std::vector<std::pair<std::string, char>> frame = {
      {"┌", '\xDA'}, {"┐", '\xBF'}, {"└", '\xC0'}, {"┘", '\xD9'}, {"─", '\xC4'}, {"│", '\xB3'},
  };
  std::string bytes;
  // The header has no step because the advance varies: a frame glyph takes three bytes of UTF-8
  // and gives one, while any other byte is copied singly.
  for (std::size_t i = 0; i < utf8.size();) {
    bool matched = false;
    for (const auto& [glyph, byte] : frame) {
      if (utf8.compare(i, glyph.size(), glyph) == 0) {
        bytes += byte;
        i += glyph.size();
        matched = true;
        break;
      }
    }
    if (!matched) bytes += utf8[i++];
  }
  return bytes;
}

const std::vector<std::string>& kExpectedRows = testsupport::ExpectedHelpBox();

TEST(ShowHelpBox, FillsExactlyRowsThreeToEighteenColumnsFiveToSeventyFive) {
  for (const Colours& colours : {kColourColours, kMonochromeColours}) {
    SCOPED_TRACE(colours.NormalAttr);
    platform::TextScreen screen = testsupport::MarkedScreen();
    // Starts visible and away from row 18, column 5, so the last check cannot pass unless the
    // drawing moved and hid the cursor.
    screen.cursor() = {22, 40, true, std::nullopt};
    ShowHelpBox(screen, colours);
    for (int line = 0; line < 16; ++line) {
      SCOPED_TRACE(line + 1);
      const std::string expected = FrameToCp437(kExpectedRows[line]);
      // Columns 5 to 75 are 71 cells; ASSERT ends the test here if the expected row does not
      // convert to that length.
      ASSERT_EQ(expected.size(), 71u);
      EXPECT_EQ(testsupport::Characters(screen, line + 3, 5, 71), expected);
      for (int column = 5; column <= 75; ++column) {
        EXPECT_EQ(screen.At(line + 3, column).attribute, colours.NormalAttr);
      }
    }
    testsupport::ExpectMarkedOutside(screen, [](int row, int column) {
      return row >= 3 && row <= 18 && column >= 5 && column <= 75;
    });
    EXPECT_EQ(screen.cursor(), (platform::Cursor{18, 5, false, std::nullopt}));
  }
}

}  // namespace
}  // namespace screen
