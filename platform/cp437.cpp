/*
 * Converts between CP437 bytes, Unicode characters and UTF-8. A byte finds its character by
 * indexing the table, and a character finds its byte by binary search in a sorted copy of it. The
 * string conversions chain these with the UTF-8 reader and writer, one character at a time, and
 * Utf8ToCp437 gives up at the first character that fails.
 */
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/cp437_table.h"

namespace platform {

namespace {

// (character, byte) pairs sorted by character, for the way back; made by the compiler.
constexpr std::array<std::pair<char32_t, std::uint8_t>, 256> kBytes = [] {
  std::array<std::pair<char32_t, std::uint8_t>, 256> bytes{};
  for (int byte = 0; byte < 256; ++byte) {
    bytes[byte] = {cp437_table::kUnicode[byte], static_cast<std::uint8_t>(byte)};
  }
  // The binary search in UnicodeToCp437 relies on this order.
  std::sort(bytes.begin(), bytes.end());
  return bytes;
}();

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::optional<char32_t> NextUtf8(std::string_view text, std::size_t& at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  int length;
  char32_t c;
  // The smallest value that needs this length; anything below it is an overlong form.
  char32_t smallest;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, c = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, c = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, c = lead & 0x07, smallest = 0x10000;
  } else {
    return std::nullopt;
  }
  // Checked before the continuation bytes are read, so that a sequence cut off at the end never
  // reads past text.
  if (text.size() - at < static_cast<std::size_t>(length)) return std::nullopt;
  for (int i = 1; i < length; ++i) {
    unsigned char next = byte(at + i);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 << 6 | 0x29, which is
    // 0xE9.
    c = c << 6 | (next & 0x3F);
  }
  if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  at += length;
  return c;
}

char32_t Cp437ToUnicode(std::uint8_t byte) { return cp437_table::kUnicode[byte]; }

std::optional<std::uint8_t> UnicodeToCp437(char32_t character) {
  // Byte 0 makes this the lowest pair the character could have, so the search lands on its first
  // entry, or on a greater character if it has none.
  auto found = std::lower_bound(kBytes.begin(), kBytes.end(),
                                std::pair<char32_t, std::uint8_t>{character, 0});
  if (found == kBytes.end() || found->first != character) return std::nullopt;
  return found->second;
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char byte : bytes) AppendUtf8(out, Cp437ToUnicode(static_cast<std::uint8_t>(byte)));
  return out;
}

std::optional<std::string> Utf8ToCp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  // NextUtf8 moves at forward on success, and a failure returns, so the loop always ends.
  for (std::size_t at = 0; at < utf8.size();) {
    std::optional<char32_t> character = NextUtf8(utf8, at);
    if (!character) return std::nullopt;
    std::optional<std::uint8_t> byte = UnicodeToCp437(*character);
    if (!byte) return std::nullopt;
    out += static_cast<char>(*byte);
  }
  return out;
}

}  // namespace platform
