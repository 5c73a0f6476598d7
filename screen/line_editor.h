// The one-line field editor: reads keys, applies the editing rules of edit_state.h and draws each
// state into the field's cells.
#pragma once

#include <string>

#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/text_screen.h"
#include "screen/colours.h"
#include "screen/edit_state.h"

namespace screen {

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

// Draws state into the field of row from column fieldStart on: the buffer in fieldAttr, the cursor
// on the state's cell, shown or hidden, and, once the Insert key was pressed in the step, shaped
// for the mode on baseLine (12 on a monochrome adapter, 7 otherwise): insert from baseLine / 2,
// overwrite from baseLine - 1, to baseLine. Otherwise the shape stays as the screen has it.
void DrawField(platform::TextScreen& screen, int row, int fieldStart, const FieldState& state,
               int fieldAttr, int baseLine);

// One step of an edit: redraws the field, resumes at the cursor column (brought into the field)
// and applies keys until Enter, Esc, a refused character, a key outside the key table, or the
// position leaving the field. key is in and out (LastKey): End on entry is applied before the
// first key is read; on return it holds the last key read. text gets the field without trailing
// blanks.
void EditKey(Ui& ui, std::string& text, int fieldStart, int fieldEnd, int numericOnly,
             int upperCase, platform::KeyCode& key);

}  // namespace screen
