/*
 * Edits one field by repeating steps until Enter or Esc. EditField runs EditKey, which builds a
 * state from the text, feeds it keys through ApplyKey and has DrawField show each result. The
 * state is dropped between steps, while the text, the last key and the cursor column carry over,
 * so each step begins in overwrite mode.
 */
#include "screen/line_editor.h"

#include <optional>

#include "screen/text_window.h"

namespace screen {

namespace {

// Waits for the next key without using the CPU between polls.
platform::KeyCode ReadKey(platform::Keyboard& keyboard) {
  std::optional<platform::KeyCode> polled;
  while (!(polled = keyboard.PollKeyboard())) keyboard.AwaitKey();
  return *polled;
}

}  // namespace

EditEnd EditField(Ui& ui, std::string& text, int width, int numericOnly, int upperCase) {
  const int row = ui.screen.cursor().row;
  const int fieldStart = ui.screen.cursor().column;
  const int fieldEnd = fieldStart + width - 1;
  PlaceCursor(ui.screen, {.row = row});
  // The first step runs even when LastKey still holds an Enter or Esc from before.
  do {
    EditKey(ui, text, fieldStart, fieldEnd, numericOnly, upperCase, ui.LastKey);
  } while (ui.LastKey != kEnter && ui.LastKey != kEsc);
  PlaceCursor(ui.screen, {.row = row, .column = fieldStart, .visible = 0});
  return ui.LastKey == kEsc ? EditEnd::kEscaped : EditEnd::kAnswered;
}

void DrawField(platform::TextScreen& screen, int row, int fieldStart, const FieldState& state,
               int fieldAttr, int baseLine) {
  PlaceCursor(screen, {.row = row, .column = fieldStart});
  PutText(screen, state.buffer, fieldAttr);
  if (state.modeShaped) {
    PlaceCursor(screen, {.scanStart = state.insertMode ? baseLine / 2 : baseLine - 1,
                         .scanStop = baseLine});
  }
  // Cell 0 gives the column left of the field, which is why a field cannot start in column 1.
  PlaceCursor(screen,
              {.column = fieldStart + state.cursor.cell - 1, .visible = state.cursor.visible});
}

void EditKey(Ui& ui, std::string& text, int fieldStart, int fieldEnd, int numericOnly,
             int upperCase, platform::KeyCode& key) {
  const int row = ui.screen.cursor().row;
  const FieldRules rules{.numericOnly = numericOnly != 0, .upperCase = upperCase != 0};
  // Asked at every step: the shapes follow the adapter, never the "/B" switch.
  const int baseLine = ui.display.MonochromeAdapter() ? 12 : 7;
  const auto draw = [&](const FieldState& state) {
    DrawField(ui.screen, row, fieldStart, state, ui.colours.FieldAttr, baseLine);
  };

  // The edit position travels between steps in the cursor column.
  FieldState state =
      StartStep(text, fieldEnd - fieldStart + 1, ui.screen.cursor().column - fieldStart + 1);
  draw(state);

  bool keyPending = key == kEnd;  // the caller's End preset stands for the first key
  for (;;) {
    if (!keyPending) key = ReadKey(ui.keyboard);
    keyPending = false;
    const KeyStep step = ApplyKey(state, key, rules);
    state = step.state;
    if (step.goes == StepGoes::kEndsRefused) ui.display.Beep();
    // Drawn before the loop may break, because the next step reads its starting cell from the
    // cursor column. After Backspace on the first cell that is cell 0, which StartStep brings back
    // to 1.
    draw(state);
    if (step.goes != StepGoes::kOn) break;
  }

  text = FieldText(state);
}

}  // namespace screen
