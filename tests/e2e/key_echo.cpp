// A small program on the real terminal for the end-to-end tests of the terminal side: it shows
// every key code it receives, a block of all 256 attributes and all 256 characters, and lets
// keys change the cursor.
//
// Screen: row 1 a title with the adapter kind, row 2 "KEY n: code" for the n-th key, rows 9-16
// the attributes (attribute a: an "X" at row 9 + a / 32, column 2 * (a % 32) + 1, and a blank in
// the same attribute right of it), rows 18-21 the characters 0-255 (64 a row from column 1).
// The cursor stands at row 5, column 10.
//
// Keys: q ends (status 0, "KEY ECHO ENDED" printed after the terminal is restored), i switches
// between the insert and the overwrite cursor, n gives back the start-up cursor, h hides
// and shows the cursor, b beeps, p pauses for a second and P for a minute on the clock
// (row 3 shows "PAUSING", then "PAUSE OVER"). --ignore-hangup leaves SIGHUP ignored, so that only a
// dead terminal itself can end the run.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "platform/console.h"
#include "platform/terminal/terminal_posix.h"
#include "platform/text_screen.h"

namespace {

using platform::Cell;
using platform::TextScreen;

void Write(TextScreen& screen, int row, int column, const std::string& text,
           std::uint8_t attribute = platform::kDefaultAttr) {
  for (char c : text) {
    if (column > platform::kColumns) break;
    screen.At(row, column++) = Cell{static_cast<std::uint8_t>(c), attribute};
  }
}

void DrawFixedParts(TextScreen& screen, bool monochrome) {
  Write(screen, 1, 1, monochrome ? "KEY ECHO MONO" : "KEY ECHO COLOUR");
  for (int attribute = 0; attribute < 256; ++attribute) {
    const int row = 9 + attribute / 32;
    const int column = 2 * (attribute % 32) + 1;
    const auto byte = static_cast<std::uint8_t>(attribute);
    screen.At(row, column) = Cell{'X', byte};
    screen.At(row, column + 1) = Cell{' ', byte};
  }
  for (int character = 0; character < 256; ++character) {
    screen.At(18 + character / 64, 1 + character % 64) =
        Cell{static_cast<std::uint8_t>(character), platform::kDefaultAttr};
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool ignoreHangup = argc > 1 && std::strcmp(argv[1], "--ignore-hangup") == 0;
  if (std::optional<std::string> why = platform::Terminal::CheckCanStart()) {
    std::fprintf(stderr, "%s\n", why->c_str());
    return 2;
  }
  TextScreen screen;
  try {
    platform::Terminal terminal(screen);
    if (ignoreHangup) signal(SIGHUP, SIG_IGN);
    const bool monochrome = terminal.MonochromeAdapter();
    const int baseLine = monochrome ? 12 : 7;
    DrawFixedParts(screen, monochrome);
    platform::Cursor& cursor = screen.cursor();
    cursor.row = 5;
    cursor.column = 10;
    bool insert = false;
    for (int count = 1;; ++count) {
      std::optional<platform::KeyCode> key;
      while (!(key = terminal.PollKeyboard())) terminal.AwaitKey();
      Write(screen, 2, 1, "KEY " + std::to_string(count) + ": " + std::to_string(*key) + "    ");
      switch (*key) {
        case 'q':
          terminal.Present();
          terminal.Restore();
          std::printf("KEY ECHO ENDED\n");
          return 0;
        case 'i':
          insert = !insert;
          cursor.shape = insert ? platform::CursorShape{baseLine / 2, baseLine}
                                : platform::CursorShape{baseLine - 1, baseLine};
          break;
        case 'n':
          cursor.shape.reset();
          break;
        case 'h':
          cursor.visible = !cursor.visible;
          break;
        case 'b':
          terminal.Beep();
          break;
        case 'p':
        case 'P': {
          // Shown only by the naps: nothing else presents the screen meanwhile.
          Write(screen, 3, 1, "PAUSING   ");
          const float start = terminal.SecondsSinceMidnight();
          const float end = start + (*key == 'p' ? 1.0f : 60.0f);
          for (float now = start; now >= start && now < end;
               now = terminal.SecondsSinceMidnight()) {
            terminal.Nap();
          }
          Write(screen, 3, 1, "PAUSE OVER");
          break;
        }
        default:
          break;
      }
    }
  } catch (const program::ProgramEnd& end) {
    // The terminal is restored by now.
    std::fprintf(stderr, "key_echo: ended with status %d\n", end.status);
    return end.status;
  } catch (const std::exception& failure) {
    // A terminal type it cannot use, as fontmend reports it.
    std::fprintf(stderr, "key_echo: %s\n", failure.what());
    return 2;
  }
}
