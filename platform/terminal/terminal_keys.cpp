#include "platform/terminal/terminal_keys.h"

#include <curses.h>

#include <string_view>

#include "platform/cp437.h"

namespace platform {
namespace {

struct FunctionKey {
  int curses;
  KeyCode pc;
};

// Several terminal keys share one PC key: the shifted arrows and the keypad's Home, End and page
// keys give the same codes as the grey keys do under the BIOS. One row per PC key.
// clang-format off
constexpr FunctionKey kFunctionKeys[] = {
    {KEY_LEFT, -75}, {KEY_SLEFT, -75},
    {KEY_RIGHT, -77}, {KEY_SRIGHT, -77},
    {KEY_UP, -72}, {KEY_SR, -72},
    {KEY_DOWN, -80}, {KEY_SF, -80},
    {KEY_HOME, -71}, {KEY_SHOME, -71}, {KEY_A1, -71}, {KEY_FIND, -71},
    {KEY_END, -79}, {KEY_SEND, -79}, {KEY_C1, -79}, {KEY_SELECT, -79}, {KEY_LL, -79},
    {KEY_PPAGE, -73}, {KEY_A3, -73},
    {KEY_NPAGE, -81}, {KEY_C3, -81},
    {KEY_B2, -76}, {KEY_BEG, -76},
    {KEY_IC, -82}, {KEY_SIC, -82},
    {KEY_DC, -83}, {KEY_SDC, -83},
    {KEY_BTAB, -15},
    {KEY_BACKSPACE, 8},
    {KEY_ENTER, 13},
    {KEY_F(1), -59}, {KEY_F(2), -60}, {KEY_F(3), -61}, {KEY_F(4), -62}, {KEY_F(5), -63},
    {KEY_F(6), -64}, {KEY_F(7), -65}, {KEY_F(8), -66}, {KEY_F(9), -67}, {KEY_F(10), -68},
    {KEY_F(11), -133}, {KEY_F(12), -134},
};
// clang-format on

}  // namespace

std::optional<KeyCode> DecodeKey(TerminalInput input) {
  if (input.functionKey) {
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

EscapeStep EscapeSequence::Take(TerminalInput input) {
  if (!DecodeKey(input)) return EscapeStep::kApart;  // a resize is handled on its own
  switch (stage_) {
    case Stage::kMouseBytes:
      // A byte of a mouse report can be any byte, an Escape included.
      return --mouseBytesLeft_ > 0 ? EscapeStep::kPart : EscapeStep::kLast;
    case Stage::kControl:
    case Stage::kControlParameters:
      if (input.functionKey) return EscapeStep::kApart;
      if (stage_ == Stage::kControl && input.value == U'M') {
        // "[M" with nothing between is the start of a mouse report; Alt+O M (kControl after
        // "O") is taken the same way, which costs an Alt key that nothing uses.
        stage_ = Stage::kMouseBytes;
        mouseBytesLeft_ = 3;
        return EscapeStep::kPart;
      }
      stage_ = Stage::kControlParameters;
      if (input.value >= 0x20 && input.value <= 0x3F) return EscapeStep::kPart;
      // A control character or an Escape cuts the sequence short; it is a key of its own.
      return input.value >= 0x40 && input.value <= 0x7E ? EscapeStep::kLast : EscapeStep::kApart;
    case Stage::kStart:
      break;
  }
  if (input.functionKey) return EscapeStep::kLast;
  switch (input.value) {
    case 0x1B:
      return EscapeStep::kPart;  // Alt with a key that itself begins with Escape
    case U'[':
    case U'O':
      // Also Alt+[ and Alt+O, which end where the input does.
      stage_ = Stage::kControl;
      return EscapeStep::kPart;
    default:
      return EscapeStep::kLast;
  }
}

MouseForm MouseFormOf(const char* kmous) {
  const std::string_view start = kmous == nullptr ? "" : kmous;
  if (start == "\x1b[M") return MouseForm::kThreeBytes;
  if (start == "\x1b[<") return MouseForm::kNumbers;
  return MouseForm::kUnknown;
}

EscapeStep MouseReport::Take(TerminalInput input) {
  // A byte of the three-byte form may come decoded as a key (DEL as Backspace): it still counts.
  if (input.functionKey)
    return numbers_ || ++taken_ > 3 ? EscapeStep::kApart
           : taken_ < 3             ? EscapeStep::kPart
                                    : EscapeStep::kLast;
  const bool first = taken_++ == 0;
  if (first && mayBeNumbers_ && input.value == U'<') {
    numbers_ = true;
    return EscapeStep::kPart;
  }
  if (numbers_ || (first && mayBeNumbers_ && input.value >= U'0' && input.value <= U'9')) {
    // The SGR form: the library already took "ESC [ <".
    numbers_ = true;
    if ((input.value >= U'0' && input.value <= U'9') || input.value == U';') {
      return EscapeStep::kPart;
    }
    return input.value == U'M' || input.value == U'm' ? EscapeStep::kLast : EscapeStep::kApart;
  }
  return taken_ < 3 ? EscapeStep::kPart : EscapeStep::kLast;
}

int EscapeDelayMilliseconds(const char* escdelay) {
  if (escdelay == nullptr) return kEscapeDelayMilliseconds;
  int milliseconds = 0;
  for (const char* digit = escdelay; *digit != '\0'; ++digit) {
    if (*digit < '0' || *digit > '9') return kEscapeDelayMilliseconds;
    milliseconds = milliseconds * 10 + (*digit - '0');
    if (milliseconds > kLongestEscapeDelayMilliseconds) return kEscapeDelayMilliseconds;
  }
  return milliseconds == 0 ? kEscapeDelayMilliseconds : milliseconds;  // also for ""
}

}  // namespace platform
