// The line editor's rules as a pure step: a field's state and one key give the next state, with
// no screen and no keyboard. The line editor (line_editor.h) reads the keys and draws the states.
#pragma once

#include <string>

#include "platform/keyboard.h"

namespace screen {

// The key codes the editor acts on (extended keys are minus their scan code).
inline constexpr platform::KeyCode kBackspace = 8;
inline constexpr platform::KeyCode kEnter = 13;
inline constexpr platform::KeyCode kEsc = 27;
inline constexpr platform::KeyCode kHome = -71;
inline constexpr platform::KeyCode kLeft = -75;
inline constexpr platform::KeyCode kRight = -77;
inline constexpr platform::KeyCode kEnd = -79;
inline constexpr platform::KeyCode kInsert = -82;
inline constexpr platform::KeyCode kDelete = -83;

// Where the cursor stands, as a cell of the field (1 is the first; 0 the column left of the
// field), and whether it is shown.
struct FieldCursor {
  int cell = 1;
  bool visible = true;
  bool operator==(const FieldCursor&) const = default;
};

// One step of an edit, as far as it has gone.
struct FieldState {
  std::string buffer;       // exactly the field's width of characters
  int position = 1;         // 1..width while a key is awaited; 0 or width + 1 once it left
  bool insertMode = false;  // off at the start of every step
  bool modeShaped = false;  // the Insert key was pressed in this step: the cursor shows the mode
  // While a key is awaited the edit position, shown; after a key that ended the step, where that
  // key left the cursor (hidden on the cell it changed, or shown where the key was awaited).
  FieldCursor cursor;
  bool operator==(const FieldState&) const = default;
};

// How typed characters are taken.
struct FieldRules {
  bool numericOnly = false;  // only 0-9, '-' and '+' are typed; any other character is refused
  bool upperCase = false;    // a-z are stored as A-Z
};

// What a key did to the step.
enum class StepGoes {
  kOn,           // the next key is awaited
  kEnds,         // Enter, Esc, a key outside the key table, or the position left the field
  kEndsRefused,  // a character the filter refused: the caller sounds the beep
};

struct KeyStep {
  FieldState state;
  StepGoes goes;
};

// The state a step begins in: text cut or filled up with blanks to width (at least 1), the edit
// position at cell brought into 1..width and shown there, overwrite mode.
FieldState StartStep(const std::string& text, int width, int cell);

// Applies key to a state that awaits a key: the buffer, the position, the mode and the cursor as
// the key table has them.
KeyStep ApplyKey(const FieldState& state, platform::KeyCode key, const FieldRules& rules);

// The buffer without its trailing blanks; leading and inner blanks stay.
std::string FieldText(const FieldState& state);

}  // namespace screen
