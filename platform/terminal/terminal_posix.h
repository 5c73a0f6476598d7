// The real terminal, driven from its terminfo description alone: presents the text screen, reads
// the keyboard, keeps the clock and rings the bell. Only this layer reads the description.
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
  // screen, keypad mode, no echo, keys unbuffered, no flow control, Ctrl-C and Ctrl-Z still
  // signals (a stop gives the terminal back until the run is continued). Presents screen,
  // which must outlive this object. Throws std::runtime_error when it cannot, what() saying why
  // in words that follow "fontmend: " ("unknown terminal type \"X\"", "the terminal type \"X\"
  // cannot place the cursor", "cannot take over the terminal"; X is TERM as PrintableText gives
  // it).
  explicit Terminal(TextScreen& screen);
  // Restores the terminal.
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Gives the terminal back as it was: cursor shown in its own shape (the description's Se where
  // the run set one), default attributes, the screen cleared in its default colours before the
  // normal screen comes back, keypad mode off, its own modes, and no keys typed meanwhile left
  // for the shell to read.
  // Safe to call more than once; afterwards nothing is presented and no key is read.
  void Restore();

  // Shows the screen's cells and cursor at the terminal's top-left, sending only what changed
  // since the last call (everything after a resize or a resume); the cells outside the 80x25
  // area keep the terminal's default colours. While the terminal is smaller than 80x25 it shows
  // one line saying so instead. The cursor is the PC's: an underline until a shape is set, a
  // block for the insert shape, through the description's Ss where it has Ss and Se, else its
  // normal and very visible cursors. Where the description has no blink string, blinking cells
  // blink on and off about twice a second.
  void Present();

  // Keyboard. Both end the run (program::ProgramEnd 128 + signal) when a termination signal is
  // pending or the terminal has hung up. Keys as KeyDecoder gives them from the description's
  // key strings and the built-in ones; an Alt key, a mouse report or a key sequence it does not
  // know is one kUnmappedKey, and a lone Escape is 27 once the Escape delay
  // (EscapeDelayMilliseconds of ESCDELAY: 25 ms unless it sets 1 to 10000) has passed. While
  // the terminal is smaller than 80x25 no key is read: they wait until the screen is shown.
  std::optional<KeyCode> PollKeyboard() override;
  // Presents, then waits up to 250 ms (less when it draws a blink) for input or a signal; a
  // resize is presented at once.
  void AwaitKey() override;

  // Clock (local time). Both end the run when a termination signal is pending.
  float SecondsSinceMidnight() override;
  // Presents (a resize included), then sleeps about 5 ms.
  void Nap() override;

  // Display. True when the terminal has fewer than 8 colours or NO_COLOR is set and not empty.
  bool MonochromeAdapter() override;
  // Presents, then rings the bell.
  void Beep() override;

 private:
  // Reads the description's colours, strings, keys and cursor shapes, then sets the run's modes
  // and takes the screen.
  void Configure();

  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
