/*
 * Checks GlyphOf in two passes: exact characters for chosen bytes, then a property that must hold
 * for all 256.
 */
#include "platform/terminal_glyphs.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

TEST(GlyphOf, EveryByteShowsOnePrintableCharacter) {
  struct Case {
    // Held as an int so that the trace prints a number, not a character.
    int byte;
    char32_t expected;
  };
  const std::vector<Case> cases = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x0D, U'\u266A'}, {0x1B, U'\u2190'},
      {0x1F, U'\u25BC'}, {0x20, U' '},      {0x41, U'A'},      {0x7E, U'~'},
      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0xB3, U'\u2502'}, {0xC4, U'\u2500'},
      {0xDA, U'\u250C'}, {0xD9, U'\u2518'}, {0xE1, U'\u00DF'}, {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "byte " << std::hex << c.byte);
    EXPECT_EQ(GlyphOf(static_cast<std::uint8_t>(c.byte)), c.expected);
  }
  // No byte may reach the terminal as a control character.
  for (int byte = 0; byte < 256; ++byte) {
    char32_t glyph = GlyphOf(static_cast<std::uint8_t>(byte));
    // Rules out 00h-1Fh and 7Fh-9Fh as results; U+00A0, expected for FFh, lies just past the
    // second range.
    EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) << "byte " << byte;
  }
}

}  // namespace
}  // namespace platform
