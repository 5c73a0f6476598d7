// A real terminal for end-to-end tests: a private tmux server runs a command in a pane of a
// given size, takes keys, and hands back the screen as text or as cells with their colours.
//
//   e2e::TmuxOptions options = e2e::Options(e2e::Quote(FONTMEND_PATH) + " /B");
//   options.workingDirectory = dir;
//   e2e::Tmux tmux(options);
//   ASSERT_TRUE(tmux.WaitForText("WFNBOSS.EXE location?"));
//   tmux.SendKeys({"End", "BSpace"});
//   tmux.SendText("FONTS");
//   tmux.SendKeys({"Enter"});
//   EXPECT_EQ(tmux.WaitForExit(), 0);
//   EXPECT_THAT(tmux.TerminalSettingsAfterExit(), HasSubstr(" icanon"));
//
// The command starts only once the pane is fully set up, so nothing it writes is missed.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/temp_folder.h"

namespace e2e {

using std::chrono_literals::operator""ms;
using std::chrono_literals::operator""s;

// Long enough for a sanitizer build, or Wine starting cmd and the program, on a busy machine; a
// passing wait returns at once, so only a failing test pays for the margin.
inline constexpr std::chrono::milliseconds kDefaultWait = std::chrono::seconds(30);

// One cell of a captured screen.
struct CellLook {
  std::string character = " ";  // UTF-8
  int foreground = -1;          // -1: the terminal's default; 0-15 the ANSI colours, up to 255
  int background = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool operator==(const CellLook&) const = default;
};

// A captured screen: rows of cells, 1-based.
class ScreenGrid {
 public:
  ScreenGrid(int rows, int columns);
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  const CellLook& At(int row, int column) const;
  CellLook& At(int row, int column);
  // The characters of a row, trailing blanks kept.
  std::string RowText(int row) const;

 private:
  int rows_;
  int columns_;
  std::vector<CellLook> cells_;
};

// Parses what `capture-pane -p -e -N` prints: lines of characters with SGR sequences, the
// attributes carrying on from one line into the next. Cells a line does not reach are default
// blanks. Each character is taken as one cell.
ScreenGrid ParseCapture(std::string_view captured, int rows, int columns);

// A word for sh, single-quoted.
std::string Quote(std::string_view word);

struct TmuxOptions {
  std::string command;  // shell text run by sh in the pane (an exit in it loses the status)
  std::string workingDirectory;  // empty: the test's own
  // Set for the command (after LANG=C.UTF-8, which they may override; TERM too).
  std::vector<std::pair<std::string, std::string>> environment;
  int columns = 80;
  int rows = 25;
  std::string term = "tmux-256color";  // the pane's TERM
  // Capture through a second tmux server whose pane shows a client attached to this one. A
  // pane's own capture shows cells blanked by erase sequences (EL, ED with a coloured
  // background) in the default colours; the client's redraw writes them out in their colours.
  bool throughClient = false;
  bool recordOutput = false;  // keep every byte the command writes to the terminal
  // How long the pane's processes may take to end once the session is closed; any still
  // there after it are killed, and the test fails.
  std::chrono::milliseconds endGrace = std::chrono::seconds(30);
};

// Options with just the command set.
inline TmuxOptions Options(std::string command) {
  TmuxOptions options;
  options.command = std::move(command);
  return options;
}

class Tmux {
 public:
  // Starts the server, the session and the command. Throws std::runtime_error when tmux fails.
  explicit Tmux(TmuxOptions options);
  // Ends both servers, waits for every process the pane started to end (killing, and failing
  // the test for, any left after the grace) and removes the temporary folder.
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // Keys by tmux name: Left Right Up Down Home End IC DC BSpace Escape Enter Tab F1 C-c ...
  void SendKeys(const std::vector<std::string>& keys);
  // Text typed as it is (UTF-8).
  void SendText(std::string_view text);

  // The screen as text: one line per row, trailing blanks removed.
  std::string Screen();
  // The screen with colours (through the client when throughClient is set).
  ScreenGrid Grid();
  // The cursor: 1-based row and column, and whether it is shown.
  struct CursorState {
    int row = 0;
    int column = 0;
    bool visible = false;
  };
  CursorState Cursor();
  // True while the pane shows the alternate screen (a full-screen program is running in it).
  bool AlternateScreen();

  // True once the screen shows text somewhere; false after the timeout.
  bool WaitForText(std::string_view text, std::chrono::milliseconds timeout = kDefaultWait);
  // True once condition holds; false after the timeout.
  bool WaitUntil(const std::function<bool()>& condition,
                 std::chrono::milliseconds timeout = kDefaultWait);
  // The command's exit status once it has ended (128 + N when a signal N ended it); nothing
  // after the timeout.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout = kDefaultWait);
  // What `stty -a` printed in the pane right after the command ended.
  std::string TerminalSettingsAfterExit();
  // Every byte the command wrote so far (recordOutput).
  std::string RecordedOutput();

  // Gives the pane (and so the command's terminal) a new size.
  void Resize(int columns, int rows);
  // Closes the pane: its terminal hangs up under the command.
  void ClosePane();
  // The process id of the pane's youngest process named name (as /proc/PID/comm shows it, at
  // most 15 characters), or nothing.
  std::optional<int> FindProcess(std::string_view name);
  // The process id of the pane's shell, which leads the session of everything the pane runs.
  int PaneShell() const { return paneShell_; }
  // The temporary folder of this session (removed with it).
  const std::string& Folder() const { return folder_->Path(); }

 private:
  void Start();
  void Stop();
  // Hangs up whatever the pane's shell still runs and waits a while for it to end.
  void HangUpTheCommand();
  void AwaitThePanesProcesses();
  std::string RunTmux(const std::string& socket, std::vector<std::string> arguments,
                      bool mustSucceed = true);
  std::string Capture(bool withColours);

  TmuxOptions options_;
  std::optional<testsupport::TempFolder> folder_;
  std::string socket_;
  std::string outerSocket_;
  std::string socketPath_;  // the socket files, removed with the servers
  std::string outerSocketPath_;
  int paneShell_ = 0;
};

}  // namespace e2e
