/*
 * Turns the curses key macros into plain 32-bit numbers; the span views a static table, so it
 * stays valid after the call.
 */
#include "tests/fuzz/terminal_inputs.h"

#include <curses.h>

#include <array>

namespace fuzzing {

namespace {

// The size is fixed by hand: an extra value fails to compile, while a removed one leaves a
// trailing 0.
constexpr std::array<std::uint32_t, 27> kFunctionKeys = {
    KEY_LEFT,  KEY_RIGHT, KEY_HOME,   KEY_END,   KEY_IC,    KEY_DC,    KEY_BACKSPACE,
    KEY_ENTER, KEY_UP,    KEY_DOWN,   KEY_PPAGE, KEY_NPAGE, KEY_SLEFT, KEY_SRIGHT,
    KEY_A1,    KEY_C1,    KEY_B2,     KEY_BTAB,  KEY_F(1),  KEY_F(12), KEY_F(13),
    KEY_SDC,   KEY_SIC,   KEY_RESIZE, KEY_MOUSE, KEY_EOL,   KEY_PRINT,
};

}  // namespace

std::span<const std::uint32_t> FunctionKeyValues() { return kFunctionKeys; }
std::uint32_t FirstFunctionKey() { return KEY_MIN; }
std::uint32_t LastFunctionKey() { return KEY_MAX; }
bool IsResizeOrMouse(std::uint32_t value) { return value == KEY_RESIZE || value == KEY_MOUSE; }

}  // namespace fuzzing
