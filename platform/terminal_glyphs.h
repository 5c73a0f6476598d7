// The character a text-screen cell shows.
#pragma once

#include <cstdint>

namespace platform {

// The Unicode character that shows a CP437 byte as video memory does: the control bytes
// 01h-1Fh and 7Fh are the PC's glyphs (smileys, arrows, the house), 00h is a blank, and every
// other byte is its CP437 character.
char32_t GlyphOf(std::uint8_t byte);

}  // namespace platform
