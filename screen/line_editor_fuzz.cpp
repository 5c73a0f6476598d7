// Fuzz target: what a terminal might send, through the key decoder, into one edit of a field
// anywhere on a fresh screen.
//
// Input: width (1-47), start column (2 up, the end at most 80), row, a flags byte (digits only,
// upper-casing, monochrome adapter, the LastKey preset, the cursor's visibility, idle polls per
// key), the text's length and bytes, then inputs, each a kind byte and its value: a key sequence
// of the built-in table, a few bytes of any value, an ASCII character, a notable Unicode
// character or any code, as UTF-8.
// Properties: the decoder gives a code the PC keyboard can give, and for a typed character the
// CP437 byte that shows it. The edit is compared with a plain model of the key rules, written
// here from the rules alone: whenever a key is awaited the field shows the model's buffer in
// FieldAttr and the cursor is shown on the model's edit position; the edit reads exactly the keys
// up to the first Enter or Esc (never past the script's final Enter), beeps once per refused
// character, and ends with the model's text, which fits the field without a trailing blank.
// Afterwards no cell outside the field has been touched, the cursor is hidden on the field's
// first cell, and its shape is the one the last Insert set (untouched without one).
// The same keys also go through the pure step directly, which never breaks the field's
// invariants: the buffer keeps the width, a step that goes on awaits the next key on a cell of
// the field, one that ends leaves the position at most one cell outside and the cursor on the
// field or just left of it, only the editing keys change the buffer, only Insert the mode, and
// only the digits filter refuses.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/text_screen.h"
#include "program/run_time_error.h"
#include "screen/colours.h"
#include "screen/edit_state.h"
#include "screen/line_editor.h"
#include "tests/support/fakes.h"
#include "tests/support/fuzz_input.h"

