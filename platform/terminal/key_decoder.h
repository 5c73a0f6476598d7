// The bytes a terminal sends for key presses, turned into the PC's key codes: one table built
// from the terminal's description and the sequences common terminals send whatever TERM says.
// Pure: the bytes are read elsewhere, so the decoding is tested as tables.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace platform {

// A key string and the PC key it stands for.
struct KeyString {
  std::string bytes;
  KeyCode key;
};

// A terminfo key capability and the PC key it stands for.
struct KeyCapability {
  const char* name;
  KeyCode key;
};

// The key capabilities of a description that the PC has keys for: the arrows, Home, End, the
// page keys, the keypad centre, Insert, Delete, Backspace, Shift-Tab, keypad Enter and F1-F12,
// with their shifted and keypad forms giving the plain key's code, as the BIOS does.
std::span<const KeyCapability> DescribedKeys();

// The sequences xterm, rxvt-unicode, the Linux console, GNU screen and tmux send for the PC's
// keys, whichever TERM they run under.
std::span<const KeyString> BuiltInKeys();

class KeyDecoder {
 public:
  // Reads a byte past 0x7F outside UTF-8 (a terminal in another character set): its character,
  // or nothing when it is none.
  using SingleByte = std::function<std::optional<char32_t>(unsigned char)>;

  // described: the description's key strings (those not starting with a control byte are left
  // out, so that no typed character turns into a key); they win over the built-in sequences
  // where both have the same bytes. Characters are UTF-8 unless singleByte is given.
  explicit KeyDecoder(std::vector<KeyString> described, SingleByte singleByte = nullptr);

  struct Decoded {
    std::size_t length = 0;  // bytes taken from the front; 0: the start of a longer key
    KeyCode key = 0;         // when length > 0
  };

  // The first key of pending (not empty). A key string of the table gives its key; any other
  // Escape sequence (a control sequence, an SS3 key, a mouse report, an Alt key: Escape before
  // a character or a key) is one kUnmappedKey; a character gives its PC code (DecodeCharacter).
  // While pending may be the start of a longer key, length is 0 unless complete says nothing
  // more is coming (the Escape delay has passed): then a lone Escape is 27 and a cut-off
  // sequence one kUnmappedKey.
  Decoded Decode(std::string_view pending, bool complete) const;

 private:
  // The length of the Escape sequence at the front of pending (pending[0] is Escape), 0 while
  // it may go on.
  std::size_t EscapeLength(std::string_view pending, bool complete) const;
  // The length of the character at the front, 0 while it may go on; its code in key.
  std::size_t CharacterLength(std::string_view pending, bool complete, KeyCode& key) const;
  // The longest table entry that pending starts with, or nullptr; waits (sets mayGoOn) when
  // pending is itself the start of a longer one.
  const KeyString* Match(std::string_view pending, bool& mayGoOn) const;

  std::vector<KeyString> table_;
  SingleByte singleByte_;
};

}  // namespace platform
