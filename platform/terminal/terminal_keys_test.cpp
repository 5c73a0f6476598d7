/*
 * Table-driven checks of both conversions, with each row traced so that a failure names its input.
 * The default delay is written out as 25, so a change to the constant shows up here.
 */
#include "platform/terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

TEST(DecodeCharacter, TypedCharactersBecomePcKeyCodes) {
  struct Case {
    const char* name;
    char32_t character;
    KeyCode expected;
  };
  // The no-break space row expects 255, which must stay distinct from kUnmappedKey, -1, although
  // both have the same low eight bits.
  const std::vector<Case> cases = {
      // Every Backspace and Enter.
      {"DEL", 0x7F, 8},
      {"Ctrl-H", 0x08, 8},
      {"CR", U'\r', 13},
      {"LF", U'\n', 13},
      {"Escape", 0x1B, 27},
      {"Tab", U'\t', 9},
      {"Ctrl-A", 0x01, 1},
      {"NUL", 0, kUnmappedKey},
      // ASCII as it is, the rest as its CP437 byte.
      {"blank", U' ', 32},
      {"tilde", U'~', 126},
      {"e acute", U'\u00E9', 0x82},
      {"box corner", U'\u250C', 0xDA},
      {"no-break space", U'\u00A0', 0xFF},
      {"outside CP437", U'\u20AC', kUnmappedKey},
      {"C1 control", 0x85, kUnmappedKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeCharacter(c.character), c.expected);
  }
}

TEST(EscapeDelayMilliseconds, TakesEscdelayUpToTenSecondsElseTheDefault) {
  EXPECT_EQ(EscapeDelayMilliseconds(nullptr), 25);
  // 10000 and 10001 are the two sides of the limit. "0100" is read as decimal despite its leading
  // zero, and "+5" and " 5", which strtol would take, give the default.
  const struct {
    const char* escdelay;
    int milliseconds;
  } cases[] = {
      {"1", 1},
      {"100", 100},
      {"0100", 100},
      {"10000", 10'000},
      {"10001", 25},
      {"99999999", 25},
      {"99999999999999999999999", 25},  // past int
      {"0", 25},
      {"", 25},
      {"-5", 25},
      {"+5", 25},
      {" 5", 25},
      {"5 ", 25},
      {"50ms", 25},
      {"fast", 25},
  };
  for (const auto& c : cases) {
    // The quotes make the blanks in " 5" and "5 " visible in a failure message.
    SCOPED_TRACE(std::string("ESCDELAY=\"") + c.escdelay + "\"");
    EXPECT_EQ(EscapeDelayMilliseconds(c.escdelay), c.milliseconds);
  }
}

}  // namespace
}  // namespace platform
