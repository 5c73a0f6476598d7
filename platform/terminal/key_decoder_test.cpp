#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>
#include <term.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/terminal/terminal_keys.h"

namespace platform {
namespace {

constexpr KeyCode kNone = kUnmappedKey;

// The keys of bytes that have all arrived, then the Escape delay passed: decoded as they come,
// and once the decoder waits for more, with nothing more to come.
std::vector<KeyCode> Keys(const KeyDecoder& decoder, std::string_view bytes) {
  std::vector<KeyCode> keys;
  while (!bytes.empty()) {
    KeyDecoder::Decoded decoded = decoder.Decode(bytes, false);
    if (decoded.length == 0) decoded = decoder.Decode(bytes, true);
    EXPECT_GT(decoded.length, 0u);
    if (decoded.length == 0) break;
    keys.push_back(decoded.key);
    bytes.remove_prefix(decoded.length);
  }
  return keys;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<KeyCode> keys;
};

void ExpectKeys(const KeyDecoder& decoder, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Keys(decoder, c.bytes), c.keys);
  }
}

// Whatever TERM says: the sequences of xterm, rxvt-unicode, the Linux console, screen and tmux.
TEST(KeyDecoder, TheBuiltInSequencesGiveThePcKeys) {
  const KeyDecoder decoder({});
  ExpectKeys(
      decoder,
      {
          {"Up, Down, Right, Left (normal mode)", "\x1b[A\x1b[B\x1b[C\x1b[D", {-72, -80, -77, -75}},
          {"the arrows in application mode", "\x1bOA\x1bOB\x1bOC\x1bOD", {-72, -80, -77, -75}},
          {"xterm's shifted arrows", "\x1b[1;2A\x1b[1;2D", {-72, -75}},
          {"rxvt's shifted arrows", "\x1b[a\x1b[b\x1b[c\x1b[d", {-72, -80, -77, -75}},
          {"xterm's Home and End", "\x1b[H\x1b[F\x1bOH\x1bOF", {-71, -79, -71, -79}},
          {"Home and End of the Linux console, screen and tmux", "\x1b[1~\x1b[4~", {-71, -79}},
          {"rxvt's Home and End", "\x1b[7~\x1b[8~", {-71, -79}},
          {"rxvt's shifted Home and End", "\x1b[7$\x1b[8$", {-71, -79}},
          {"Insert, Delete, PgUp, PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {-82, -83, -73, -81}},
          {"shifted Insert and Delete", "\x1b[2;2~\x1b[3$", {-82, -83}},
          {"the keypad centre", "\x1b[E\x1bOE\x1b[G", {-76, -76, -76}},
          {"xterm's F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {-59, -60, -61, -62}},
          {"rxvt's F1-F4", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {-59, -60, -61, -62}},
          {"the Linux console's F1-F5",
           "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
           {-59, -60, -61, -62, -63}},
          {"F5-F8", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~", {-63, -64, -65, -66}},
          {"F9-F12", "\x1b[20~\x1b[21~\x1b[23~\x1b[24~", {-67, -68, -133, -134}},
          {"Shift-Tab", "\x1b[Z", {-15}},
          {"keypad Enter", "\x1bOM", {13}},
          // Other modifiers are keys the PC has no code for.
          {"Ctrl-Left, Alt-Up, Ctrl-Delete", "\x1b[1;5D\x1b[1;3A\x1b[3;5~", {kNone, kNone, kNone}},
          {"shifted F1 and PgUp", "\x1b[1;2P\x1b[5;2~", {kNone, kNone}},
      });
}

// The description's strings join the table; where they have the same bytes as a built-in
// sequence, theirs is the key.
TEST(KeyDecoder, TheDescriptionsStringsJoinAndWin) {
  const KeyDecoder decoder({
      {"\x1b[M", -59},   // cons25's F1, which elsewhere starts a mouse report
      {"\x1b[L", -82},   // cons25's Insert
      {"\x1bOw", -71},   // a keypad Home in application mode
      {"\x1b[1~", -83},  // a type whose Find key is Delete here
      {"\x08", 8},       // kbs as Ctrl-H
      {"h", -72},        // not starting with a control byte: left out
  });
  ExpectKeys(decoder, {
                          {"F1 of cons25", "\x1b[Mx", {-59, 'x'}},
                          {"Insert of cons25", "\x1b[L", {-82}},
                          {"keypad Home", "\x1bOw", {-71}},
                          {"the description's over the built-in", "\x1b[1~", {-83}},
                          {"Backspace", "\x08\x7f", {8, 8}},
                          {"a typed letter stays one", "h", {'h'}},
                          {"the built-ins still there", "\x1b[A\x1b[8~", {-72, -79}},
                      });
}

// Each real description's own key strings give the keys they name, the built-in sequences
// of other terminals notwithstanding.
TEST(KeyDecoder, EachDescriptionsKeyStringsGiveTheirKeys) {
  for (const char* term :
       {"xterm", "xterm-256color", "tmux-256color", "screen", "linux", "ansi", "rxvt-unicode"}) {
    SCOPED_TRACE(term);
    int error = 0;
    ASSERT_EQ(setupterm(term, STDOUT_FILENO, &error), 0);
    std::vector<KeyString> described;
    std::vector<std::string> names;
    for (const KeyCapability& key : DescribedKeys()) {
      const char* bytes = tigetstr(key.name);
      if (bytes == nullptr || bytes == reinterpret_cast<char*>(-1)) continue;
      described.push_back({bytes, key.key});
      names.emplace_back(key.name);
    }
    del_curterm(cur_term);
    EXPECT_GE(described.size(), 8u);  // the arrows, Home, Insert, Backspace and more in each
    const KeyDecoder decoder(described);
    for (std::size_t at = 0; at < described.size(); ++at) {
      SCOPED_TRACE(names[at]);
      EXPECT_EQ(Keys(decoder, described[at].bytes), std::vector<KeyCode>{described[at].key});
    }
  }
}

TEST(KeyDecoder, CharactersEscapeAltKeysAndSequencesItDoesNotKnow) {
  const KeyDecoder decoder({});
  ExpectKeys(decoder,
             {
                 {"ASCII, Enter and Tab", "a~\r\n\t", {'a', '~', 13, 13, 9}},
                 {"UTF-8 in CP437", "\xc3\xa9\xe2\x94\x8c", {0x82, 0xDA}},
                 {"UTF-8 outside CP437", "\xe2\x82\xac", {kNone}},
                 {"stray bytes, one key each", "\xff\x80x", {kNone, kNone, 'x'}},
                 {"a lone Escape", "\x1b", {27}},
                 // An Escape followed at once by more is one key outside the PC's
                 // codes: the line editor does not end on an Alt key.
                 {"Alt+letter", "\x1bxy", {kNone, 'y'}},
                 {"Alt+Backspace, Alt+Enter", "\x1b\x7f\x1b\r", {kNone, kNone}},
                 {"Alt+e acute", "\x1b\xc3\xa9x", {kNone, 'x'}},
                 {"Alt+Up", "\x1b\x1b[Ax", {kNone, 'x'}},
                 {"Alt+Escape", "\x1b\x1b", {kNone}},
                 {"Alt+[", "\x1b[", {kNone}},
                 {"unknown CSI key", "\x1b[99~x", {kNone, 'x'}},
                 {"CSI with an intermediate byte", "\x1b[2 qx", {kNone, 'x'}},
                 {"SS3 with a parameter", "\x1bO2Sx", {kNone, 'x'}},
                 {"Alt with an unknown CSI key", "\x1b\x1b[99~x", {kNone, 'x'}},
                 {"a control character cuts a sequence short", "\x1b[1\r", {kNone, 13}},
                 {"an Escape cuts a sequence short", "\x1b[1\x1b[A", {kNone, -72}},
                 {"a byte past ASCII cuts a sequence short", "\x1b[\xc3\xa9", {kNone, 0x82}},
                 {"a sequence cut off by the delay", "\x1b[1;", {kNone}},
             });
}

// Mouse reports from a terminal left in mouse mode are swallowed whole: one key the editor
// ignores, no stray characters.
TEST(KeyDecoder, MouseReportsAreOneKeyEach) {
  const KeyDecoder decoder({});
  ExpectKeys(decoder,
             {
                 {"SGR press", "\x1b[<0;10;5Mx", {kNone, 'x'}},
                 {"SGR release", "\x1b[<35;1;25mx", {kNone, 'x'}},
                 {"SGR cut short by a control character", "\x1b[<0;1\r", {kNone, 13}},
                 {"X10 report", "\x1b[M !!x", {kNone, 'x'}},
                 {"X10 report whose bytes look like keys", "\x1b[M\x1b[Ax", {kNone, 'x'}},
                 {"X10 report at column 95", "\x1b[M \x7f!x", {kNone, 'x'}},
                 {"X10 Ctrl-click whose bytes look like numbers", "\x1b[M0;5x", {kNone, 'x'}},
                 {"urxvt's decimal report", "\x1b[32;10;5Mx", {kNone, 'x'}},
                 {"CSI M with a parameter is a key of its own", "\x1b[2Mx", {kNone, 'x'}},
             });
}

// A read may end anywhere in a key: every start of one waits for the rest (until the delay
// says nothing more comes), and the whole gives the key once.
TEST(KeyDecoder, AKeySplitAcrossReadsWaitsForItsRest) {
  const KeyDecoder decoder({{"\x1b[[Z", -71}});
  const std::vector<Case> cases = {
      {"Up", "\x1b[A", {-72}},
      {"F5", "\x1b[15~", {-63}},
      {"the Linux console's F1", "\x1b[[A", {-59}},
      {"a description's key", "\x1b[[Z", {-71}},
      {"Alt+Delete", "\x1b\x1b[3~", {kNone}},
      {"SGR mouse", "\x1b[<0;10;5M", {kNone}},
      {"X10 mouse", "\x1b[M !!", {kNone}},
      {"e acute", "\xc3\xa9", {0x82}},
      {"a box corner", "\xe2\x94\x8c", {0xDA}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
      SCOPED_TRACE("first " + std::to_string(cut) + " bytes");
      EXPECT_EQ(decoder.Decode(std::string_view(c.bytes).substr(0, cut), false).length, 0u);
    }
    const KeyDecoder::Decoded whole = decoder.Decode(c.bytes + "x", false);
    EXPECT_EQ(whole.length, c.bytes.size());
    EXPECT_EQ(whole.key, c.keys[0]);
  }
  // With nothing more to come, an Escape and what followed it is Alt+it; a cut-off character
  // is a stray byte.
  EXPECT_EQ(decoder.Decode("\x1b", true).key, 27);
  EXPECT_EQ(decoder.Decode("\x1bO", true).key, kNone);
  EXPECT_EQ(decoder.Decode("\xc3", true).length, 1u);
}

TEST(KeyDecoder, AnotherCharacterSetReadsBytesPastAsciiThroughItsTable) {
  const KeyDecoder decoder({}, [](unsigned char byte) -> std::optional<char32_t> {
    if (byte == 0xE9) return U'\u00E9';  // ISO 8859-1's e acute
    return std::nullopt;
  });
  EXPECT_EQ(Keys(decoder, "\xe9\xa4z"), (std::vector<KeyCode>{0x82, kNone, 'z'}));
}

}  // namespace
}  // namespace platform
