// How a PC text attribute looks on a terminal of a given colour depth.
#pragma once

#include <cstdint>

namespace platform {

enum class ColourDepth {
  kMonochrome,  // no colours: attributes only
  kEight,       // eight colours: the bright foregrounds become bold base colours
  kSixteen,     // sixteen colours: the bright foregrounds are colours 8-15
  kIndexed256,  // the 256-colour palette: the PC's colours as their nearest entries
  kDirect,      // colour numbers are 0xRRGGBB values (a direct-colour terminal description)
  kTrueColour,  // 24-bit colour sequences, sent as 0xRRGGBB values although the description
                // counts fewer colours
};

// The terminal's rendering of one attribute. Colours are the numbers the depth sends: ANSI
// numbers 0-15 (curses' COLOR_*), 256-palette entries, or 0xRRGGBB values; -1 where the depth
// shows no colour.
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
// The VGA palette's 0xRRGGBB value of a PC colour 0-15.
int VgaColour(int pcColour);
// The entry 16-255 of the 256-colour palette (its 6x6x6 cube and grey ramp) nearest to an
// 0xRRGGBB value.
int Nearest256(int rgb);

// Bits 0-3 foreground, 4-6 background, 7 blink. Without colours, a non-black background is
// reverse video and a bright foreground bold, so 07h is normal, 0Fh bold and 70h reverse. With
// eight colours, a foreground whose base colour is the background's (white on light grey) is
// drawn black or light grey instead, whichever stands out, so that no text is invisible where
// bold does not brighten.
TerminalLook LookOf(std::uint8_t attribute, ColourDepth depth);

}  // namespace platform
