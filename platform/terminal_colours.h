// How a PC text attribute looks on a terminal of a given colour depth.
#pragma once

#include <cstdint>

namespace platform {

enum class ColourDepth {
  kMonochrome,  // no colours: attributes only
  kEight,       // eight colours: the bright foregrounds become bold base colours
  kSixteen,     // sixteen colours or more: the bright foregrounds are colours 8-15
};

// The terminal's rendering of one attribute. Colours are ANSI numbers (curses' COLOR_*, 8-15 the
// bright ones); -1 where the depth shows no colour.
struct TerminalLook {
  int foreground = -1;
  int background = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool operator==(const TerminalLook&) const = default;
};

// The ANSI number of a PC colour 0-15 (PC blue 1 is ANSI 4, PC red 4 is ANSI 1, ...).
int AnsiColour(int pcColour);

// Bits 0-3 foreground, 4-6 background, 7 blink. Without colours, a non-black background is
// reverse video and a bright foreground bold, so 07h is normal, 0Fh bold and 70h reverse.
TerminalLook LookOf(std::uint8_t attribute, ColourDepth depth);

}  // namespace platform