namespace screen {
namespace {

using platform::KeyCode;
// A cell that the editor never writes.
constexpr platform::Cell kMarker{'x', 0x5A};

// Characters with and without a CP437 byte, and the edges of the code space.
const char32_t kCharacters[] = {
    U'\0',     U'\b',     U'\t',     U'\n',     U'\r',     0x1B,      0x7F,
    0x80,      0xA0,      U'\u00e9', U'\u00ff', U'\u00c9', U'\u2302', U'\u263a',
    U'\u2591', U'\u25a0', U'\u03b1', U'\u20ac', 0xD800,    0xFFFD,    0x10FFFF,
};

std::string Utf8(char32_t c) {
  std::string out;
  platform::AppendUtf8(out, c);
  return out;
}

// One input as the terminal sends it: a key sequence of the table, a few bytes of any value, or
// one character.
struct TerminalInput {
  std::string bytes;
  std::optional<KeyCode> tableKey;    // for a key sequence
  std::optional<char32_t> character;  // for a character
};

TerminalInput NextInput(fuzzing::FuzzInput& input) {
  switch (input.Byte() % 8) {
    case 0:
    case 1: {
      const auto keys = platform::BuiltInKeys();
      const platform::KeyString& key = keys[input.Below(static_cast<unsigned>(keys.size()))];
      return {key.bytes, key.key, std::nullopt};
    }
    case 2:
      return {input.Bytes(1 + input.Below(6)), std::nullopt, std::nullopt};
    case 3:
    case 4:
    case 5: {
      const char32_t c = input.Byte() % 0x80;
      return {Utf8(c), std::nullopt, c};
    }
    case 6: {
      const char32_t c = kCharacters[input.Below(std::size(kCharacters))];
      if (c >= 0xD800 && c <= 0xDFFF) return {Utf8(c), std::nullopt, std::nullopt};
      return {Utf8(c), std::nullopt, c};
    }
    default: {
      const std::uint32_t high = input.Byte();
      const char32_t c = (high << 16 | input.Word()) % 0x110000;
      if (c >= 0xD800 && c <= 0xDFFF) return {Utf8(c), std::nullopt, std::nullopt};
      return {Utf8(c), std::nullopt, c};
    }
  }
}

bool PcKey(KeyCode key) {
  return key == platform::kUnmappedKey || (key >= -134 && key <= -15) || (key >= 1 && key <= 255);
}

// The decoder's keys for one input, all of it arrived and nothing more to come: a key
// sequence of the table is its key; a character is one key, Backspace, Enter, the unmapped code,
// or a CP437 byte other than 0 that shows as the character typed; any bytes give codes the PC
// keyboard can give.
std::vector<KeyCode> Decode(const TerminalInput& in) {
  static const platform::KeyDecoder decoder({});
  std::vector<KeyCode> keys;
  std::string_view bytes = in.bytes;
  while (!bytes.empty()) {
    const platform::KeyDecoder::Decoded decoded = decoder.Decode(bytes, true);
    FUZZ_CHECK(decoded.length > 0 && decoded.length <= bytes.size(),
               "bytes " << fuzzing::Printable(in.bytes) << " gave a length of " << decoded.length);
    FUZZ_CHECK(PcKey(decoded.key),
               "bytes " << fuzzing::Printable(in.bytes) << " gave " << decoded.key);
    keys.push_back(decoded.key);
    bytes.remove_prefix(decoded.length);
  }
  if (in.tableKey) {
    FUZZ_CHECK(keys == std::vector<KeyCode>{*in.tableKey},
               "the sequence " << fuzzing::Printable(in.bytes) << " gave other keys");
  }
  if (!in.character) return keys;
  const std::uint32_t c = *in.character;
  FUZZ_CHECK(keys.size() == 1, "character " << c << " gave " << keys.size() << " keys");
  const KeyCode key = keys[0];
  if (c == U'\b' || c == 0x7F) {
    FUZZ_CHECK(key == 8, "character " << c << " gave " << key);
  } else if (c == U'\n' || c == U'\r') {
    FUZZ_CHECK(key == 13, "character " << c << " gave " << key);
  } else if (c == 0) {
    FUZZ_CHECK(key == platform::kUnmappedKey, "NUL gave " << key);
  } else if (c < 0x80) {
    FUZZ_CHECK(key == static_cast<KeyCode>(c), "character " << c << " gave " << key);
  } else {
    FUZZ_CHECK(key == platform::kUnmappedKey ||
                   (key >= 1 && key <= 255 &&
                    platform::Cp437ToUnicode(static_cast<std::uint8_t>(key)) == c),
               "character " << c << " gave " << key);
  }
  return keys;
}

bool Typed(KeyCode key) { return key >= 32 && key <= 254; }
bool Numeric(KeyCode key) { return (key >= '0' && key <= '9') || key == '-' || key == '+'; }

// What the field shows while the editor waits for a key.
struct Awaited {
  std::string buffer;  // the field's width of characters
  int position;        // the edit position, 1 to width
};

// The edit as the key rules describe it, on a buffer and a position, without a screen.
struct ModelEdit {
  std::vector<Awaited> awaited;  // one for each key read, in order
  std::string text;
  std::size_t keysRead = 0;
  int beeps = 0;
  std::optional<bool> insertShape;  // the mode the last Insert key turned to, if any
  KeyCode lastKey = 0;
};

ModelEdit ModelEditField(std::string text, int width, bool numericOnly, bool upperCase,
                         KeyCode lastKey, const std::vector<KeyCode>& script) {
  ModelEdit model;
  int position = 1;  // the edit starts on the first cell
  do {
    bool insert = false;
    std::string buffer = text.substr(0, static_cast<std::size_t>(width));
    buffer.resize(static_cast<std::size_t>(width), ' ');
    position = position < 1 ? 1 : position > width ? width : position;
    bool pendingEnd = lastKey == kEnd;
    for (;;) {
      KeyCode key = kEnd;
      if (pendingEnd) {
        pendingEnd = false;
      } else {
        if (model.keysRead == script.size()) return model;  // the editor would read past Enter
        model.awaited.push_back({buffer, position});
        key = script[model.keysRead++];
        lastKey = key;
      }
      const auto cell = [&](int at) -> char& { return buffer[static_cast<std::size_t>(at - 1)]; };
      const auto removeAt = [&](int at) {
        buffer.erase(static_cast<std::size_t>(at - 1), 1);
        buffer.push_back(' ');
      };
      if (key == kBackspace) {
        --position;
        if (position >= 1) {
          if (insert) {
            removeAt(position);
          } else {
            cell(position) = ' ';
          }
        }
      } else if (Typed(key)) {
        if (numericOnly && !Numeric(key)) {
          ++model.beeps;
          break;
        }
        const char c = static_cast<char>(upperCase && key >= 'a' && key <= 'z' ? key - 32 : key);
        if (insert) {
          buffer.insert(static_cast<std::size_t>(position - 1), 1, c);
          buffer.pop_back();
        } else {
          cell(position) = c;
        }
        ++position;
      } else if (key == kLeft) {
        --position;
      } else if (key == kRight) {
        ++position;
      } else if (key == kHome) {
        position = 1;
      } else if (key == kEnd) {
        position = 1;
        for (int at = width; at >= 1; --at) {
          if (cell(at) != ' ') {
            position = at + 1 > width ? width : at + 1;
            break;
          }
        }
      } else if (key == kInsert) {
        insert = !insert;
        model.insertShape = insert;
      } else if (key == kDelete) {
        removeAt(position);
      } else {
        break;  // Enter, Esc, and every key outside the table
      }
      if (position < 1 || position > width) break;
    }
    const std::size_t last = buffer.find_last_not_of(' ');
    text = last == std::string::npos ? std::string() : buffer.substr(0, last + 1);
  } while (lastKey != kEnter && lastKey != kEsc);
  model.text = text;
  model.lastKey = lastKey;
  return model;
}

// Runs the script through StartStep and ApplyKey as the editor's steps would, up to the first
// Enter or Esc, and checks every state that a key gives.
void CheckSteps(const std::string& original, int width, const FieldRules& rules, KeyCode preset,
                const std::vector<KeyCode>& script, const std::string& where) {
  std::string text = original;
  int cell = 1;
  KeyCode key = preset;
  std::size_t next = 0;
  do {
    FieldState state = StartStep(text, width, cell);
    const int resume = cell < 1 ? 1 : cell > width ? width : cell;
    FUZZ_CHECK(static_cast<int>(state.buffer.size()) == width && state.position == resume &&
                   !state.insertMode && !state.modeShaped &&
                   state.cursor == (FieldCursor{resume, true}),
               where << ": a step begins at " << state.position << " for cell " << cell);
    bool keyPending = key == kEnd;
    for (;;) {
      if (!keyPending) {
        if (next == script.size()) return;  // the editor reads no key past the final Enter
        key = script[next++];
      }
      keyPending = false;
      const KeyStep step = ApplyKey(state, key, rules);
      const FieldState& after = step.state;
      const std::string at = where + ", key " + std::to_string(next) + " (" + std::to_string(key) +
                             ") at " + std::to_string(state.position);
      FUZZ_CHECK(static_cast<int>(after.buffer.size()) == width,
                 at << ": the buffer is " << after.buffer.size() << " long");
      if (step.goes == StepGoes::kOn) {
        FUZZ_CHECK(after.position >= 1 && after.position <= width &&
                       after.cursor == (FieldCursor{after.position, true}),
                   at << ": awaits the next key at " << after.position << ", cursor on "
                      << after.cursor.cell);
      } else {
        FUZZ_CHECK(after.position >= 0 && after.position <= width + 1 && after.cursor.cell >= 0 &&
                       after.cursor.cell <= width,
                   at << ": ends at " << after.position << ", cursor on " << after.cursor.cell);
      }
      const bool edits = key == kBackspace || key == kDelete || (key >= 32 && key <= 254);
      FUZZ_CHECK(edits || after.buffer == state.buffer, at << ": the buffer changed");
      FUZZ_CHECK(key == kInsert
                     ? after.insertMode != state.insertMode && after.modeShaped
                     : after.insertMode == state.insertMode && after.modeShaped == state.modeShaped,
                 at << ": the mode went from " << state.insertMode << " to " << after.insertMode);
      FUZZ_CHECK(step.goes != StepGoes::kEndsRefused ||
                     (rules.numericOnly && after == state && key >= 32 && key <= 254),
                 at << ": refused");
      state = after;
      if (step.goes != StepGoes::kOn) break;
    }
    text = FieldText(state);
    FUZZ_CHECK(
        text.size() <= static_cast<std::size_t>(width) && (text.empty() || text.back() != ' '),
        where << ": a step gave " << fuzzing::Printable(text));
    cell = state.cursor.cell;
  } while (key != kEnter && key != kEsc);
}

// Hands out the script and, each time the editor asks for a key, compares the field and the
// cursor with what the model showed when that key was awaited.
class CheckingKeyboard : public platform::Keyboard {
 public:
  CheckingKeyboard(std::vector<KeyCode> script, int idlePolls, const platform::TextScreen& screen,
                   int row, int fieldStart, const std::vector<Awaited>& awaited,
                   std::uint8_t fieldAttr, const std::string& where)
      : keys_(script, idlePolls),
        screen_(screen),
        row_(row),
        fieldStart_(fieldStart),
        awaited_(awaited),
        fieldAttr_(fieldAttr),
        where_(where) {}

