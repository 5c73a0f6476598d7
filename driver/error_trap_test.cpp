/*
 * Checks the error trap's message texts, the cells and cursor that ShowStatus leaves on row 20,
 * and the moment ErrorPause ends. The screen is a real TextScreen read back cell by cell, while a
 * fake clock and a recording display let the pause run without real waiting. Each table case
 * builds its own screen or clock, so no case depends on the one before.
 */
#include "driver/error_trap.h"

#include <gtest/gtest.h>

#include "tests/support/fakes.h"

namespace driver {
namespace {

// The numbers are written out instead of taken from the program's constants, so a changed constant
// or table row fails here. 58, 61, 63 and 255 have no row and take the generic form.
TEST(ErrorMessage, TableRowsThenTheGenericMessage) {
  const std::string dir = "C:\\FONTS\\";
  const struct {
    int number;
    std::string message;
  } cases[] = {
      {53, "File not found"},
      {64, "Bad file name"},
      {52, "Bad File name: C:\\FONTS\\WFNBOSS.EXE"},
      {70, "Permission denied"},
      {71, "Drive not ready"},
      {75, "Path/file access error"},
      {76, "Path Not Found C:\\FONTS\\"},
      {5, "Illegal function call"},
      {24, "Printer not responding"},
      {25, "Printer not ready"},
      {27, "Printer out of paper"},
      {58, "Error  58"},
      {61, "Error  61"},
      {63, "Error  63"},
      {255, "Error  255"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(ErrorMessage(c.number, dir), c.message);
  }
}

// The expected columns follow (80 - length) / 2, rounded down, plus 1: the 9 characters of "Error
// 58" give 35 + 1 = 36. The 74-character message runs from column 4 to 77, still inside the
// cleared window.
TEST(ShowStatus, CentresOneColumnRightBlinkingAndClearsOnlyColumns2To78) {
  const screen::Colours colours{120, 31, 127, 79};
  const struct {
    std::string message;
    int firstColumn;
  } cases[] = {
      {"Error  58", 36},
      {"File not found", 34},
      {"Drive not ready", 33},
      {"Path Not Found C:\\FONTS\\", 29},  // 23 characters with an 8-character TargetDir
      {std::string(74, 'm'), 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    platform::TextScreen screen;
    // A filler that ShowStatus does not write itself tells untouched cells from cleared ones,
    // which hold a blank in NormalAttr, here 120.
    screen.Fill({'x', 0x5A});
    ShowStatus(screen, colours, c.message, -1);
    const int last = c.firstColumn + static_cast<int>(c.message.size()) - 1;
    for (int column = 1; column <= 80; ++column) {
      const platform::Cell cell = screen.At(20, column);
      if (column == 1 || column > 78) {
        EXPECT_EQ(cell, (platform::Cell{'x', 0x5A})) << column;
      } else if (column >= c.firstColumn && column <= last) {
        EXPECT_EQ(cell.character, static_cast<std::uint8_t>(c.message[column - c.firstColumn]));
        EXPECT_EQ(cell.attribute, 0xFF) << column;  // TitleAttr with the blink bit
      } else {
        EXPECT_EQ(cell, (platform::Cell{' ', 120})) << column;
      }
    }
    EXPECT_EQ(screen.cursor().row, 20);
    EXPECT_EQ(screen.cursor().column, c.firstColumn);
    EXPECT_FALSE(screen.cursor().visible);
  }
}

TEST(ShowStatus, WithoutBlinkUsesTitleAttr) {
  platform::TextScreen screen;
  // Column 34 is where a 14-character message starts, so the cell read belongs to the text and not
  // to the cleared part of the row.
  ShowStatus(screen, screen::Colours{7, 112, 15, 112}, "File not found", 0);
  EXPECT_EQ(screen.At(20, 34).attribute, 15);
}

TEST(ErrorPause, EndsTwoSecondsAfterTheRoundedFirstReadingOrAtMidnight) {
  const struct {
    double first;
    // 0.0 marks the case that ends by the clock's wrap; the other values are the earliest reading
    // that may end the pause.
    double endsAtOrAfter;
  } cases[] = {
      {100.40, 102.0}, {100.60, 103.0}, {100.50, 102.0},  // half goes to the even second, 100
      {101.50, 104.0},                                    // half goes to the even second, 102
      {86398.0, 0.0},  // PauseStart + 2 is never shown: the pause ends when the clock wraps
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    testsupport::FakeClock clock(c.first, 0.01);
    testsupport::RecordingDisplay display;
    ErrorPause(clock, display);
    EXPECT_EQ(display.beeps, 1);
    if (c.endsAtOrAfter == 0.0) {
      EXPECT_LT(clock.Now(), 1.0);  // just past midnight
    } else {
      // The small allowance covers the rounding of readings to float inside ErrorPause. The upper
      // bound is tight enough to catch a wrong rounding: 100.50 has to end by 102.02, so rounding
      // it up to 101 would fail.
      EXPECT_GE(clock.Now() + 1e-3, c.endsAtOrAfter);
      EXPECT_LT(clock.Now(), c.endsAtOrAfter + 0.02);
    }
    EXPECT_GT(clock.naps, 0);  // it naps between readings instead of spinning
  }
}

}  // namespace
}  // namespace driver
