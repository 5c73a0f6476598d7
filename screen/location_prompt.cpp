/*
 * Draws the label, lets EditField edit the directory beside it, and on Enter turns the typed text
 * into a directory ending in a backslash.
 */
#include "screen/location_prompt.h"

#include "screen/text_window.h"

namespace screen {

namespace {

constexpr int kPromptRow = 20;
constexpr int kFieldWidth = 47;

}  // namespace

void ShowPrompt(Ui& ui, const std::string& text, int blink) {
  ClearWindow(ui.screen, kPromptRow, 2, kPromptRow, 78, ui.colours.NormalAttr);
  // 0x80 is the blink bit of a text attribute: 0x7F becomes 0xFF.
  const int labelAttr = blink ? (ui.colours.TitleAttr | 0x80) : ui.colours.TitleAttr;
  PlaceCursor(ui.screen, {.row = kPromptRow, .column = 6, .visible = 0});
  PutText(ui.screen, text, labelAttr);
}

std::string CurrentDirectory(const platform::DosCurrentDirectory& current) {
  std::string result{current.drive, ':'};
  if (!current.path.empty()) result += "\\" + current.path;
  return result;
}

EditEnd AskLocation(Ui& ui, std::string& dir, const std::string& prompt,
                    const platform::DosCurrentDirectory& current) {
  ShowPrompt(ui, prompt, 0);
  // One blank separates label and field: 21 characters from column 6 end at 26, so the field
  // starts at 28.
  PlaceCursor(ui.screen, {.row = kPromptRow, .column = static_cast<int>(prompt.size()) + 7});

  std::string text = dir;
  if (text.empty()) {
    text = CurrentDirectory(current);
    if (text.back() != '\\') text += '\\';
  }

  // Makes EditField start after the offered text instead of on its first cell.
  ui.LastKey = kEnd;
  // Returning before the clearing and the assignment keeps dir and the row as they were.
  if (EditField(ui, text, kFieldWidth, 0, 1) == EditEnd::kEscaped) return EditEnd::kEscaped;

  ClearWindow(ui.screen, kPromptRow, 2, kPromptRow, 80, ui.colours.NormalAttr);
  std::string answer;
  for (char character : text) {
    if (character != ' ') answer += character;
  }
  // An all-blank field leaves answer empty, and back() needs at least one character.
  if (answer.empty() || answer.back() != '\\') answer += '\\';
  dir = answer;
  return EditEnd::kAnswered;
}

}  // namespace screen
