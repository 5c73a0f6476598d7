// What the terminal library delivers for a key press, turned into the PC's key codes.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/keyboard.h"

namespace platform {

// The code of a key the PC keyboard has no code for (a character outside CP437, a function key
// without a PC scan code, NUL). No PC key gives -1, and the line editor treats it as any other
// key outside its table.
inline constexpr KeyCode kUnmappedKey = -1;

// How long the terminal library waits after an Escape for the rest of a key sequence, unless
// ESCDELAY says otherwise.
inline constexpr int kEscapeDelayMilliseconds = 25;
inline constexpr int kLongestEscapeDelayMilliseconds = 10'000;

// The Escape delay in milliseconds for ESCDELAY's value (nullptr when it is not set): its number
// when that is decimal digits alone from 1 to 10000, else kEscapeDelayMilliseconds, so that no
// value leaves an Escape waiting longer than 10 s.
int EscapeDelayMilliseconds(const char* escdelay);

// One input from the terminal library's wide-character read: a function key (a KEY_* value) or
// a typed Unicode character.
struct TerminalInput {
  bool functionKey = false;
  std::uint32_t value = 0;
};

// The PC key code of an input: minus the scan code for the extended keys (Left -75, F1 -59...),
// the CP437 byte for a typed character, 8 for every Backspace, 13 for every Enter. Nothing for
// inputs that are not keys (a resize, a mouse event).
std::optional<KeyCode> DecodeKey(TerminalInput input);

// Where an input that follows an Escape at once stands in the key sequence the Escape began.
enum class EscapeStep {
  kPart,   // belongs to it; more may follow
  kLast,   // belongs to it and completes it
  kApart,  // belongs to the next key, or is no key at all
};

// The rest of a key sequence that the terminal library did not decode, so that it arrives as one
// key instead of an Escape and stray characters: an Alt key (Escape and one character or key,
// Escapes before it included) or a control sequence ("[" or "O", parameter and intermediate
// bytes, then a final byte), a mouse report among them: "[<" with numbers and "M" or "m", or
// "[M" and three bytes of any value.
class EscapeSequence {
 public:
  // Where input, the next one to follow, stands; after kLast or kApart the sequence is over.
  EscapeStep Take(TerminalInput input);

 private:
  enum class Stage { kStart, kControl, kControlParameters, kMouseBytes };
  Stage stage_ = Stage::kStart;
  int mouseBytesLeft_ = 0;
};

// What follows the terminal type's mouse key (its "kmous" string).
enum class MouseForm {
  kThreeBytes,  // "ESC [ M": three bytes of any value, digits included
  kNumbers,     // "ESC [ <": numbers and ";" up to an "M" or "m"
  kUnknown,     // either: numbers when the first byte is "<" or a digit
};

// The form of the report that follows a mouse key decoded from kmous.
MouseForm MouseFormOf(const char* kmous);

// The rest of a mouse report after the terminal library decoded its start as its mouse key: as
// its form says. A byte of the three that the library decoded as a key (DEL as Backspace)
// counts as one.
class MouseReport {
 public:
  explicit MouseReport(MouseForm form = MouseForm::kUnknown)
      : numbers_(form == MouseForm::kNumbers), mayBeNumbers_(form == MouseForm::kUnknown) {}
  // Where input, the next one to follow, stands; after kLast or kApart the report is over.
  EscapeStep Take(TerminalInput input);

 private:
  int taken_ = 0;
  bool numbers_ = false;       // the report is numbers and ";", then "M" or "m"
  bool mayBeNumbers_ = false;  // its first byte decides
};

}  // namespace platform
