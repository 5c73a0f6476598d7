// Code page 437, the character set of the text screen and of DOS names, and Unicode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The Unicode character that a CP437 byte shows (0x00-0x1F as their CP437 glyphs are not needed:
// those bytes map as iconv maps them).
char32_t Cp437ToUnicode(std::uint8_t byte);
// The CP437 byte of a Unicode character, or nothing when CP437 has none.
std::optional<std::uint8_t> UnicodeToCp437(char32_t character);
// A CP437 byte string as UTF-8.
std::string Cp437ToUtf8(std::string_view bytes);
// A UTF-8 string as CP437 bytes, or nothing when a character has no CP437 byte (or the UTF-8
// is malformed).
std::optional<std::string> Utf8ToCp437(std::string_view utf8);
// Appends a character as UTF-8 (any value below 0x200000, surrogates included, as its bytes).
void AppendUtf8(std::string& out, char32_t character);
// The character of well-formed UTF-8 that starts at text[at] (at < text.size()), moving at past
// it; nothing, at unmoved, for a byte sequence that is not (overlong forms, surrogates and
// values past U+10FFFF included).
std::optional<char32_t> NextUtf8(std::string_view text, std::size_t& at);

}  // namespace platform