  std::optional<KeyCode> PollKeyboard() override {
    FUZZ_CHECK(consumed < awaited_.size(), where_ << ": the editor asks for key " << consumed + 1
                                                  << ", the model stopped after "
                                                  << awaited_.size());
    const Awaited& want = awaited_[consumed];
    const platform::Cursor& cursor = screen_.cursor();
    const int column = fieldStart_ + want.position - 1;
    FUZZ_CHECK(cursor.visible && cursor.row == row_ && cursor.column == column,
               where_ << ": key " << consumed + 1 << " is awaited with the cursor "
                      << (cursor.visible ? "shown" : "hidden") << " at " << cursor.row << ","
                      << cursor.column << ", not shown at " << row_ << "," << column);
    std::string shown;
    for (std::size_t i = 0; i < want.buffer.size(); ++i) {
      const platform::Cell& cell = screen_.At(row_, fieldStart_ + static_cast<int>(i));
      shown += static_cast<char>(cell.character);
      FUZZ_CHECK(cell.attribute == fieldAttr_,
                 where_ << ": key " << consumed + 1 << " is awaited with the field's cell " << i + 1
                        << " in the attribute " << static_cast<int>(cell.attribute));
    }
    FUZZ_CHECK(shown == want.buffer,
               where_ << ": key " << consumed + 1 << " is awaited with the field showing "
                      << fuzzing::Printable(shown) << ", not " << fuzzing::Printable(want.buffer));
    std::optional<KeyCode> key = keys_.PollKeyboard();
    if (key) ++consumed;
    return key;
  }
  void AwaitKey() override { keys_.AwaitKey(); }

