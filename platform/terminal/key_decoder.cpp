#include "platform/terminal/key_decoder.h"

#include <utility>

#include "platform/cp437.h"
#include "platform/terminal/terminal_keys.h"

namespace platform {
namespace {

constexpr char kEscape = '\x1b';

// Several terminal keys share one PC key: the shifted arrows and the keypad's Home, End and page
// keys give the same codes as the grey keys do under the BIOS.
// clang-format off
constexpr KeyCapability kDescribedKeys[] = {
    {"kcub1", -75}, {"kLFT", -75},
    {"kcuf1", -77}, {"kRIT", -77},
    {"kcuu1", -72}, {"kri", -72},
    {"kcud1", -80}, {"kind", -80},
    {"khome", -71}, {"kHOM", -71}, {"ka1", -71}, {"kfnd", -71},
    {"kend", -79}, {"kEND", -79}, {"kc1", -79}, {"kslt", -79}, {"kll", -79},
    {"kpp", -73}, {"ka3", -73},
    {"knp", -81}, {"kc3", -81},
    {"kb2", -76}, {"kbeg", -76},
    {"kich1", -82}, {"kIC", -82},
    {"kdch1", -83}, {"kDC", -83},
    {"kcbt", -15},
    {"kbs", 8},
    {"kent", 13},
    {"kf1", -59}, {"kf2", -60}, {"kf3", -61}, {"kf4", -62}, {"kf5", -63},
    {"kf6", -64}, {"kf7", -65}, {"kf8", -66}, {"kf9", -67}, {"kf10", -68},
    {"kf11", -133}, {"kf12", -134},
};
// clang-format on

std::vector<KeyString> MakeBuiltInKeys() {
  std::vector<KeyString> keys;
  auto add = [&keys](std::string bytes, KeyCode key) { keys.push_back({std::move(bytes), key}); };
  const std::string csi = "\x1b[", ss3 = "\x1bO";
  // Arrows, Home, End and the keypad centre in both cursor-key modes, and with Shift
  // (";2"), which the PC does not tell apart.
  for (auto [final, key] : {std::pair{'A', -72},
                            {'B', -80},
                            {'C', -77},
                            {'D', -75},
                            {'H', -71},
                            {'F', -79},
                            {'E', -76}}) {
    add(csi + final, key);
    add(ss3 + final, key);
    add(csi + "1;2" + final, key);
  }
  add(csi + "G", -76);  // the keypad centre on the Linux console and FreeBSD's
  // rxvt's shifted arrows.
  for (auto [final, key] : {std::pair{'a', -72}, {'b', -80}, {'c', -77}, {'d', -75}}) {
    add(csi + final, key);
  }
  // The VT220 editing keys: Home and End as the Linux console, screen and tmux (1, 4) and
  // rxvt (7, 8) send them; "$" is rxvt's Shift, ";2" xterm's.
  for (auto [number, key] : {std::pair{"1", -71},
                             {"2", -82},
                             {"3", -83},
                             {"4", -79},
                             {"5", -73},
                             {"6", -81},
                             {"7", -71},
                             {"8", -79}}) {
    add(csi + number + "~", key);
  }
  for (auto [number, key] : {std::pair{"2", -82}, {"3", -83}, {"7", -71}, {"8", -79}}) {
    add(csi + number + "$", key);
    add(csi + number + ";2~", key);
  }
  // F1-F4 as xterm and tmux (SS3) and rxvt (11-14) send them, F1-F5 as the Linux console does.
  const char* const firstFour[] = {"P", "Q", "R", "S"};
  for (int n = 0; n < 4; ++n) {
    add(ss3 + firstFour[n], -59 - n);
    add(csi + std::to_string(11 + n) + "~", -59 - n);
  }
  for (int n = 0; n < 5; ++n) add(csi + "[" + static_cast<char>('A' + n), -59 - n);
  for (auto [number, key] : {std::pair{15, -63},
                             {17, -64},
                             {18, -65},
                             {19, -66},
                             {20, -67},
                             {21, -68},
                             {23, -133},
                             {24, -134}}) {
    add(csi + std::to_string(number) + "~", key);
  }
  add(csi + "Z", -15);  // Shift-Tab
  add(ss3 + "M", 13);   // keypad Enter
  return keys;
}

bool Continuation(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }

}  // namespace

std::span<const KeyCapability> DescribedKeys() { return kDescribedKeys; }

std::span<const KeyString> BuiltInKeys() {
  static const std::vector<KeyString> keys = MakeBuiltInKeys();
  return keys;
}

KeyDecoder::KeyDecoder(std::vector<KeyString> described, SingleByte singleByte)
    : singleByte_(std::move(singleByte)) {
  for (KeyString& key : described) {
    if (key.bytes.empty()) continue;
    const auto first = static_cast<unsigned char>(key.bytes[0]);
    if (first < 0x20 || first == 0x7F) table_.push_back(std::move(key));
  }
  for (const KeyString& key : BuiltInKeys()) table_.push_back(key);
}

const KeyString* KeyDecoder::Match(std::string_view pending, bool& mayGoOn) const {
  const KeyString* longest = nullptr;
  for (const KeyString& entry : table_) {
    const std::string_view bytes = entry.bytes;
    if (pending.starts_with(bytes)) {
      // The first of equal strings wins: the description's.
      if (longest == nullptr || bytes.size() > longest->bytes.size()) longest = &entry;
    } else if (bytes.size() > pending.size() && bytes.starts_with(pending)) {
      mayGoOn = true;
    }
  }
  return longest;
}

std::size_t KeyDecoder::CharacterLength(std::string_view pending, bool complete,
                                        KeyCode& key) const {
  const auto lead = static_cast<unsigned char>(pending[0]);
  if (lead < 0x80) {
    key = DecodeCharacter(lead);
    return 1;
  }
  if (singleByte_) {
    const std::optional<char32_t> character = singleByte_(lead);
    key = character ? DecodeCharacter(*character) : kUnmappedKey;
    return 1;
  }
  const std::size_t need = lead >= 0xC2 && lead <= 0xDF   ? 2
                           : lead >= 0xE0 && lead <= 0xEF ? 3
                           : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                          : 1;
  if (!complete && pending.size() < need) {
    bool cutOff = true;
    for (std::size_t at = 1; at < pending.size(); ++at) {
      cutOff = cutOff && Continuation(static_cast<unsigned char>(pending[at]));
    }
    if (cutOff) return 0;
  }
  std::size_t at = 0;
  const std::optional<char32_t> character = NextUtf8(pending, at);
  if (!character) {
    key = kUnmappedKey;  // one stray byte at a time
    return 1;
  }
  key = DecodeCharacter(*character);
  return at;
}

std::size_t KeyDecoder::EscapeLength(std::string_view pending, bool complete) const {
  const std::size_t size = pending.size();
  std::size_t at = 1;
  while (at < size && pending[at] == kEscape) ++at;
  if (at == size) return complete ? size : 0;
  if (at > 1) {
    // Alt with a key that itself begins with Escape (Alt+Up, Alt+Escape): one key.
    const Decoded inner = Decode(pending.substr(at - 1), complete);
    return inner.length == 0 ? 0 : at - 1 + inner.length;
  }
  const char next = pending[1];
  if (next == '[' || next == 'O') {
    if (next == '[' && size > 2 && pending[2] == 'M') {
      // An X10 mouse report: three bytes of any value follow.
      if (size >= 6) return 6;
      return complete ? size : 0;
    }
    std::size_t end = 2;
    if (next == '[' && size > 2 && pending[2] == '<') {
      // An SGR mouse report: numbers and ";" up to "M" or "m".
      for (end = 3; end < size; ++end) {
        const char c = pending[end];
        if (c == 'M' || c == 'm') return end + 1;
        if (!(c >= '0' && c <= '9') && c != ';') return end;
      }
      return complete ? size : 0;
    }
    // Parameter and intermediate bytes, then a final byte. Anything else (a control
    // character, an Escape, a byte past ASCII) cuts it short and is a key of its own.
    for (; end < size; ++end) {
      const auto c = static_cast<unsigned char>(pending[end]);
      if (c >= 0x40 && c <= 0x7E) return end + 1;
      if (c < 0x20 || c > 0x3F) return end;
    }
    return complete ? size : 0;
  }
  // Alt and a character.
  KeyCode ignored = 0;
  const std::size_t length = CharacterLength(pending.substr(1), complete, ignored);
  return length == 0 ? 0 : 1 + length;
}

KeyDecoder::Decoded KeyDecoder::Decode(std::string_view pending, bool complete) const {
  if (pending.empty()) return {};
  bool mayGoOn = false;
  const KeyString* match = Match(pending, mayGoOn);
  if (mayGoOn && !complete) return {};
  if (match != nullptr) return {match->bytes.size(), match->key};
  if (pending[0] == kEscape) {
    const std::size_t length = EscapeLength(pending, complete);
    // On the PC an Alt key is an extended key, not an Escape: the line editor must not end on
    // one, nor on a sequence it does not know.
    return {length, length == 1 ? 27 : kUnmappedKey};
  }
  Decoded decoded;
  decoded.length = CharacterLength(pending, complete, decoded.key);
  return decoded;
}

}  // namespace platform
