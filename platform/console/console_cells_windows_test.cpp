/*
 * Checks the Windows console translations against tables of expected values: key events to key
 * codes, attribute bytes and cells to what the console gets, and cursor shapes to sizes. The
 * functions under test take plain structures, so the events are built by hand and no console has
 * to be open. Each table row runs under a trace that names it, and a failing row does not stop the
 * rows after it.
 */
#include "platform/console/console_cells_windows.h"

#include <gtest/gtest.h>

#include "platform/terminal/terminal_keys.h"

namespace platform {
namespace {

// Builds a key press from nothing but its arguments: the event starts zeroed, and a state of 0
// means no shift, Alt or Ctrl held. A character of 0 stands for a key that types none.
KEY_EVENT_RECORD KeyDown(WORD virtualKey, WORD scanCode, wchar_t character, DWORD state = 0) {
  KEY_EVENT_RECORD event{};
  event.bKeyDown = TRUE;
  event.wRepeatCount = 1;
  event.wVirtualKeyCode = virtualKey;
  event.wVirtualScanCode = scanCode;
  event.uChar.UnicodeChar = character;
  event.dwControlKeyState = state;
  return event;
}

TEST(ConsoleKeysTest, KeysArriveAsThePcKeyboardGivesThem) {
  struct Case {
    const char* name;
    KEY_EVENT_RECORD event;
    std::optional<KeyCode> key;
  };
  // Keys without a character expect minus their scan code, so Left with scan code 75 gives -75.
  // Alt-X carries the character x and still expects -45, while Alt together with Ctrl expects the
  // character itself.
  const Case cases[] = {
      {"Left", KeyDown(VK_LEFT, 75, 0, ENHANCED_KEY), -75},
      {"Right", KeyDown(VK_RIGHT, 77, 0, ENHANCED_KEY), -77},
      {"Home", KeyDown(VK_HOME, 71, 0, ENHANCED_KEY), -71},
      {"End", KeyDown(VK_END, 79, 0, ENHANCED_KEY), -79},
      {"Ins", KeyDown(VK_INSERT, 82, 0, ENHANCED_KEY), -82},
      {"Del", KeyDown(VK_DELETE, 83, 0, ENHANCED_KEY), -83},
      {"keypad Left, Num Lock off", KeyDown(VK_LEFT, 75, 0), -75},
      {"F1", KeyDown(VK_F1, 59, 0), -59},
      {"Enter", KeyDown(VK_RETURN, 28, L'\r'), 13},
      {"Esc", KeyDown(VK_ESCAPE, 1, 0x1B), 27},
      {"Esc as Wine gives it, without its character", KeyDown(VK_ESCAPE, 1, 0), 27},
      {"Backspace", KeyDown(VK_BACK, 14, L'\b'), 8},
      {"Tab", KeyDown(VK_TAB, 15, L'\t'), 9},
      {"a letter", KeyDown('A', 30, L'a'), 'a'},
      {"a shifted letter", KeyDown('A', 30, L'A', SHIFT_PRESSED), 'A'},
      {"a backslash", KeyDown(VK_OEM_5, 43, L'\\'), '\\'},
      {"a CP437 letter", KeyDown(0, 0, L'\u00E9'), 0x82},
      {"a character CP437 lacks", KeyDown(0, 0, L'\u20AC'), kUnmappedKey},
      {"Alt-X", KeyDown('X', 45, L'x', LEFT_ALT_PRESSED), -45},
      {"AltGr's @ is a character", KeyDown('Q', 16, L'@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED),
       '@'},
      {"Shift alone", KeyDown(VK_SHIFT, 42, 0, SHIFT_PRESSED), std::nullopt},
      {"Ctrl alone", KeyDown(VK_CONTROL, 29, 0, LEFT_CTRL_PRESSED), std::nullopt},
      {"a dead key's empty half", KeyDown(0, 0, 0), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing the optionals whole keeps kUnmappedKey, a key that was pressed but has no byte,
    // apart from nullopt, no key at all.
    EXPECT_EQ(KeyOfConsoleEvent(c.event), c.key);
  }
  // The same event as the letter row except for bKeyDown, so only the release can account for the
  // empty result.
  KEY_EVENT_RECORD release = KeyDown('A', 30, L'a');
  release.bKeyDown = FALSE;
  EXPECT_EQ(KeyOfConsoleEvent(release), std::nullopt);
}

TEST(ConsoleCellsTest, AttributesAreTheConsolesOwnAndBlinkingTextHidesAsBlanks) {
  // The last two pairs have bit 7 set and expect it gone: 0x8E becomes 0x0E, with the other seven
  // bits unchanged.
  const std::pair<std::uint8_t, WORD> attributes[] = {
      {0x78, 0x78}, {0x1F, 0x1F}, {0x4F, 0x4F}, {0x07, 0x07}, {0xFF, 0x7F}, {0x8E, 0x0E},
  };
  for (const auto& [attribute, console] : attributes) {
    // Widened to int because a std::uint8_t would be printed as a character.
    SCOPED_TRACE(int{attribute});
    EXPECT_EQ(ConsoleAttribute(attribute), console);
  }
  struct Case {
    Cell cell;
    bool hidden;
    wchar_t character;
    WORD attribute;
  };
  const Case cases[] = {
      {{'A', 0x1F}, false, L'A', 0x1F},
      {{'A', 0x1F}, true, L'A', 0x1F},  // no blink: never hidden
      {{'P', 0xFF}, false, L'P', 0x7F},
      {{'P', 0xFF}, true, L' ', 0x7F},
      {{0x01, 0x07}, false, L'\u263A', 0x07},  // the control bytes as the PC's symbols
      {{0x00, 0x07}, false, L' ', 0x07},
      {{0xC4, 0x07}, false, L'\u2500', 0x07},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.cell.character} << (c.hidden ? " hidden" : ""));
    const CHAR_INFO cell = ConsoleCell(c.cell, c.hidden);
    EXPECT_EQ(cell.Char.UnicodeChar, c.character);
    EXPECT_EQ(cell.Attributes, c.attribute);
  }
}

TEST(ConsoleCellsTest, CursorShapesAreBlockOrUnderline) {
  EXPECT_EQ(CursorSizePercent({6, 7}, 7), 25u);     // colour underline
  EXPECT_EQ(CursorSizePercent({0, 7}, 7), 100u);    // colour block, the insert cursor
  EXPECT_EQ(CursorSizePercent({4, 7}, 7), 100u);    // half the cell
  EXPECT_EQ(CursorSizePercent({11, 12}, 12), 25u);  // monochrome underline
  EXPECT_EQ(CursorSizePercent({0, 12}, 12), 100u);
}

}  // namespace
}  // namespace platform
