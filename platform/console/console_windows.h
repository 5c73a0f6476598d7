// The Windows console: presents the text screen in a screen buffer of its own, reads the
// keyboard with its scan codes, keeps the clock and rings the bell. The same use as Terminal:
//
//   if (auto why = WindowsConsole::CheckCanStart()) { ...; return 2; }
//   WindowsConsole console(screen);   // its own buffer is active until destroyed or Restore
//   ... draw into screen, use console as Keyboard, Clock and Display ...
//   console.Present();
//   console.Restore();                // then standard output is the user's buffer again
#pragma once

#include <windows.h>

#include <array>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/text_screen.h"

namespace platform {

class WindowsConsole final : public Keyboard, public Clock, public Display {
 public:
  // Nothing when the program can take the console over; otherwise one line for standard error,
  // starting "fontmend: ", that says why not (standard input or output not a console, a console
  // window smaller than 80x25).
  static std::optional<std::string> CheckCanStart();

  // Installs the termination flags (signals.h: Ctrl-C and closing the window), makes a screen
  // buffer of its own the active one and switches line input and echo off. Presents screen,
  // which must outlive this object. Throws std::runtime_error (what(): "cannot take over the
  // console") when the console refuses.
  explicit WindowsConsole(TextScreen& screen);
  ~WindowsConsole() override;
  WindowsConsole(const WindowsConsole&) = delete;
  WindowsConsole& operator=(const WindowsConsole&) = delete;

  // Makes the user's screen buffer active again with the input modes it had. Safe to call more
  // than once; afterwards nothing is presented and no key is read.
  void Restore();

  // Writes the cells and cursor that changed since the last call into the top-left 80x25 of the
  // buffer. Blinking cells (attribute bit 7) show their text in one half of each blink period
  // (about half a second) and blanks in their colours in the other. A console window smaller
  // than 80x25 shows one line instead, "FONTMEND needs 80x25; the console is WxH", until it is
  // large enough again. A console call refused (the console gone) notes a hang-up: the run ends
  // with 128 + SIGHUP at its next key poll, clock reading or check between file steps.
  void Present();

  // After the end lines, with the user's buffer back: when the process is alone on its console
  // (started from Explorer, so that the window closes with it), says so and waits for a key.
  // Started from a shell, or ended by a control event, it returns at once.
  static void HoldEndLinesIfAlone();

  // Keyboard. Both end the run (program::ProgramEnd 128 + signal) when a termination flag is set,
  // and with 128 + SIGHUP when the console input is refused. Keys as KeyOfConsoleEvent gives them;
  // while the window is smaller than 80x25 none is read, so that none acts on a screen that
  // cannot be seen: they wait in the console's input until it is large enough.
  std::optional<KeyCode> PollKeyboard() override;
  // Presents, then waits on the console input up to 250 ms, or up to the next blink change.
  void AwaitKey() override;

  // Clock (local time). Both end the run when a termination flag is set.
  float SecondsSinceMidnight() override;
  // Presents, then sleeps about 5 ms.
  void Nap() override;

  // Display. True when NO_COLOR is set and not empty: the console always has colours.
  bool MonochromeAdapter() override;
  // Presents, then rings the console bell.
  void Beep() override;

 private:
  // True in the half of the blink period in which blinking text is hidden.
  static bool BlinkHidden();
  // The milliseconds a wait may last before blinking cells need drawing again, at most limit.
  DWORD WaitLimit(DWORD limit) const;
  // Waits up to milliseconds on the console input and the termination event; on the event alone
  // while the window is too small, since the keys then wait unread.
  void Wait(DWORD milliseconds);
  // True when the buffer's window is smaller than 80x25.
  bool TooSmall() const;
  // The notice in place of the screen, for the buffer's window that is too small.
  void PresentTooSmall(const CONSOLE_SCREEN_BUFFER_INFO& information);

  TextScreen& screen_;
  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE userBuffer_ = INVALID_HANDLE_VALUE;
  HANDLE buffer_ = INVALID_HANDLE_VALUE;
  DWORD userInputMode_ = 0;
  CONSOLE_CURSOR_INFO userCursor_{};  // the user's cursor: for the terminal's own shape too
  bool active_ = false;
  bool monochrome_ = false;
  // The key of an event that counts more than one press, and the presses still to give.
  KeyCode repeatedKey_ = 0;
  int repeats_ = 0;

  // What the buffer shows, to write only what changed.
  std::array<Cell, TextScreen::kCells> shownCells_{};
  Cursor shownCursor_;
  bool shownHidden_ = false;
  bool shownValid_ = false;
  // The window size the notice was written for.
  int noticeColumns_ = 0;
  int noticeRows_ = 0;
};

}  // namespace platform