  std::size_t consumed = 0;

 private:
  testsupport::ScriptedKeyboard keys_;
  const platform::TextScreen& screen_;
  int row_;
  int fieldStart_;
  const std::vector<Awaited>& awaited_;
  std::uint8_t fieldAttr_;
  const std::string& where_;
};

}  // namespace
}  // namespace screen

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace screen;
  fuzzing::FuzzInput input(data, size);

  const int width = 1 + static_cast<int>(input.Below(47));
  const int fieldStart = 2 + static_cast<int>(input.Below(80 - width));
  const int fieldEnd = fieldStart + width - 1;
  const int row = 1 + static_cast<int>(input.Below(platform::kRows));
  const unsigned flags = input.Byte();
  const int numericOnly = flags & 1;
  const int upperCase = (flags >> 1) & 1;
  const bool monochrome = ((flags >> 2) & 1) != 0;
  const KeyCode preset = ((flags >> 3) & 3) == 0 ? kEnter : ((flags >> 3) & 3) == 1 ? 0 : kEnd;
  const bool visible = ((flags >> 5) & 1) != 0;
  const int idlePolls = static_cast<int>((flags >> 6) % 3);
  const std::string original = input.Bytes(input.Below(64));

  // The script: every input that is a key, then the Enter that must end the edit at the latest.
  std::vector<KeyCode> script;
  while (!input.Empty()) {
    for (KeyCode key : Decode(NextInput(input))) script.push_back(key);
  }
  script.push_back(kEnter);

  const ModelEdit model =
      ModelEditField(original, width, numericOnly != 0, upperCase != 0, preset, script);
  const std::string where = "field " + std::to_string(row) + "," + std::to_string(fieldStart) +
                            " width " + std::to_string(width) + ", flags " + std::to_string(flags) +
                            ", text " + fuzzing::Printable(original);
  FUZZ_CHECK(model.lastKey == kEnter || model.lastKey == kEsc,
             where << ": the model read past the final Enter");
  CheckSteps(original, width, {.numericOnly = numericOnly != 0, .upperCase = upperCase != 0},
             preset, script, where);

  platform::TextScreen screen;
  screen.Fill(kMarker);
  screen.cursor() = {row, fieldStart, visible, std::nullopt};
  const Colours colours = monochrome ? kMonochromeColours : kColourColours;
  const auto fieldAttr = static_cast<std::uint8_t>(colours.FieldAttr);
  CheckingKeyboard keyboard(script, idlePolls, screen, row, fieldStart, model.awaited, fieldAttr,
                            where);
  testsupport::RecordingDisplay display(monochrome);
  Ui ui{screen, keyboard, display, colours};
  ui.LastKey = preset;

  std::string text = original;
  try {
    EditField(ui, text, width, numericOnly, upperCase);
  } catch (const testsupport::KeyScriptExhausted&) {
    // The script ends with Enter, so running out means the edit went on after an Enter or Esc.
    FUZZ_CHECK(false, where << ": the edit asked for a key after the Enter or Esc that should "
                               "have ended it");
  } catch (const program::RunTimeError& error) {
    FUZZ_CHECK(false, where << ": the edit failed with " << error.ErrorNumber);
  } catch (const std::exception& error) {
    FUZZ_CHECK(false, where << ": the edit threw " << error.what());
  }

  FUZZ_CHECK(
      keyboard.consumed == model.awaited.size(),
      where << ": " << keyboard.consumed << " keys read, " << model.awaited.size() << " expected");
  FUZZ_CHECK(ui.LastKey == model.lastKey,
             where << ": LastKey " << ui.LastKey << ", not " << model.lastKey);
  FUZZ_CHECK(display.beeps == model.beeps,
             where << ": " << display.beeps << " beeps, " << model.beeps << " expected");
  FUZZ_CHECK(text == model.text, where << ": the edit gave " << fuzzing::Printable(text) << ", not "
                                       << fuzzing::Printable(model.text));
  FUZZ_CHECK(text.size() <= static_cast<std::size_t>(width) && (text.empty() || text.back() != ' '),
             where << ": the edit gave " << fuzzing::Printable(text));

  std::string shown = text;
  shown.resize(static_cast<std::size_t>(width), ' ');
  for (int r = 1; r <= platform::kRows; ++r) {
    for (int column = 1; column <= platform::kColumns; ++column) {
      const platform::Cell& cell = screen.At(r, column);
      if (r == row && column >= fieldStart && column <= fieldEnd) {
        const platform::Cell want{static_cast<std::uint8_t>(shown[column - fieldStart]), fieldAttr};
        FUZZ_CHECK(cell == want, where << ": the field's column " << column << " ends showing "
                                       << static_cast<int>(cell.character) << "/"
                                       << static_cast<int>(cell.attribute));
      } else {
        FUZZ_CHECK(cell == kMarker, where << ": the cell " << r << "," << column
                                          << " outside the field was written");
      }
    }
  }

  const platform::Cursor& cursor = screen.cursor();
  FUZZ_CHECK(cursor.row == row && cursor.column == fieldStart && !cursor.visible,
             where << ": the cursor ends " << (cursor.visible ? "shown" : "hidden") << " at "
                   << cursor.row << "," << cursor.column);
  std::optional<platform::CursorShape> shape;
  if (model.insertShape) {
    const int base = monochrome ? 12 : 7;
    shape = platform::CursorShape{*model.insertShape ? base / 2 : base - 1, base};
  }
  FUZZ_CHECK(cursor.shape == shape,
             where << ": the cursor's shape is "
                   << (cursor.shape ? std::to_string(cursor.shape->scanStart) + "-" +
                                          std::to_string(cursor.shape->scanStop)
                                    : std::string("untouched")));
  return 0;
}
