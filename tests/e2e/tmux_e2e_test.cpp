/*
 * Checks the tmux harness itself by running short shell commands and comparing what it reports
 * with what those commands must produce. The tests build options around a command, start a Tmux
 * with them, and wait for an exit or a visible effect before reading results, because the command
 * runs alongside the test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <string>

#include "tests/support/tmux.h"

namespace e2e {
namespace {

using ::testing::HasSubstr;

TEST(Tmux, GivesTheExitStatusAndTheTerminalAsTheCommandLeftIt) {
  Tmux tmux(Options("printf 'hello\\n'; stty -echo; sh -c 'exit 3'"));
  EXPECT_EQ(tmux.WaitForExit(), 3);
  EXPECT_TRUE(tmux.WaitForText("hello"));
  EXPECT_THAT(tmux.TerminalSettingsAfterExit(), HasSubstr("-echo"));
}

// A process that outlives its pane is killed after the grace, and the test that left it fails.
TEST(Tmux, KillsAndFailsOnAProcessThatOutlivesThePane) {
  static int left = 0;
  // An ignored HUP stays ignored across exec, so the sleep survives the hangup. The block's end
  // destroys tmux, so a failure raised there is still caught.
  EXPECT_NONFATAL_FAILURE(
      {
        TmuxOptions options = Options("trap '' HUP; exec sleep 1000");
        options.endGrace = std::chrono::milliseconds(300);
        Tmux tmux(options);
        ASSERT_TRUE(tmux.WaitUntil([&] { return tmux.FindProcess("sleep").has_value(); }));
        left = *tmux.FindProcess("sleep");
      },
      "had to be killed");
  ASSERT_GT(left, 0);
  // Killed: gone, or a zombie until init reaps it.
  std::ifstream stat("/proc/" + std::to_string(left) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), {});
  // The state letter follows the last ')', as in "42 (sleep) Z 1"; searching from the end copes
  // with a name that contains parentheses.
  EXPECT_TRUE(text.empty() || text.substr(text.rfind(')') + 2, 1) == "Z") << text;
}

TEST(Tmux, RunsInTheGivenFolderWithTheGivenEnvironmentAndSize) {
  TmuxOptions options = Options("pwd; echo \"$GREETING\"; stty size; echo \"$TERM\"");
  options.workingDirectory = "/";
  options.environment = {{"GREETING", "it's here"}};
  options.columns = 79;
  options.rows = 24;
  Tmux tmux(options);
  ASSERT_EQ(tmux.WaitForExit(), 0);
  // The 35 characters are four lines of output (32) plus three newlines for empty rows; stty
  // prints rows before columns.
  EXPECT_EQ(tmux.Screen().substr(0, 35), "/\nit's here\n24 79\ntmux-256color\n\n\n\n");
}

TEST(Tmux, RecordsTheBytesWrittenAndReportsTheCursor) {
  TmuxOptions options = Options("printf '\\033[4 q\\033[3;7H\\033[?25l'; sleep 30");
  options.recordOutput = true;
  Tmux tmux(options);
  // The hide-cursor sequence is printed last, so once it is recorded the earlier style and
  // position sequences are too.
  ASSERT_TRUE(
      tmux.WaitUntil([&] { return tmux.RecordedOutput().find("\x1b[?25l") != std::string::npos; }));
  EXPECT_THAT(tmux.RecordedOutput(), HasSubstr("\x1b[4 q"));
  const Tmux::CursorState cursor = tmux.Cursor();
  EXPECT_EQ(cursor.row, 3);
  EXPECT_EQ(cursor.column, 7);
  EXPECT_FALSE(cursor.visible);
}

// Why the harness can capture through a client: the pane's own capture leaves out the cells
// blanked by an erase, whatever their background.
TEST(Tmux, OnlyTheClientsRedrawShowsTheBackgroundOfErasedCells) {
  for (bool throughClient : {false, true}) {
    SCOPED_TRACE(throughClient ? "through a client" : "the pane itself");
    // Blue fills the screen, then red covers R and the rest of row 1.
    TmuxOptions options = Options("printf '\\033[44m\\033[2J\\033[H\\033[41mR\\033[K'; sleep 30");
    options.throughClient = throughClient;
    Tmux tmux(options);
    ASSERT_TRUE(tmux.WaitForText("R"));
    ASSERT_TRUE(tmux.WaitUntil([&] { return tmux.Grid().At(1, 1).background == 1; }));
    const ScreenGrid grid = tmux.Grid();
    const int erasedRow = throughClient ? 1 : -1;  // -1: the default colour
    const int erasedScreen = throughClient ? 4 : -1;
    EXPECT_EQ(grid.At(1, 40).background, erasedRow);
    EXPECT_EQ(grid.At(10, 10).background, erasedScreen);
  }
}

}  // namespace
}  // namespace e2e
