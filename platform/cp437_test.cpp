#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Cp437Test, KnowsTheGlyphsOfTheScreenAndOfNames) {
  const std::pair<std::uint8_t, char32_t> glyphs[] = {
      {0x00, 0x0000}, {0x41, U'A'},   {0x7e, U'~'},   {0x80, 0x00C7}, {0x84, 0x00E4},
      {0x8e, 0x00C4}, {0xb3, 0x2502}, {0xc4, 0x2500}, {0xda, 0x250C}, {0xbf, 0x2510},
      {0xc0, 0x2514}, {0xd9, 0x2518}, {0xdb, 0x2588}, {0xe1, 0x00DF}, {0xff, 0x00A0},
  };
  for (auto [byte, character] : glyphs) {
    SCOPED_TRACE(static_cast<int>(byte));
    EXPECT_EQ(Cp437ToUnicode(byte), character);
    EXPECT_EQ(UnicodeToCp437(character), byte);
  }
}

TEST(Cp437Test, EveryByteMakesTheRoundTrip) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) {
    all += static_cast<char>(byte);
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(byte))), byte);
  }
  EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(all)), all);
}

TEST(Cp437Test, RefusesWhatHasNoByteAndMalformedUtf8) {
  EXPECT_EQ(UnicodeToCp437(0x20AC), std::nullopt);  // the euro sign
  EXPECT_EQ(UnicodeToCp437(0x03BC), std::nullopt);  // Greek mu: CP437 has the micro sign
  EXPECT_EQ(Utf8ToCp437("\xc3\x84.TXT"), "\x8e.TXT");
  EXPECT_EQ(Utf8ToCp437(""), "");
  for (const char* bad : {"\xc3", "\xc0\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\x80", "a\xff",
                          "\xe2\x82\xac"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Utf8ToCp437(bad), std::nullopt);
  }
}

}  // namespace
}  // namespace platform
