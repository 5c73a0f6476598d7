#include "platform/terminal_glyphs.h"

#include <array>

#include "platform/cp437.h"

namespace platform {
namespace {

// The code page maps the bytes below 20h and 7Fh to control characters, which a terminal would
// act on or show as ^X; the screen shows them as these glyphs.
constexpr std::array<char32_t, 32> kControlGlyphs = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};

}  // namespace

char32_t GlyphOf(std::uint8_t byte) {
  if (byte < kControlGlyphs.size()) return kControlGlyphs[byte];
  if (byte == 0x7F) return U'\u2302';
  return Cp437ToUnicode(byte);
}

}  // namespace platform
