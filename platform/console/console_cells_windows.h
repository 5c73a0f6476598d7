// How the text screen's cells, cursor and keys translate to and from the Windows console.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "platform/keyboard.h"
#include "platform/text_screen.h"

namespace platform {

// The console attribute of a PC attribute byte: the console's colour bits are the PC's; bit 7,
// blink in the grid, is left out (the console has no blink).
WORD ConsoleAttribute(std::uint8_t attribute);

// The console's cell of a text-screen cell: the character's glyph (the control bytes as the PC's
// symbols) and its console attribute. While blinking text is in its hidden half (hidden), a
// blinking cell shows a blank in its colours.
CHAR_INFO ConsoleCell(const Cell& cell, bool hidden);

// The console cursor's size (the percentage of the cell it fills) for a shape whose scan lines
// count from 0 to baseLine (7 on a colour adapter, 12 on a monochrome one): a block (100) for
// half the cell or more, as the insert cursor, else the console's usual underline (25).
DWORD CursorSizePercent(const CursorShape& shape, int baseLine);

// The key of a console key event, as the PC's keyboard would give it: the CP437 byte of its
// character, or minus its scan code for a key without one (Left -75, F1 -59) and for an Alt key
// (Alt-X -45); kUnmappedKey for a character CP437 lacks; nothing for a release, a shift key alone
// or the dead half of a composed character.
std::optional<KeyCode> KeyOfConsoleEvent(const KEY_EVENT_RECORD& event);

}  // namespace platform
