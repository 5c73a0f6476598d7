/*
 * Checks the drawing and cursor functions against an in-memory TextScreen, mostly with tables of
 * cases that each get a new screen. The drawing tests start from a marked screen, compare the
 * cells that should have changed, and then check that the marks survive everywhere else. A copy of
 * the cursor taken before the call shows whether it was touched. The cursor tests compare the
 * whole cursor, so a field changed by mistake fails as well.
 */
#include "screen/text_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/run_time_error.h"
#include "tests/support/screen_testing.h"

namespace screen {
namespace {

using testsupport::ExpectMarkedOutside;
using testsupport::MarkedScreen;

TEST(ClearWindow, BlanksExactlyTheRectangleAndLeavesTheCursor) {
  struct Case {
    int top, left, bottom, right;
  };
  const std::vector<Case> cases = {
      {20, 2, 20, 78},   // the prompt row: columns 1, 79 and 80 stay
      {1, 1, 25, 80},    // the whole screen
      {18, 1, 18, 80},   // row 18 only
      {14, 6, 17, 74},   // the alert box
      {25, 80, 25, 80},  // the last cell alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.top << "," << c.left << "," << c.bottom << "," << c.right);
    platform::TextScreen screen = MarkedScreen();
    // Every cursor field gets an explicit value, so the later comparison covers position,
    // visibility and shape together.
    screen.cursor() = {7, 9, false, platform::CursorShape{1, 2}};
    const platform::Cursor before = screen.cursor();
    ClearWindow(screen, c.top, c.left, c.bottom, c.right, 0x4F);
    const auto inside = [&](int row, int column) {
      return row >= c.top && row <= c.bottom && column >= c.left && column <= c.right;
    };
    for (int row = c.top; row <= c.bottom; ++row) {
      for (int column = c.left; column <= c.right; ++column) {
        // A fatal assertion ends the whole test at the first wrong cell; otherwise the full-screen
        // case could report 2000 failures.
        ASSERT_EQ(screen.At(row, column), (platform::Cell{' ', 0x4F}));
      }
    }
    ExpectMarkedOutside(screen, inside);
    EXPECT_EQ(screen.cursor(), before);
  }
}

TEST(ClearWindow, IgnoresWhatLiesOffTheScreenAndReversedBounds) {
  platform::TextScreen screen = MarkedScreen();
  // Only rows 24-25 and columns 79-80 of this rectangle are on the screen, which makes four cells.
  ClearWindow(screen, 24, 79, 30, 90, 0x70);
  // Clipped at the top left, this leaves the single cell at row 1, column 1.
  ClearWindow(screen, 0, -3, 1, 1, 0x70);
  ClearWindow(screen, 10, 10, 9, 9, 0x70);
  const auto inside = [](int row, int column) {
    // Joins the cells left by the first two calls. The reversed rectangle has no part here, so a
    // cell blanked at row 9 or 10 would fail the check.
    return (row >= 24 && column >= 79) || (row == 1 && column == 1);
  };
  // The check for marks covers only cells outside the area, so one cell of each blanked piece is
  // compared directly.
  EXPECT_EQ(screen.At(25, 80), (platform::Cell{' ', 0x70}));
  EXPECT_EQ(screen.At(1, 1), (platform::Cell{' ', 0x70}));
  ExpectMarkedOutside(screen, inside);
}

TEST(PutText, WritesFromTheCursorWrapsAndClipsWithoutMovingTheCursor) {
  struct Case {
    int row, column;
    std::string text;
    int attr;
    int written;  // cells from the cursor's cell that receive the text
    std::uint8_t attribute;
  };
  const std::vector<Case> cases = {
      {20, 75, "0123456789", 0x7F, 10, 0x7F},  // columns 75-80, then 1-4 of row 21
      {2, 33, "FONTMEND v2.0", 127, 13, 0x7F},
      {5, 5, "", 0x1F, 0, 0},  // nothing written
      {3, 3, "ab", 255, 2, 0xFF},
      {3, 3, "ab", -1, 2, 0xFF},  // only the low byte counts
      {4, 1, "ab", 0x18F, 2, 0x8F},
      {25, 78, "ABCDE", 0x07, 3, 0x07},  // clipped at the last cell
      {25, 80, std::string(100, 'z'), 0x07, 1, 0x07},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.row << "," << c.column << " \"" << c.text << "\" " << c.attr);
    platform::TextScreen screen = MarkedScreen();
    screen.cursor().row = c.row;
    screen.cursor().column = c.column;
    screen.cursor().visible = false;
    const platform::Cursor before = screen.cursor();
    PutText(screen, c.text, c.attr);
    const int first = platform::TextScreen::Offset(c.row, c.column);
    // Compares only the part that fits: for "ABCDE" at row 25, column 78 these are A, B and C.
    for (int i = 0; i < c.written; ++i) {
      EXPECT_EQ(screen.AtIndex(first + i),
                (platform::Cell{static_cast<std::uint8_t>(c.text[i]), c.attribute}));
    }
    ExpectMarkedOutside(screen, [&](int row, int column) {
      // Wrapped text is no rectangle but one run of cell indexes, so the test for inside uses the
      // index. With empty text the run is empty and the whole screen must keep its marks.
      const int index = platform::TextScreen::Offset(row, column);
      return index >= first && index < first + c.written;
    });
    EXPECT_EQ(screen.cursor(), before);
  }
}

TEST(PutText, PassesEveryByteValueThrough) {
  platform::TextScreen screen;
  std::string bytes;
  // The string starts with a zero byte, so this also shows that the text is taken by its length
  // and does not end at a NUL.
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  PutText(screen, bytes, 0x07);
  for (int value = 0; value < 256; ++value) {
    // A new screen has its cursor at row 1, column 1, so byte n lands in the cell with index n.
    EXPECT_EQ(screen.AtIndex(value).character, value);
  }
}

TEST(CentreColumn, TruncatesTowardZero) {
  // Length 81 tells truncation from rounding down: -1 / 2 gives 0, where rounding down would give
  // -1. Length 82 is the first with a negative result.
  const std::vector<std::pair<int, int>> cases = {
      {13, 33}, {15, 32}, {54, 13}, {0, 40}, {14, 33}, {65, 7}, {79, 0}, {81, 0}, {82, -1},
  };
  for (const auto& [length, column] : cases) {
    SCOPED_TRACE(length);
    EXPECT_EQ(CentreColumn(length), column);
  }
}

TEST(PlaceCursor, ChangesOnlyWhatIsGiven) {
  // The shape starts out unset, so a request without scan lines must leave it unset and not fill
  // in a default.
  const platform::Cursor start{10, 20, true, std::nullopt};
  struct Case {
    const char* name;
    CursorRequest request;
    platform::Cursor expected;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, start},
      {"row alone", {.row = 25}, {25, 20, true, std::nullopt}},
      {"column alone", {.column = 80}, {10, 80, true, std::nullopt}},
      {"hide", {.row = 1, .column = 1, .visible = 0}, {1, 1, false, std::nullopt}},
      {"show", {.visible = 1}, start},
      {"shape", {.scanStart = 3, .scanStop = 7}, {10, 20, true, platform::CursorShape{3, 7}}},
      {"one-line shape", {.scanStart = 31}, {10, 20, true, platform::CursorShape{31, 31}}},
      {"everything",
       {.row = 2, .column = 3, .visible = 0, .scanStart = 0, .scanStop = 12},
       {2, 3, false, platform::CursorShape{0, 12}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::TextScreen screen;
    screen.cursor() = start;
    PlaceCursor(screen, c.request);
    EXPECT_EQ(screen.cursor(), c.expected);
  }
}

TEST(PlaceCursor, ShapeSetWhileHiddenStaysHiddenUntilShown) {
  platform::TextScreen screen;
  PlaceCursor(screen, {.visible = 0});
  PlaceCursor(screen, {.scanStart = 6, .scanStop = 12});
  EXPECT_FALSE(screen.cursor().visible);
  // This request names no shape, so the 6-12 expected below can only come from the one stored
  // while the cursor was hidden.
  PlaceCursor(screen, {.visible = 1});
  EXPECT_EQ(screen.cursor(), (platform::Cursor{1, 1, true, platform::CursorShape{6, 12}}));
}

TEST(PlaceCursor, RefusesOutOfRangeValuesWithErrorFiveAndChangesNothing) {
  struct Case {
    const char* name;
    CursorRequest request;
  };
  // Several cases pair a valid field with a bad one. In "column 0" the valid row 3 would stay
  // behind if fields were assigned as they were checked.
  const std::vector<Case> cases = {
      {"column 0", {.row = 3, .column = 0}},
      {"column 81", {.column = 81}},
      {"row 0", {.row = 0}},
      {"row 26", {.row = 26, .column = 4}},
      {"negative row", {.row = -1}},
      {"visible 2", {.row = 3, .visible = 2}},
      {"visible -1", {.visible = -1}},
      {"scanStart 32", {.row = 3, .scanStart = 32, .scanStop = 5}},
      {"negative scanStart", {.scanStart = -1}},
      {"scanStop 32", {.scanStart = 0, .scanStop = 32}},
      {"scanStop alone", {.row = 3, .column = 4, .scanStop = 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::TextScreen screen;
    // The cursor already has a shape, so "scanStop alone" shows that an earlier start line does
    // not make up for a missing scanStart.
    screen.cursor() = {10, 20, false, platform::CursorShape{6, 7}};
    const platform::Cursor before = screen.cursor();
    try {
      PlaceCursor(screen, c.request);
      // Without this line a call that wrongly returned could pass, as the cursor may be unchanged.
      // The failure is not fatal, so the cursor is still compared.
      ADD_FAILURE() << "no error raised";
    } catch (const program::RunTimeError& error) {
      EXPECT_EQ(error.ErrorNumber, 5);
    }
    EXPECT_EQ(screen.cursor(), before);
  }
}

}  // namespace
}  // namespace screen
