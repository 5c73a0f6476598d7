/*
 * Copies a row's character bytes into a string, shifting 1-based columns to 0-based positions.
 */
#include "platform/text_screen.h"

namespace platform {

std::string TextScreen::RowCharacters(int row) const {
  std::string text(kColumns, ' ');
  for (int column = 1; column <= kColumns; ++column) {
    text[column - 1] = static_cast<char>(At(row, column).character);
  }
  return text;
}

}  // namespace platform
