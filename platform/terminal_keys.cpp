/*
 * Turns one curses input into the key code a PC program would read. Function keys are looked up in
 * a table, while characters are normalised and converted to CP437. The results follow the BIOS
 * manner: ordinary keys are positive codes, extended keys are minus their scan code.
 */
#include "platform/terminal_keys.h"

#include <curses.h>

#include <array>

#include "platform/cp437.h"

namespace platform {
namespace {

// Pairs a curses KEY_ code with its PC code; KEY_ENTER and KEY_BACKSPACE get the same 13 and 8 as
// their character forms below.
struct FunctionKey {
  int curses;
  KeyCode pc;
};

// Several terminal keys share one PC key: the shifted arrows and the keypad's Home, End and page
// keys give the same codes as the grey keys do under the BIOS.
constexpr std::array kFunctionKeys = {
    FunctionKey{KEY_LEFT, -75},      FunctionKey{KEY_SLEFT, -75},
    FunctionKey{KEY_RIGHT, -77},     FunctionKey{KEY_SRIGHT, -77},
    FunctionKey{KEY_UP, -72},        FunctionKey{KEY_SR, -72},
    FunctionKey{KEY_DOWN, -80},      FunctionKey{KEY_SF, -80},
    FunctionKey{KEY_HOME, -71},      FunctionKey{KEY_SHOME, -71},
    FunctionKey{KEY_A1, -71},        FunctionKey{KEY_FIND, -71},
    FunctionKey{KEY_END, -79},       FunctionKey{KEY_SEND, -79},
    FunctionKey{KEY_C1, -79},        FunctionKey{KEY_SELECT, -79},
    FunctionKey{KEY_LL, -79},        FunctionKey{KEY_PPAGE, -73},
    FunctionKey{KEY_A3, -73},        FunctionKey{KEY_NPAGE, -81},
    FunctionKey{KEY_C3, -81},        FunctionKey{KEY_B2, -76},
    FunctionKey{KEY_BEG, -76},       FunctionKey{KEY_IC, -82},
    FunctionKey{KEY_SIC, -82},       FunctionKey{KEY_DC, -83},
    FunctionKey{KEY_SDC, -83},       FunctionKey{KEY_BTAB, -15},
    FunctionKey{KEY_BACKSPACE, 8},   FunctionKey{KEY_ENTER, 13},
    FunctionKey{KEY_F(1), -59},      FunctionKey{KEY_F(2), -60},
    FunctionKey{KEY_F(3), -61},      FunctionKey{KEY_F(4), -62},
    FunctionKey{KEY_F(5), -63},      FunctionKey{KEY_F(6), -64},
    FunctionKey{KEY_F(7), -65},      FunctionKey{KEY_F(8), -66},
    FunctionKey{KEY_F(9), -67},      FunctionKey{KEY_F(10), -68},
    FunctionKey{KEY_F(11), -133},    FunctionKey{KEY_F(12), -134},
};

}  // namespace

// The functionKey flag must be tested first because the two number ranges overlap: in ncurses
// KEY_LEFT is 260, which as a character is U+0104.
std::optional<KeyCode> DecodeKey(TerminalInput input) {
  if (input.functionKey) {
    // These report events, not key presses, so the caller gets no key at all, unlike a key without
    // a row, which gives kUnmappedKey.
    if (input.value == KEY_RESIZE || input.value == KEY_MOUSE) return std::nullopt;
    for (const FunctionKey& key : kFunctionKeys) {
      if (static_cast<std::uint32_t>(key.curses) == input.value) return key.pc;
    }
    return kUnmappedKey;
  }
  switch (char32_t character = input.value) {
    case U'\0':
      return kUnmappedKey;  // a code 0 would read as the first half of an extended key
    case U'\b':
    case 0x7F:
      // Terminals send either 08h or 7Fh for Backspace; the line editor knows only 8.
      return 8;
    case U'\n':
    case U'\r':
      return 13;
    default:
      // The other control characters pass unchanged, so Esc stays 27 and Tab 9.
      if (character < 0x80) return static_cast<KeyCode>(character);
      if (std::optional<std::uint8_t> byte = UnicodeToCp437(character)) return *byte;
      return kUnmappedKey;
  }
}

}  // namespace platform
