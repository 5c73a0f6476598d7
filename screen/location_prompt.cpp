#include "screen/location_prompt.h"

#include <cstdint>

#include "screen/text_window.h"

namespace screen {

namespace {

constexpr int kPromptRow = 20;
constexpr int kFieldWidth = 47;

}  // namespace

void ShowPrompt(Ui& ui, const std::string& text, int blink) {
  ClearWindow(ui.screen, kPromptRow, 2, kPromptRow, 78, ui.colours.NormalAttr);
  const int labelAttr = blink ? (ui.colours.TitleAttr | 0x80) : ui.colours.TitleAttr;
  PlaceCursor(ui.screen, {.row = kPromptRow, .column = 6, .visible = 0});
  PutText(ui.screen, text, labelAttr);
}

std::string CurrentDirectory(const platform::DosCurrentDirectory& current) {
  std::string result{current.drive, ':'};
  if (!current.path.empty()) result += "\\" + current.path;
  return result;
}

void AskLocation(Ui& ui, std::string& dir, const std::string& prompt,
                 const platform::DosCurrentDirectory& current,
                 const patch::FatalExitFn& fatalExit) {
  ShowPrompt(ui, prompt, 0);
  PlaceCursor(ui.screen, {.row = kPromptRow, .column = static_cast<int>(prompt.size()) + 7});

  std::string text = dir;
  if (text.empty()) {
    text = CurrentDirectory(current);
    if (text.back() != '\\') text += '\\';
  }

  ui.LastKey = kEnd;
  EditField(ui, text, kFieldWidth, 0, 1);
  if (ui.LastKey == kEsc) {
    fatalExit(dir, std::int16_t{3});
    return;  // FatalExit ends the run; should it come back, the answer is still not taken
  }

  ClearWindow(ui.screen, kPromptRow, 2, kPromptRow, 80, ui.colours.NormalAttr);
  std::string answer;
  for (char character : text) {
    if (character != ' ') answer += character;
  }
  if (answer.empty() || answer.back() != '\\') answer += '\\';
  dir = answer;
}

}  // namespace screen
