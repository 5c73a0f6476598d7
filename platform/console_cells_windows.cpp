/*
 * Turns text-screen cells and cursor shapes into the console's structures and console key events
 * into key codes. Nothing is kept between calls, so each result depends on the arguments alone.
 * Characters go out through GlyphOf and come back through UnicodeToCp437.
 */
#include "platform/console_cells_windows.h"

#include "platform/cp437.h"
#include "platform/terminal_glyphs.h"
#include "platform/terminal_keys.h"

namespace platform {
namespace {

constexpr DWORD kBlockCursorPercent = 100;
constexpr DWORD kUnderlineCursorPercent = 25;

}  // namespace

WORD ConsoleAttribute(std::uint8_t attribute, bool hidden) {
  const bool blinks = (attribute & 0x80) != 0;
  const WORD background = attribute & 0x70;
  // Hidden text takes its background's colour: 0xFF has background 0x70, so the foreground becomes
  // 7 and the result 0x77.
  const WORD foreground = blinks && hidden ? background >> 4 : attribute & 0x0F;
  return static_cast<WORD>(background | foreground);
}

CHAR_INFO ConsoleCell(const Cell& cell, bool hidden) {
  CHAR_INFO out{};
  out.Char.UnicodeChar = static_cast<WCHAR>(GlyphOf(cell.character));
  out.Attributes = ConsoleAttribute(cell.attribute, hidden);
  return out;
}

DWORD CursorSizePercent(const CursorShape& shape, int baseLine) {
  const int height = shape.scanStop - shape.scanStart + 1;
  return 2 * height >= baseLine + 1 ? kBlockCursorPercent : kUnderlineCursorPercent;
}

std::optional<KeyCode> KeyOfConsoleEvent(const KEY_EVENT_RECORD& event) {
  if (!event.bKeyDown) return std::nullopt;
  // Dropped before the scan code is looked at: Shift alone has scan code 42 and no character, and
  // would otherwise come out as the key -42.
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
  const wchar_t character = event.uChar.UnicodeChar;
  // Alt with Ctrl is AltGr on many layouts: its character is an ordinary one.
  if (character == 0 || (alt && !ctrl)) {
    if (event.wVirtualScanCode == 0) return std::nullopt;  // a composed character's dead key
    return -static_cast<KeyCode>(event.wVirtualScanCode);
  }
  if (const auto byte = UnicodeToCp437(static_cast<char32_t>(character))) return *byte;
  return kUnmappedKey;
}

}  // namespace platform
