#include "platform/terminal/terminal_keys.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace platform {
namespace {

std::vector<TerminalInput> Text(std::u32string_view characters) {
  std::vector<TerminalInput> inputs;
  for (char32_t c : characters) inputs.push_back({false, static_cast<std::uint32_t>(c)});
  return inputs;
}

// The step of each input fed to a fresh Parser, up to the first that is not kPart: P part,
// L last, A apart.
template <typename Parser>
std::string Steps(const std::vector<TerminalInput>& following, Parser parser = Parser()) {
  std::string steps;
  for (const TerminalInput& input : following) {
    const EscapeStep step = parser.Take(input);
    steps += step == EscapeStep::kPart ? 'P' : step == EscapeStep::kLast ? 'L' : 'A';
    if (step != EscapeStep::kPart) break;
  }
  return steps;
}

TEST(DecodeKey, TerminalKeysAndCharactersBecomePcKeyCodes) {
  struct Case {
    const char* name;
    TerminalInput input;
    std::optional<KeyCode> expected;
  };
  auto key = [](int curses) { return TerminalInput{true, static_cast<std::uint32_t>(curses)}; };
  auto character = [](char32_t c) { return TerminalInput{false, static_cast<std::uint32_t>(c)}; };
  const std::vector<Case> cases = {
      // Every row of the key table: the editor's extended keys, with the keypad, shifted and VT
      // keypad variants terminals send, and the extended keys the editor does not act on, which
      // keep their PC codes.
      {"Left", key(KEY_LEFT), -75},
      {"shifted Left", key(KEY_SLEFT), -75},
      {"Right", key(KEY_RIGHT), -77},
      {"shifted Right", key(KEY_SRIGHT), -77},
      {"Up", key(KEY_UP), -72},
      {"shifted Up (scroll back)", key(KEY_SR), -72},
      {"Down", key(KEY_DOWN), -80},
      {"shifted Down (scroll forward)", key(KEY_SF), -80},
      {"Home", key(KEY_HOME), -71},
      {"shifted Home", key(KEY_SHOME), -71},
      {"keypad Home", key(KEY_A1), -71},
      {"Find (Home on a VT keypad)", key(KEY_FIND), -71},
      {"End", key(KEY_END), -79},
      {"shifted End", key(KEY_SEND), -79},
      {"keypad End", key(KEY_C1), -79},
      {"Select (End on a VT keypad)", key(KEY_SELECT), -79},
      {"home-down (End on some terminals)", key(KEY_LL), -79},
      {"PgUp", key(KEY_PPAGE), -73},
      {"keypad PgUp", key(KEY_A3), -73},
      {"PgDn", key(KEY_NPAGE), -81},
      {"keypad PgDn", key(KEY_C3), -81},
      {"keypad centre", key(KEY_B2), -76},
      {"Begin (keypad centre on a VT keypad)", key(KEY_BEG), -76},
      {"Insert", key(KEY_IC), -82},
      {"shifted Insert", key(KEY_SIC), -82},
      {"Delete", key(KEY_DC), -83},
      {"shifted Delete", key(KEY_SDC), -83},
      {"shifted Tab", key(KEY_BTAB), -15},
      {"KEY_BACKSPACE", key(KEY_BACKSPACE), 8},
      {"KEY_ENTER", key(KEY_ENTER), 13},
      {"F1", key(KEY_F(1)), -59},
      {"F2", key(KEY_F(2)), -60},
      {"F3", key(KEY_F(3)), -61},
      {"F4", key(KEY_F(4)), -62},
      {"F5", key(KEY_F(5)), -63},
      {"F6", key(KEY_F(6)), -64},
      {"F7", key(KEY_F(7)), -65},
      {"F8", key(KEY_F(8)), -66},
      {"F9", key(KEY_F(9)), -67},
      {"F10", key(KEY_F(10)), -68},
      {"F11", key(KEY_F(11)), -133},
      {"F12", key(KEY_F(12)), -134},
      // Function keys outside the table.
      {"a function key without a PC code", key(KEY_F(20)), kUnmappedKey},
      {"Print", key(KEY_PRINT), kUnmappedKey},
      // Every other Backspace and Enter.
      {"DEL", character(0x7F), 8},
      {"Ctrl-H", character(0x08), 8},
      {"CR", character(U'\r'), 13},
      {"LF", character(U'\n'), 13},
      {"Escape", character(0x1B), 27},
      {"Tab", character(U'\t'), 9},
      {"Ctrl-A", character(0x01), 1},
      {"NUL", character(0), kUnmappedKey},
      // Typed characters: ASCII as it is, the rest as its CP437 byte.
      {"blank", character(U' '), 32},
      {"tilde", character(U'~'), 126},
      {"e acute", character(U'\u00E9'), 0x82},
      {"box corner", character(U'\u250C'), 0xDA},
      {"no-break space", character(U'\u00A0'), 0xFF},
      {"outside CP437", character(U'\u20AC'), kUnmappedKey},
      {"C1 control", character(0x85), kUnmappedKey},
      // Not keys at all.
      {"resize", key(KEY_RESIZE), std::nullopt},
      {"mouse", key(KEY_MOUSE), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeKey(c.input), c.expected);
  }
}

TEST(EscapeSequence, TakesWhatFollowsAnEscapeUpToTheEndOfItsKey) {
  auto key = [](int curses) { return TerminalInput{true, static_cast<std::uint32_t>(curses)}; };
  auto with = [](std::vector<TerminalInput> inputs, TerminalInput last) {
    inputs.push_back(last);
    return inputs;
  };
  struct Case {
    const char* name;
    std::vector<TerminalInput> following;  // what follows the Escape at once
    const char* steps;                     // as Steps gives them
  };
  const std::vector<Case> cases = {
      {"Alt+letter", Text(U"xy"), "L"},
      {"Alt+Backspace", Text(U"\x7f"), "L"},
      {"Alt+Enter", Text(U"\r"), "L"},
      {"Alt+e acute", Text(U"\u00E9x"), "L"},
      {"Alt with a key the library decoded", {key(KEY_UP), key(KEY_LEFT)}, "L"},
      {"Alt+Escape", Text(U"\x1b"), "P"},
      {"Alt+[ (nothing more follows)", Text(U"["), "P"},
      {"unknown CSI key", Text(U"[99~x"), "PPPL"},
      {"CSI with modifiers", Text(U"[1;5Xx"), "PPPPL"},
      {"CSI with an intermediate byte", Text(U"[2 qx"), "PPPL"},
      {"SS3 with a parameter", Text(U"O2Sx"), "PPL"},
      {"Alt with an unknown CSI key", Text(U"\x1b[99~x"), "PPPPL"},
      {"a control character cuts a sequence short", Text(U"[1\r"), "PPA"},
      {"an Escape cuts a sequence short", Text(U"[1\x1b[A"), "PPA"},
      {"a character outside ASCII cuts a sequence short", Text(U"[\u00E9"), "PA"},
      {"a decoded key cuts a sequence short", with(Text(U"["), key(KEY_LEFT)), "PA"},
      {"a resize belongs to no key", {key(KEY_RESIZE)}, "A"},
      {"a resize inside a sequence", with(Text(U"[1"), key(KEY_RESIZE)), "PPA"},
      // Mouse reports from a terminal left in mouse mode, where its type lists no mouse key.
      {"SGR mouse press", Text(U"[<0;10;5Mx"), "PPPPPPPPL"},
      {"SGR mouse release", Text(U"[<35;1;25mx"), "PPPPPPPPPL"},
      {"X10 mouse report", Text(U"[M !!x"), "PPPPL"},
      {"X10 mouse report whose bytes look like keys", Text(U"[M\x1b[Ax"), "PPPPL"},
      {"X10 mouse report at column 95", Text(U"[M \x7f!x"), "PPPPL"},
      {"CSI M with a parameter is a key of its own", Text(U"[2Mx"), "PPL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Steps<EscapeSequence>(c.following), c.steps);
  }
}

TEST(MouseReport, TakesTheRestOfAReportWhoseStartWasTheMouseKey) {
  struct Case {
    const char* name;
    std::vector<TerminalInput> following;  // what follows the mouse key at once
    const char* steps;                     // as Steps gives them
  };
  const std::vector<Case> cases = {
      {"X10 report after ESC [ M", Text(U" !!x"), "PPL"},
      {"X10 report of a release at the top left", Text(U"#!!x"), "PPL"},
      {"SGR report after ESC [ <", Text(U"0;10;5Mx"), "PPPPPPL"},
      {"SGR release after ESC [ <", Text(U"64;200;3mx"), "PPPPPPPPL"},
      {"SGR report after ESC [ M", Text(U"<0;10;5mx"), "PPPPPPPL"},
      {"a control character cuts an SGR report short", Text(U"0;1\r"), "PPPA"},
      {"a byte the library decoded as a key counts as one",
       {{true, static_cast<std::uint32_t>(KEY_BACKSPACE)}, {false, U'!'}, {false, U'!'}},
       "PPL"},
      {"a decoded key cuts an SGR report short",
       {{false, U'0'}, {true, static_cast<std::uint32_t>(KEY_LEFT)}},
       "PA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Steps<MouseReport>(c.following), c.steps);
  }
}

// Where the terminal type names its mouse key, the form of the report is known: a Ctrl-click's
// three bytes may be digits and punctuation, and none of them is typed.
TEST(MouseReport, TakesTheFormTheTerminalTypesMouseKeyStarts) {
  struct Case {
    const char* name;
    const char* kmous;
    std::vector<TerminalInput> following;
    const char* steps;
  };
  const std::vector<Case> cases = {
      {"Ctrl-click at column 16, row 5", "\x1b[M", Text(U"00%x"), "PPL"},
      {"Ctrl-click whose bytes look like numbers", "\x1b[M", Text(U"0;5x"), "PPL"},
      {"an SGR report", "\x1b[<", Text(U"16;16;5Mx"), "PPPPPPPL"},
      {"an SGR report cut short", "\x1b[<", Text(U"16;\r"), "PPPA"},
      {"no mouse key: the first byte decides", nullptr, Text(U"0;5Mx"), "PPPL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Steps(c.following, MouseReport(MouseFormOf(c.kmous))), c.steps);
  }
}

TEST(EscapeDelayMilliseconds, TakesEscdelayUpToTenSecondsElseTheDefault) {
  EXPECT_EQ(EscapeDelayMilliseconds(nullptr), 25);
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
    SCOPED_TRACE(std::string("ESCDELAY=\"") + c.escdelay + "\"");
    EXPECT_EQ(EscapeDelayMilliseconds(c.escdelay), c.milliseconds);
  }
}

}  // namespace
}  // namespace platform
