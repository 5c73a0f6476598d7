#include "platform/terminal/terminal_colours_posix.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace platform {
namespace {

constexpr std::array<int, 16> kVgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// In ANSI order, as xterm shows them unless told otherwise.
constexpr std::array<int, 16> kXtermPalette = {
    0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
    0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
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

// sRGB channel values as linear light.
const std::array<double, 256>& LinearChannels() {
  static const std::array<double, 256> linear = [] {
    std::array<double, 256> values{};
    for (int level = 0; level < 256; ++level) {
      const double c = level / 255.0;
      values[level] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    return values;
  }();
  return linear;
}

double Luminance(int rgb) {
  const std::array<double, 256>& linear = LinearChannels();
  return 0.2126 * linear[Red(rgb)] + 0.7152 * linear[Green(rgb)] + 0.0722 * linear[Blue(rgb)];
}

struct Lab {
  double lightness, a, b;
};

// CIELAB under the sRGB white point (D65).
Lab LabOf(int rgb) {
  const std::array<double, 256>& linear = LinearChannels();
  const double r = linear[Red(rgb)], g = linear[Green(rgb)], b = linear[Blue(rgb)];
  const auto f = [](double t) {
    constexpr double kEdge = 216.0 / 24389.0;
    return t > kEdge ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
  };
  const double x = f((0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047);
  const double y = f(0.2126 * r + 0.7152 * g + 0.0722 * b);
  const double z = f((0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883);
  return {116.0 * y - 16.0, 500.0 * (x - y), 200.0 * (y - z)};
}

double SquaredLabDistance(const Lab& p, const Lab& q) {
  const double l = p.lightness - q.lightness, a = p.a - q.a, b = p.b - q.b;
  return l * l + a * a + b * b;
}

double Ratio(double luminance, double otherLuminance) {
  return (std::max(luminance, otherLuminance) + 0.05) /
         (std::min(luminance, otherLuminance) + 0.05);
}

// A choice as the search needs it, worked out once per set of choices.
struct MeasuredInk {
  double luminance, otherLuminance;
  Lab lab;
};

MeasuredInk Measured(const InkChoice& choice) {
  return {Luminance(choice.rgb), Luminance(choice.otherRgb), LabOf(choice.rgb)};
}

// A background as the search needs it: its luminance and the inks' luminances that stand out
// from it, those up to dark and those from light on.
struct Background {
  double luminance, dark, light;
};

Background Measured(double luminance) {
  // (lighter + 0.05) / (darker + 0.05) >= kLeastContrast, solved for each side.
  return {luminance, (luminance + 0.05) / kLeastContrast - 0.05,
          kLeastContrast * (luminance + 0.05) - 0.05};
}

bool Readable(const MeasuredInk& ink, std::span<const Background> backgrounds) {
  for (const Background& background : backgrounds) {
    for (double luminance : {ink.luminance, ink.otherLuminance}) {
      if (luminance > background.dark && luminance < background.light) return false;
    }
  }
  return true;
}

// The lowest contrast an ink's forms have against the backgrounds.
double WorstContrast(const MeasuredInk& ink, std::span<const Background> backgrounds) {
  double worst = 21.0;
  for (const Background& background : backgrounds) {
    worst = std::min({worst, Ratio(ink.luminance, background.luminance),
                      Ratio(ink.otherLuminance, background.luminance)});
  }
  return worst;
}

std::size_t Nearest(const Lab& wanted, std::span<const MeasuredInk> inks,
                    std::span<const Background> backgrounds) {
  std::size_t nearest = inks.size();
  double nearestDistance = 0.0;
  for (std::size_t i = 0; i < inks.size(); ++i) {
    if (!Readable(inks[i], backgrounds)) continue;
    const double distance = SquaredLabDistance(wanted, inks[i].lab);
    if (nearest == inks.size() || distance < nearestDistance) {
      nearest = i;
      nearestDistance = distance;
    }
  }
  if (nearest < inks.size()) return nearest;
  std::size_t clearest = 0;
  for (std::size_t i = 1; i < inks.size(); ++i) {
    if (WorstContrast(inks[i], backgrounds) > WorstContrast(inks[clearest], backgrounds)) {
      clearest = i;
    }
  }
  return clearest;
}

// What text can be drawn in at a colour depth: the number sent with its boldness, and how it
// shows.
struct Ink {
  int colour;
  bool bold;
};
struct InkSet {
  std::vector<Ink> inks;
  std::vector<MeasuredInk> measured;
  void Add(Ink ink, InkChoice choice) {
    inks.push_back(ink);
    measured.push_back(Measured(choice));
  }
};

// Eight colours: the PC's 16 as base colours, bright as bold, which brightens on some terminals
// and not on others.
InkSet EightColourInks() {
  InkSet set;
  for (int pc = 0; pc < 16; ++pc) {
    const int ansi = AnsiColour(pc);
    set.Add({ansi & 7, pc >= 8}, {kXtermPalette[ansi], kXtermPalette[ansi & 7]});
  }
  return set;
}

InkSet SixteenColourInks() {
  InkSet set;
  for (int ansi = 0; ansi < 16; ++ansi) {
    set.Add({ansi, false}, {kXtermPalette[ansi], kXtermPalette[ansi]});
  }
  return set;
}

// Entries 0-15 are left out: they are the colours the user may have set.
InkSet PaletteInks() {
  InkSet set;
  for (int entry = 16; entry < 256; ++entry) {
    set.Add({entry, false}, {PaletteColour(entry), PaletteColour(entry)});
  }
  return set;
}

InkSet VgaInks() {
  InkSet set;
  for (int rgb : kVgaPalette) set.Add({rgb, false}, {rgb, rgb});
  return set;
}

InkSet InksOf(ColourDepth depth) {
  switch (depth) {
    case ColourDepth::kMonochrome:
      return {};
    case ColourDepth::kEight:
      return EightColourInks();
    case ColourDepth::kSixteen:
      return SixteenColourInks();
    case ColourDepth::kIndexed256:
      return PaletteInks();
    case ColourDepth::kDirect:
    case ColourDepth::kTrueColour:
      return VgaInks();
  }
  return {};
}

// The index in InksOf(depth) of a PC colour's own ink.
std::size_t OwnInk(int pcColour, ColourDepth depth) {
  switch (depth) {
    case ColourDepth::kSixteen:
      return static_cast<std::size_t>(AnsiColour(pcColour));
    case ColourDepth::kIndexed256:
      return static_cast<std::size_t>(kVga256[pcColour] - 16);
    default:
      return static_cast<std::size_t>(pcColour);
  }
}

// The number a depth sends for a PC colour 0-15 as a background.
int BackgroundColour(int pcColour, ColourDepth depth) {
  switch (depth) {
    case ColourDepth::kEight:
    case ColourDepth::kSixteen:
      return AnsiColour(pcColour);
    case ColourDepth::kIndexed256:
      return kVga256[pcColour];
    default:
      return kVgaPalette[pcColour];
  }
}

// Terminals that show blink as a brighter background do so for the eight ANSI backgrounds,
// which the 256 palette's entries and 24-bit values are not.
bool BlinkBrightens(ColourDepth depth) {
  return depth == ColourDepth::kEight || depth == ColourDepth::kSixteen;
}

TerminalLook ComputeLook(int attribute, ColourDepth depth, const InkSet& set) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  TerminalLook look;
  look.blink = (attribute & 0x80) != 0;
  if (depth == ColourDepth::kMonochrome) {
    look.bold = (foreground & 8) != 0;
    look.reverse = background != 0;
    return look;
  }
  look.background = BackgroundColour(background, depth);
  std::array<Background, 2> shownBackgrounds = {
      Measured(Luminance(ShownColour(look.background, depth)))};
  std::size_t backgroundCount = 1;
  if (look.blink && BlinkBrightens(depth)) {
    shownBackgrounds[backgroundCount++] =
        Measured(Luminance(ShownColour(BackgroundColour(background | 8, depth), depth)));
  }
  const std::span<const Background> backgrounds(shownBackgrounds.data(), backgroundCount);
  std::size_t ink = OwnInk(foreground, depth);
  if (!Readable(set.measured[ink], backgrounds)) {
    ink = Nearest(set.measured[ink].lab, set.measured, backgrounds);
  }
  look.foreground = set.inks[ink].colour;
  look.bold = set.inks[ink].bold;
  return look;
}

// A depth's inks, measured on first use: a screen shows a handful of attributes, so each look is
// worked out when it is asked for, not all 256 before the first screen.
template <ColourDepth depth>
const InkSet& Inks() {
  static const InkSet inks = InksOf(depth);
  return inks;
}

}  // namespace

int AnsiColour(int pcColour) {
  // PC colours count blue-green-red from bit 0, ANSI colours red-green-blue: swap bits 0 and 2.
  return (pcColour & 0b1010) | ((pcColour & 1) << 2) | ((pcColour >> 2) & 1);
}

int VgaColour(int pcColour) { return kVgaPalette[pcColour & 0x0F]; }

int XtermColour(int ansiColour) { return kXtermPalette[ansiColour & 0x0F]; }

int Nearest256(int rgb) { return NearestEntry(rgb); }

int ShownColour(int colour, ColourDepth depth) {
  if (colour < 0) return -1;
  switch (depth) {
    case ColourDepth::kMonochrome:
      return -1;
    case ColourDepth::kEight:
    case ColourDepth::kSixteen:
      return XtermColour(colour);
    case ColourDepth::kIndexed256:
      return colour < 16 ? XtermColour(colour) : PaletteColour(colour & 0xFF);
    case ColourDepth::kDirect:
    case ColourDepth::kTrueColour:
      return colour;
  }
  return -1;
}

double Contrast(int rgb, int otherRgb) { return Ratio(Luminance(rgb), Luminance(otherRgb)); }

std::size_t NearestReadable(int wanted, std::span<const InkChoice> choices,
                            std::span<const int> backgrounds) {
  std::vector<MeasuredInk> inks;
  for (const InkChoice& choice : choices) inks.push_back(Measured(choice));
  std::vector<Background> measured;
  for (int background : backgrounds) measured.push_back(Measured(Luminance(background)));
  return Nearest(LabOf(wanted), inks, measured);
}

TerminalLook LookOf(std::uint8_t attribute, ColourDepth depth) {
  switch (depth) {
    case ColourDepth::kMonochrome:
      return ComputeLook(attribute, depth, Inks<ColourDepth::kMonochrome>());
    case ColourDepth::kEight:
      return ComputeLook(attribute, depth, Inks<ColourDepth::kEight>());
    case ColourDepth::kSixteen:
      return ComputeLook(attribute, depth, Inks<ColourDepth::kSixteen>());
    case ColourDepth::kIndexed256:
      return ComputeLook(attribute, depth, Inks<ColourDepth::kIndexed256>());
    case ColourDepth::kDirect:
      return ComputeLook(attribute, depth, Inks<ColourDepth::kDirect>());
    case ColourDepth::kTrueColour:
      return ComputeLook(attribute, depth, Inks<ColourDepth::kTrueColour>());
  }
  return {};
}

}  // namespace platform
