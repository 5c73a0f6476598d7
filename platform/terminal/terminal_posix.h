// The real terminal (ncursesw): presents the text screen, reads the keyboard, keeps the clock and
// rings the bell. Only the terminal*.cpp files of platform/ include curses.
//
// Use:
//   if (auto why = Terminal::CheckCanStart()) { std::cerr << *why << '\n'; return 2; }
//   TextScreen screen;
//   Terminal terminal(screen);   // takes the terminal over; gives it back when destroyed
//   ... draw into screen, use terminal as Keyboard, Clock and Display ...
//   terminal.Present();          // before the program ends, to show the last frame
//   terminal.Restore();          // then standard output is a plain terminal again
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/text_screen.h"

namespace platform {

class Terminal final : public Keyboard, public Clock, public Display {
 public:
  // Nothing when the program may try to take the terminal over; otherwise one line for standard
  // error, starting "fontmend: ", that says why not (standard input or output not a terminal,
  // fewer than 80 columns or 25 rows, no TERM). The terminal type is checked by the constructor,
  // which reads its description once.
  static std::optional<std::string> CheckCanStart();

  // Installs the termination-signal flags (signals.h), then takes the terminal over: alternate
  // screen, no echo, keys unbuffered, no flow control, Ctrl-C still a signal. Presents screen,
  // which must outlive this object. Throws std::runtime_error when it cannot, what() saying why
  // in words that follow "fontmend: " ("unknown terminal type \"X\"", "the terminal type \"X\"
  // cannot place the cursor", "cannot take over the terminal"; X is TERM as PrintableText gives
  // it).
  explicit Terminal(TextScreen& screen);
  // Restores the terminal.
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Gives the terminal back as it was: cursor shown in its own shape (DECSCUSR 0 where the run
  // set one), default attributes, the normal screen (on a terminal without one, cleared in its
  // default colours), its own modes, and no keys typed meanwhile left for the shell to read.
  // Safe to call more than once; afterwards nothing is presented and no key is read.
  void Restore();

  // Shows the screen's cells and cursor at the terminal's top-left, sending only what changed
  // since the last call (everything after a resize or a resume); the cells outside the 80x25
  // area keep the terminal's default colours. While the terminal is smaller than 80x25 it shows
  // one line saying so instead.
  void Present();

  // Keyboard. Both end the run (program::ProgramEnd 128 + signal) when a termination signal is
  // pending or the terminal has hung up. Keys as DecodeKey gives them; an Alt key, a mouse report
  // or a key sequence the terminal type does not list is one kUnmappedKey, and a lone Escape is 27
  // once the Escape delay (EscapeDelayMilliseconds of ESCDELAY: 25 ms unless it sets 1 to 10000)
  // has passed.
  std::optional<KeyCode> PollKeyboard() override;
  // Presents, then waits up to 250 ms for input or a signal.
  void AwaitKey() override;

  // Clock (local time). Both end the run when a termination signal is pending.
  float SecondsSinceMidnight() override;
  // Presents, then sleeps about 5 ms.
  void Nap() override;

  // Display. True when the terminal has fewer than 8 colours or NO_COLOR is set and not empty.
  bool MonochromeAdapter() override;
  // Presents, then rings the bell.
  void Beep() override;

 private:
  // Sets the taken-over terminal's modes and reads its colours, strings and cursor shapes.
  void Configure();

  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
