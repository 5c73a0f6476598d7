/*
 * Checks both ways through FatalExit, the planned end and the plain return, and then how
 * EndScreenLines picks the rows that outlive the run. The FatalExit tests open channels on a file
 * in a temporary folder and fill the screen first, so that closing and clearing have something to
 * act on. The EndScreenLines tests need only a screen.
 */
#include "driver/fatal_exit.h"

#include <gtest/gtest.h>

#include "driver/end_screen.h"
#include "platform/console.h"
#include "platform/files/dos_files_posix.h"
#include "platform/files/host_calls_posix.h"
#include "tests/support/temp_folder.h"

namespace driver {
namespace {

// The order of the members matters: files is built from host and folder, and channels from files,
// so each has to be declared after what it uses.
class FatalExitTest : public ::testing::Test {
 protected:
  testsupport::TempFolder folder;
  platform::PosixHostCalls host;
  platform::PosixDosFiles files{host, folder.Path()};
  patch::Channels channels{files};
  platform::TextScreen screen;
};

TEST_F(FatalExitTest, EachCodeClosesEveryChannelAndPrintsItsLinesInDefaultAttr) {
  const struct {
    std::int16_t code;
    std::vector<std::string> lines;
  } cases[] = {
      {1, {"Can't patch C:\\FONTS\\WFNBOSS.EXE", "File may already be patched or wrong version"}},
      {2, {"Wrong Version of WFNBOSS.EXE"}},
      {3, {"Program Terminated without patching WFNBOSS.EXE"}},
      {4, {"FILE NOT FOUND -> C:\\FONTS\\WFNBOSS.EXE"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    folder.Write("A.DAT", "a");
    channels.OpenBinary("C:\\A.DAT", 1);
    // A second channel on the same file shows that all are closed, not just the first. The next
    // case opens both numbers again.
    channels.OpenBinary("C:\\A.DAT", 2);
    screen.Fill({'x', 0x1F});
    try {
      FatalExit(channels, screen, "C:\\FONTS\\", c.code);
      FAIL() << "FatalExit returned";
    } catch (const program::ProgramEnd& end) {
      EXPECT_EQ(end.status, 1);
    }
    EXPECT_FALSE(channels.IsOpen(1));
    EXPECT_FALSE(channels.IsOpen(2));
    // Code 1 has two lines, so with the empty one three rows are expected and the cursor ends on
    // row 4.
    std::vector<std::string> shown = c.lines;
    shown.push_back("");  // the closing empty line stays part of what is left
    EXPECT_EQ(EndScreenLines(screen), shown);
    for (int index = 0; index < platform::TextScreen::kCells; ++index) {
      ASSERT_EQ(screen.AtIndex(index).attribute, platform::kDefaultAttr) << index;
    }
    // The closing empty line leaves the cursor at column 1 of the row after it.
    EXPECT_EQ(screen.cursor().row, static_cast<int>(c.lines.size()) + 2);
    EXPECT_EQ(screen.cursor().column, 1);
  }
}

TEST_F(FatalExitTest, AnyOtherCodeReturnsAndTouchesNothing) {
  folder.Write("A.DAT", "a");
  // 0 and 5 lie just outside the range of planned codes.
  for (std::int16_t code : {0, 5, -1}) {
    SCOPED_TRACE(code);
    channels.OpenBinary("C:\\A.DAT", 1);
    screen.Fill({'x', 0x1F});
    const platform::TextScreen before = screen;
    FatalExit(channels, screen, "C:\\", code);
    EXPECT_TRUE(channels.IsOpen(1));
    EXPECT_EQ(screen.RowCharacters(1), before.RowCharacters(1));
    EXPECT_EQ(screen.cursor(), before.cursor());
    // FatalExit left the channel open, so it is closed here before the next code opens the same
    // number.
    channels.CloseChannel(1);
  }
}

// Four printed lines leave the cursor on row 5, so the empty row 4 is kept. The byte B3 is a
// vertical line in code page 437 and comes back as U+2502 in UTF-8.
TEST(EndScreenLines, KeepsRowsUpToTheLastTextWithoutTrailingBlanks) {
  platform::TextScreen screen;
  platform::ClearScreen(screen);
  platform::PrintLine(screen, "first line   ");
  platform::PrintLine(screen, "");
  platform::PrintLine(screen, "third \xB3 line");
  platform::PrintLine(screen, "");
  EXPECT_EQ(EndScreenLines(screen),
            (std::vector<std::string>{"first line", "", "third \u2502 line", ""}));
}

TEST(EndScreenLines, EndsAboveTheCursorWhenThatIsFurtherDown) {
  platform::TextScreen screen;
  platform::ClearScreen(screen);
  // Writing the cell directly leaves the cursor alone, so the test can set it apart from the text.
  // The 12 cells before column 13 come back as leading blanks, since only trailing ones are cut.
  screen.At(1, 13).character = 'R';
  screen.cursor().row = 3;  // the report leaves the cursor on row 3
  EXPECT_EQ(EndScreenLines(screen), (std::vector<std::string>{"            R", ""}));
  // With no row above the cursor, row 1 still stays because it holds text; only empty rows are
  // dropped from the end.
  screen.cursor().row = 1;
  EXPECT_EQ(EndScreenLines(screen), (std::vector<std::string>{"            R"}));
}

}  // namespace
}  // namespace driver
