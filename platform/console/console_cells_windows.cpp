#include "platform/console/console_cells_windows.h"

#include "platform/cp437.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal_glyphs.h"

namespace platform {
namespace {

constexpr DWORD kBlockCursorPercent = 100;
constexpr DWORD kUnderlineCursorPercent = 25;

// The character of a key that has one on the PC, for a console that reports it without
// (Wine gives Esc as character 0): 0 for the others.
wchar_t ControlCharacterOf(WORD virtualKey) {
  switch (virtualKey) {
    case VK_ESCAPE:
      return 0x1B;
    case VK_RETURN:
      return L'\r';
    case VK_BACK:
      return L'\b';
    case VK_TAB:
      return L'\t';
    default:
      return 0;
  }
}

}  // namespace

WORD ConsoleAttribute(std::uint8_t attribute) { return attribute & 0x7F; }

CHAR_INFO ConsoleCell(const Cell& cell, bool hidden) {
  // A blank rather than the text in its background colour: Wine draws light grey text on a
  // coloured background without the background.
  const bool blank = hidden && (cell.attribute & 0x80) != 0;
  CHAR_INFO out{};
  out.Char.UnicodeChar = blank ? L' ' : static_cast<WCHAR>(GlyphOf(cell.character));
  out.Attributes = ConsoleAttribute(cell.attribute);
  return out;
}

DWORD CursorSizePercent(const CursorShape& shape, int baseLine) {
  const int height = shape.scanStop - shape.scanStart + 1;
  return 2 * height >= baseLine + 1 ? kBlockCursorPercent : kUnderlineCursorPercent;
}

std::optional<KeyCode> KeyOfConsoleEvent(const KEY_EVENT_RECORD& event) {
  if (!event.bKeyDown) return std::nullopt;
  switch (event.wVirtualKeyCode) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
      return std::nullopt;
    default:
      break;
  }
  const DWORD state = event.dwControlKeyState;
  const bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  const bool ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  wchar_t character = event.uChar.UnicodeChar;
  if (character == 0) character = ControlCharacterOf(event.wVirtualKeyCode);
  // Alt with Ctrl is AltGr on many layouts: its character is an ordinary one.
  if (character == 0 || (alt && !ctrl)) {
    if (event.wVirtualScanCode == 0) return std::nullopt;  // a composed character's dead key
    return -static_cast<KeyCode>(event.wVirtualScanCode);
  }
  if (const auto byte = UnicodeToCp437(static_cast<char32_t>(character))) return *byte;
  return kUnmappedKey;
}

}  // namespace platform
