// The one-line field editor: overwrite and insert typing, the editing keys, an optional digits
// filter and optional upper-casing, drawn straight into the field's cells.
#pragma once

#include <string>

#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/text_screen.h"
#include "screen/colours.h"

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

// What the editor and the location prompt work with; LastKey is the one shared key variable.
struct Ui {
  platform::TextScreen& screen;
  platform::Keyboard& keyboard;
  platform::Display& display;
  Colours colours;
  platform::KeyCode LastKey = 0;
};

// How an edit ended: Enter gave an answer, Esc left the question unanswered.
enum class EditEnd { kAnswered, kEscaped };

// One edit of a width-column field that starts at the cursor (field start at least 2, field end
// at most 80, width at least 1): runs EditKey steps until LastKey is Enter or Esc and says which.
// text comes back as edited, trailing blanks removed, in both cases; the cursor ends hidden on
// the first cell. LastKey preset to End starts the edit just after the text.
EditEnd EditField(Ui& ui, std::string& text, int width, int numericOnly, int upperCase);

// One step of an edit: redraws the field, resumes at the cursor column (brought into the field)
// and applies keys until Enter, Esc, a refused character, a key outside the key table, or the
// position leaving the field. key is in and out (LastKey): End on entry is applied before the
// first key is read; on return it holds the last key read. text gets the field without trailing
// blanks.
void EditKey(Ui& ui, std::string& text, int fieldStart, int fieldEnd, int numericOnly,
             int upperCase, platform::KeyCode& key);

}  // namespace screen
