#include "platform/printable_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

TEST(PrintableTextTest, EscapesWhatATerminalActsOnAndKeepsOtherUtf8) {
  struct Case {
    std::string text;
    std::string printable;
  };
  const std::vector<Case> cases = {
      {"xterm-256color", "xterm-256color"},
      {"", ""},
      // C0 controls, DEL and the backslash that starts every escape
      {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
      {"\x1b]0;owned\x07\x1b[2J", "\\x1b]0;owned\\x07\\x1b[2J"},
      {std::string("\0\x01\x1f\x7f", 4), "\\x00\\x01\\x1f\\x7f"},
      {"C:\\x1b", "C:\\\\x1b"},
      // C1 controls as UTF-8 (CSI U+009B) and the characters beside them kept
      {"\xc2\x80|\xc2\x9b"
       "2J|\xc2\x9f",
       "\\xc2\\x80|\\xc2\\x9b2J|\\xc2\\x9f"},
      {"\xc2\xa0\xc3\xa9\xe2\x94\x80\xf0\x9f\x98\x80",
       "\xc2\xa0\xc3\xa9\xe2\x94\x80\xf0\x9f\x98\x80"},
      // Bytes outside well-formed UTF-8: a raw C1 byte, a stray continuation, a lead byte cut
      // short, an overlong Escape, a surrogate, past U+10FFFF
      {"\x9b"
       "2J",
       "\\x9b2J"},
      {"a\x80z", "a\\x80z"},
      {"\xe2\x94z", "\\xe2\\x94z"},
      {"\xc0\x9b", "\\xc0\\x9b"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"folder\xff", "folder\\xff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("expected " + c.printable);
    EXPECT_EQ(PrintableText(c.text), c.printable);
  }
}

}  // namespace
}  // namespace platform
