/*
 * Two independent conversions that keep no state: a typed character to a key code, and ESCDELAY's
 * text to a delay. Each answers input it cannot use with a fixed fallback value.
 */
#include "platform/terminal/terminal_keys.h"

#include <optional>

#include "platform/cp437.h"

namespace platform {

KeyCode DecodeCharacter(char32_t character) {
  switch (character) {
    case U'\0':
      return kUnmappedKey;  // a code 0 would read as the first half of an extended key
    case U'\b':
    case 0x7F:
      return 8;
    case U'\n':
    case U'\r':
      return 13;
    default:
      if (character < 0x80) return static_cast<KeyCode>(character);
      if (std::optional<std::uint8_t> byte = UnicodeToCp437(character)) return *byte;
      return kUnmappedKey;
  }
}

int EscapeDelayMilliseconds(const char* escdelay) {
  if (escdelay == nullptr) return kEscapeDelayMilliseconds;
  int milliseconds = 0;
  for (const char* digit = escdelay; *digit != '\0'; ++digit) {
    if (*digit < '0' || *digit > '9') return kEscapeDelayMilliseconds;
    milliseconds = milliseconds * 10 + (*digit - '0');
    // Checked after each digit, so a long number cannot overflow: at most 10000 is carried into
    // the next step, which then gives at most 100009.
    if (milliseconds > kLongestEscapeDelayMilliseconds) return kEscapeDelayMilliseconds;
  }
  return milliseconds == 0 ? kEscapeDelayMilliseconds : milliseconds;  // also for ""
}

}  // namespace platform
