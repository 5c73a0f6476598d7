/*
 * Checks the built-in CP437 table and the conversions built on it against the C library's iconv.
 * One test asks iconv for all 256 characters, compares them with the compiled table, then renders
 * them as header source and compares that with the header on disk. The others check the conversion
 * functions by known glyphs, round trips and input that must be refused.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/cp437_table.h"

namespace platform {
namespace {

// What the C library's converter makes of each byte.
std::array<char32_t, 256> AskIconv() {
  std::array<char32_t, 256> unicode{};
  // The byte order is named because plain UTF-32 may start with a byte order mark, which would
  // fill the four bytes of out.
  iconv_t converter = iconv_open("UTF-32LE", "CP437");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "the C library has no CP437 converter";
    return unicode;
  }
  for (int byte = 0; byte < 256; ++byte) {
    char in = static_cast<char>(byte);
    unsigned char out[4] = {};
    char* inPointer = &in;
    char* outPointer = reinterpret_cast<char*>(out);
    // iconv advances both pointers and lowers both counts, so all four are set afresh for each
    // byte.
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    EXPECT_NE(iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft), std::size_t(-1))
        << "byte " << byte;
    // Puts the little-endian bytes together: 0x80 comes out as C7 00 00 00, which gives 0x00C7.
    unicode[byte] = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
  }
  iconv_close(converter);
  return unicode;
}

// The text of cp437_table.h for a table.
std::string TableSource(const std::array<char32_t, 256>& unicode) {
  std::ostringstream out;
  out << "// Code page 437 as the C library's converter (iconv) has it, for a start that asks it\n"
         "// nothing. Written by cp437_test.cpp, which compares it with iconv on every run and,\n"
         "// when they differ, leaves the fresh text as cp437_table.h.new in its working folder.\n"
         "#pragma once\n"
         "\n"
         "#include <array>\n"
         "\n"
         "namespace platform::cp437_table {\n"
         "\n"
         "// The Unicode character of each byte, eight to a line.\n"
         "// clang-format off\n"
         "inline constexpr std::array<char32_t, 256> kUnicode = {\n";
  for (int byte = 0; byte < 256; ++byte) {
    char entry[16];
    std::snprintf(entry, sizeof entry, "0x%04X,", static_cast<unsigned>(unicode[byte]));
    // Byte 0 opens a line with the indent and byte 7 ends it, so 256 entries make 32 lines.
    out << (byte % 8 == 0 ? "    " : " ") << entry << (byte % 8 == 7 ? "\n" : "");
  }
  out << "};\n"
         "// clang-format on\n"
         "\n"
         "}  // namespace platform::cp437_table\n";
  return out.str();
}

TEST(Cp437Test, TheBuiltInTableIsWhatIconvSays) {
  const std::array<char32_t, 256> fromIconv = AskIconv();
  // EXPECT rather than ASSERT: after a mismatch the test must go on to write the fresh header.
  EXPECT_EQ(cp437_table::kUnicode, fromIconv);
  const std::filesystem::path source =
      std::filesystem::path(__FILE__).parent_path() / "cp437_table.h";
  std::ifstream file(source);
  // A header that cannot be opened reads as empty text, so it too ends in the failure below.
  const std::string checkedIn{std::istreambuf_iterator<char>(file), {}};
  const std::string fresh = TableSource(fromIconv);
  if (checkedIn != fresh) {
    std::ofstream("cp437_table.h.new") << fresh;
    ADD_FAILURE() << source << " is not what iconv gives now: see cp437_table.h.new";
  }
}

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
    // Appended byte by byte, since byte 0 is part of the text and must not end it.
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
  // In order: a cut-off sequence, an overlong zero, a surrogate (U+D800), a value past U+10FFFF, a
  // stray continuation byte, an impossible byte after a good one, and the well-formed euro sign,
  // which has no byte.
  for (const char* bad :
       {"\xc3", "\xc0\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\x80", "a\xff", "\xe2\x82\xac"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Utf8ToCp437(bad), std::nullopt);
  }
}

}  // namespace
}  // namespace platform
