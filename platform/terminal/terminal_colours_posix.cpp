#include "platform/terminal/terminal_colours_posix.h"

#include <array>
#include <cstdlib>

namespace platform {
namespace {

constexpr std::array<int, 16> kVgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

constexpr int Red(int rgb) { return (rgb >> 16) & 0xFF; }
constexpr int Green(int rgb) { return (rgb >> 8) & 0xFF; }
constexpr int Blue(int rgb) { return rgb & 0xFF; }

// The 0xRRGGBB value of a palette entry 16-255.
constexpr int PaletteColour(int entry) {
  if (entry >= 232) {
    const int grey = 8 + 10 * (entry - 232);
    return grey << 16 | grey << 8 | grey;
  }
  const int cube = entry - 16;
  return kCubeLevels[cube / 36] << 16 | kCubeLevels[cube / 6 % 6] << 8 | kCubeLevels[cube % 6];
}

constexpr int SquaredDistance(int a, int b) {
  const int red = Red(a) - Red(b), green = Green(a) - Green(b), blue = Blue(a) - Blue(b);
  return red * red + green * green + blue * blue;
}

// ANSI black for the light base colours (green, yellow, cyan, light grey), light grey for the
// dark ones.
constexpr int NearestEntry(int rgb) {
  int best = 16;
  for (int entry = 17; entry < 256; ++entry) {
    if (SquaredDistance(PaletteColour(entry), rgb) < SquaredDistance(PaletteColour(best), rgb)) {
      best = entry;
    }
  }
  return best;
}

// Worked out by the compiler: a screen's worth of cells must not search the palette.
constexpr std::array<int, 16> kVga256 = [] {
  std::array<int, 16> entries{};
  for (int pc = 0; pc < 16; ++pc) entries[pc] = NearestEntry(kVgaPalette[pc]);
  return entries;
}();

int ContrastingAnsi(int ansiBackground) {
  constexpr int kLight = 1 << 2 | 1 << 3 | 1 << 6 | 1 << 7;
  return (kLight >> ansiBackground & 1) != 0 ? 0 : 7;
}

}  // namespace

int AnsiColour(int pcColour) {
  // PC colours count blue-green-red from bit 0, ANSI colours red-green-blue: swap bits 0 and 2.
  return (pcColour & 0b1010) | ((pcColour & 1) << 2) | ((pcColour >> 2) & 1);
}

int VgaColour(int pcColour) { return kVgaPalette[pcColour & 0x0F]; }

int Nearest256(int rgb) { return NearestEntry(rgb); }

TerminalLook LookOf(std::uint8_t attribute, ColourDepth depth) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  TerminalLook look;
  look.blink = (attribute & 0x80) != 0;
  switch (depth) {
    case ColourDepth::kMonochrome:
      look.bold = (foreground & 8) != 0;
      look.reverse = background != 0;
      break;
    case ColourDepth::kEight:
      look.foreground = AnsiColour(foreground & 7);
      look.background = AnsiColour(background);
      look.bold = (foreground & 8) != 0;
      if (look.foreground == look.background) {
        look.foreground = ContrastingAnsi(look.background);
        look.bold = false;
      }
      break;
    case ColourDepth::kSixteen:
      look.foreground = AnsiColour(foreground);
      look.background = AnsiColour(background);
      break;
    case ColourDepth::kIndexed256:
      look.foreground = kVga256[foreground];
      look.background = kVga256[background];
      break;
    case ColourDepth::kDirect:
    case ColourDepth::kTrueColour:
      look.foreground = VgaColour(foreground);
      look.background = VgaColour(background);
      break;
  }
  return look;
}

}  // namespace platform
