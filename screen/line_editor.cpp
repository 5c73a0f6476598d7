#include "screen/line_editor.h"

#include <optional>
#include <string_view>

#include "screen/text_window.h"

namespace screen {

namespace {

bool TypedCharacter(platform::KeyCode key) { return key >= 32 && key <= 254; }

bool AllowedWhenNumeric(platform::KeyCode key) {
  return (key >= '0' && key <= '9') || key == '-' || key == '+';
}

std::string WithoutTrailingBlanks(const std::string& buffer) {
  const auto last = buffer.find_last_not_of(' ');
  return last == std::string::npos ? std::string() : buffer.substr(0, last + 1);
}

}  // namespace

EditEnd EditField(Ui& ui, std::string& text, int width, int numericOnly, int upperCase) {
  const int row = ui.screen.cursor().row;
  const int fieldStart = ui.screen.cursor().column;
  const int fieldEnd = fieldStart + width - 1;
  PlaceCursor(ui.screen, {.row = row});
  do {
    EditKey(ui, text, fieldStart, fieldEnd, numericOnly, upperCase, ui.LastKey);
  } while (ui.LastKey != kEnter && ui.LastKey != kEsc);
  PlaceCursor(ui.screen, {.row = row, .column = fieldStart, .visible = 0});
  return ui.LastKey == kEsc ? EditEnd::kEscaped : EditEnd::kAnswered;
}

void EditKey(Ui& ui, std::string& text, int fieldStart, int fieldEnd, int numericOnly,
             int upperCase, platform::KeyCode& key) {
  platform::TextScreen& screen = ui.screen;
  const int width = fieldEnd - fieldStart + 1;
  bool insertMode = false;
  // Asked at every step: the shapes follow the adapter, never the "/B" switch.
  const int baseLine = ui.display.MonochromeAdapter() ? 12 : 7;

  std::string buffer = text.substr(0, width);
  buffer.resize(width, ' ');

  // The edit position travels between steps in the cursor column.
  int position = screen.cursor().column - fieldStart + 1;
  if (position < 1) position = 1;
  if (position > width) position = width;

  PlaceCursor(screen, {.column = fieldStart});
  PutText(screen, buffer, ui.colours.FieldAttr);

  const auto columnOf = [fieldStart](int cell) { return fieldStart + cell - 1; };
  const auto drawTail = [&] {
    PutText(screen, std::string_view(buffer).substr(position - 1), ui.colours.FieldAttr);
  };

  bool keyPending = key == kEnd;  // the caller's End preset stands for the first key
  for (;;) {
    if (keyPending) {
      keyPending = false;
    } else {
      PlaceCursor(screen, {.column = columnOf(position), .visible = 1});
      std::optional<platform::KeyCode> polled;
      while (!(polled = ui.keyboard.PollKeyboard())) ui.keyboard.AwaitKey();
      key = *polled;
    }

    if (key == kBackspace) {
      --position;
      PlaceCursor(screen, {.column = columnOf(position), .visible = 0});
      if (position >= 1) {
        if (insertMode) {
          buffer.erase(position - 1, 1);
          buffer.push_back(' ');
        } else {
          buffer[position - 1] = ' ';
        }
        drawTail();
      }
    } else if (TypedCharacter(key)) {
      if (numericOnly && !AllowedWhenNumeric(key)) {
        ui.display.Beep();
        break;
      }
      char character = static_cast<char>(key);
      if (upperCase && key >= 'a' && key <= 'z') character = static_cast<char>(key - 'a' + 'A');
      PlaceCursor(screen, {.visible = 0});
      if (insertMode) {
        buffer.insert(buffer.begin() + (position - 1), character);
        buffer.pop_back();
        drawTail();
      } else {
        buffer[position - 1] = character;
        PutText(screen, std::string_view(&character, 1), ui.colours.FieldAttr);
      }
      ++position;
    } else if (key == kLeft) {
      --position;
    } else if (key == kRight) {
      ++position;
    } else if (key == kHome) {
      position = 1;
    } else if (key == kEnd) {
      const auto last = buffer.find_last_not_of(' ');
      position = last == std::string::npos ? 1 : static_cast<int>(last) + 2;
      if (position > width) position = width;
    } else if (key == kInsert) {
      insertMode = !insertMode;
      const int start = insertMode ? baseLine / 2 : baseLine - 1;
      PlaceCursor(screen, {.scanStart = start, .scanStop = baseLine});
    } else if (key == kDelete) {
      PlaceCursor(screen, {.visible = 0});
      buffer.erase(position - 1, 1);
      buffer.push_back(' ');
      drawTail();
    } else {
      break;  // Enter, Esc and every key outside the table end the step
    }
    if (position < 1 || position > width) break;
  }

  text = WithoutTrailingBlanks(buffer);
}

}  // namespace screen
