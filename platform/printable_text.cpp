/*
 * Turns text into one printable line: NextUtf8 reads a character, and its value decides whether
 * its bytes are copied or escaped.
 */
#include "platform/printable_text.h"

#include <cstddef>
#include <optional>

#include "platform/cp437.h"

namespace platform {
namespace {

void AppendEscapedByte(std::string& out, unsigned char byte) {
  constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  // High half first: 0x1b gives "1", then "b".
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0x0F];
}

}  // namespace

std::string PrintableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    // Keeps the character's first byte, because NextUtf8 moves at past what it reads.
    const std::size_t start = at;
    const std::optional<char32_t> character = NextUtf8(text, at);
    if (!character) {
      // A stray byte: escaped on its own, the text read on from the next one.
      AppendEscapedByte(out, static_cast<unsigned char>(text[at++]));
    } else if (*character == '\\') {
      // Doubled, so that a backslash in the text cannot pass for the start of an escape.
      out += "\\\\";
    } else if (*character == '\t') {
      out += "\\t";
    } else if (*character == '\n') {
      out += "\\n";
    } else if (*character == '\r') {
      out += "\\r";
    } else if (*character < 0x20 || (*character >= 0x7F && *character <= 0x9F)) {
      for (std::size_t i = start; i < at; ++i) {
        AppendEscapedByte(out, static_cast<unsigned char>(text[i]));
      }
    } else {
      out.append(text, start, at - start);
    }
  }
  return out;
}

}  // namespace platform
