// The PC's key codes for what a terminal sends that is not a key sequence: typed characters,
// and the Escape delay that tells a lone Escape from the start of a sequence.
#pragma once

#include "platform/keyboard.h"

namespace platform {

// The code of a key the PC keyboard has no code for (a character outside CP437, a function key
// without a PC scan code, NUL). No PC key gives -1, and the line editor treats it as any other
// key outside its table.
inline constexpr KeyCode kUnmappedKey = -1;

// How long to wait after an Escape for the rest of a key sequence, unless ESCDELAY says
// otherwise.
inline constexpr int kEscapeDelayMilliseconds = 25;
inline constexpr int kLongestEscapeDelayMilliseconds = 10'000;

// The Escape delay in milliseconds for ESCDELAY's value (nullptr when it is not set): its number
// when that is decimal digits alone from 1 to 10000, else kEscapeDelayMilliseconds, so that no
// value leaves an Escape waiting longer than 10 s.
int EscapeDelayMilliseconds(const char* escdelay);

// The PC key code of a typed Unicode character: the CP437 byte, 8 for Backspace (BS or DEL), 13
// for Enter (CR or LF), kUnmappedKey for NUL and for characters CP437 lacks.
KeyCode DecodeCharacter(char32_t character);

}  // namespace platform
