// How a PC text attribute looks on a terminal of a given colour depth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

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

// The contrast LookOf keeps between every text and its background.
inline constexpr double kLeastContrast = 3.0;

// The ANSI number of a PC colour 0-15 (PC blue 1 is ANSI 4, PC red 4 is ANSI 1, ...).
int AnsiColour(int pcColour);
// The VGA palette's 0xRRGGBB value of a PC colour 0-15.
int VgaColour(int pcColour);
// xterm's default 0xRRGGBB value of an ANSI colour 0-15: what 8- and 16-colour terminals most
// likely show.
int XtermColour(int ansiColour);
// The entry 16-255 of the 256-colour palette (its 6x6x6 cube and grey ramp) nearest to an
// 0xRRGGBB value.
int Nearest256(int rgb);
// The 0xRRGGBB value a colour number sent at the depth most likely shows: xterm's value of an
// ANSI number (entries 0-15 of the 256 palette too), the standard value of entries 16-255, the
// number itself on 24-bit depths; -1 on monochrome or for -1. A bold ANSI colour 0-7 on eight
// colours may show as its bright form (the number + 8) instead.
int ShownColour(int colour, ColourDepth depth);
// The WCAG 2 contrast ratio of two 0xRRGGBB colours (their relative luminances), 1 to 21.
double Contrast(int rgb, int otherRgb);

// A colour text can be drawn in, as 0xRRGGBB: the form nearness is measured by and the form the
// terminal may show instead (the same where there is no doubt).
struct InkChoice {
  int rgb;
  int otherRgb;
};
// The index of the choice perceptually nearest (CIELAB) to wanted whose both forms have
// kLeastContrast against every background; where none has, the one with the most contrast.
std::size_t NearestReadable(int wanted, std::span<const InkChoice> choices,
                            std::span<const int> backgrounds);

// Bits 0-3 foreground, 4-6 background, 7 blink. Without colours, a non-black background is
// reverse video and a bright foreground bold, so 07h is normal, 0Fh bold and 70h reverse. With
// colours the background is the PC's, and so is the foreground wherever its text has
// kLeastContrast against the background as ShownColour has it; elsewhere the foreground is
// NearestReadable in the depth's own colours (the 16 of the PC on 24-bit depths, entries 16-255
// of the 256 palette). On eight colours a bold foreground must read in both its forms. On eight
// and sixteen colours a blinking text must also read on the bright form of its background
// (background b as b + 8), which some terminals show for blink.
TerminalLook LookOf(std::uint8_t attribute, ColourDepth depth);

}  // namespace platform
