// The program's screens as the PC shows them, cell by cell, spelt out apart from the program's
// own drawing: for the end-to-end tests that read a real terminal back.
#pragma once

#include <string>
#include <vector>

#include "tests/support/expected_help_box.h"

namespace testsupport {

// The colour set's roles as PC attribute bytes.
inline constexpr int kNormalAttr = 0x78;
inline constexpr int kFieldAttr = 0x1F;
inline constexpr int kTitleAttr = 0x7F;
inline constexpr int kBlink = 0x80;

// The PC's palette, 0xRRGGBB by colour number.
inline constexpr unsigned kVgaPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

struct ExpectedCell {
  std::string character = " ";  // UTF-8
  int attribute = kNormalAttr;
  bool Text() const { return character != " "; }
};

// 25 rows of 80 cells, 1-based.
class ExpectedScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;
  ExpectedScreen() : cells_(kRows * kColumns) {}
  ExpectedCell& At(int row, int column) { return cells_[(row - 1) * kColumns + column - 1]; }
  const ExpectedCell& At(int row, int column) const {
    return cells_[(row - 1) * kColumns + column - 1];
  }
  void Fill(int top, int left, int bottom, int right, int attribute) {
    for (int row = top; row <= bottom; ++row) {
      for (int column = left; column <= right; ++column) At(row, column) = {" ", attribute};
    }
  }
  // Writes UTF-8 text from a cell on, one cell a character.
  void Put(int row, int column, const std::string& text, int attribute) {
    for (size_t i = 0; i < text.size();) {
      const unsigned char byte = static_cast<unsigned char>(text[i]);
      const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      At(row, column++) = {text.substr(i, length), attribute};
      i += length;
    }
  }

 private:
  std::vector<ExpectedCell> cells_;
};

// The prompt's first screen with the field holding field (the cursor after it).
inline ExpectedScreen PromptScreen(const std::string& field = "C:\\") {
  ExpectedScreen screen;
  screen.Put(2, 33, "FONTMEND v2.0", kTitleAttr);
  const std::vector<std::string>& box = ExpectedHelpBox();
  for (size_t line = 0; line < box.size(); ++line) {
    screen.Put(static_cast<int>(line) + 3, 5, box[line], kNormalAttr);
  }
  screen.Put(20, 6, "WFNBOSS.EXE location?", kTitleAttr);
  screen.Fill(20, 28, 20, 74, kFieldAttr);
  screen.Put(20, 28, field, kFieldAttr);
  return screen;
}

// The error trap's screen: the prompt's row replaced by the blinking message, centred one
// column right of the centre.
inline ExpectedScreen ErrorScreen(const std::string& message) {
  ExpectedScreen screen = PromptScreen();
  screen.Fill(20, 1, 20, 80, kNormalAttr);
  const int column = (80 - static_cast<int>(message.size())) / 2 + 1;
  screen.Put(20, column, message, kTitleAttr | kBlink);
  return screen;
}

}  // namespace testsupport
