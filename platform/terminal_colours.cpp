/*
 * Splits a PC attribute byte into foreground, background and blink, then maps them to what the
 * chosen depth can show, with AnsiColour renumbering the colours.
 */
#include "platform/terminal_colours.h"

namespace platform {

int AnsiColour(int pcColour) {
  // PC colours count blue-green-red from bit 0, ANSI colours red-green-blue: swap bits 0 and 2.
  return (pcColour & 0b1010) | ((pcColour & 1) << 2) | ((pcColour >> 2) & 1);
}

TerminalLook LookOf(std::uint8_t attribute, ColourDepth depth) {
  const int foreground = attribute & 0x0F;
  // The mask keeps the blink bit out of the colour: CEh shifts to 0Ch and leaves 4.
  const int background = (attribute >> 4) & 0x07;
  TerminalLook look;
  look.blink = (attribute & 0x80) != 0;
  switch (depth) {
    case ColourDepth::kMonochrome:
      look.bold = (foreground & 8) != 0;
      look.reverse = background != 0;
      break;
    case ColourDepth::kEight:
      // The bright bit goes into bold instead, so 0Eh gives 6, ANSI 3, plus bold.
      look.foreground = AnsiColour(foreground & 7);
      look.background = AnsiColour(background);
      look.bold = (foreground & 8) != 0;
      break;
    case ColourDepth::kSixteen:
      look.foreground = AnsiColour(foreground);
      look.background = AnsiColour(background);
      break;
  }
  return look;
}

}  // namespace platform
