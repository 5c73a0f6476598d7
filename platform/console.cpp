/*
 * Clears the screen and writes lines straight into its cells, the cursor marking where the next
 * line starts.
 */
#include "platform/console.h"

#include <algorithm>

namespace platform {

void ClearScreen(TextScreen& screen) {
  screen.Fill(Cell{' ', kDefaultAttr});
  screen.cursor().row = 1;
  screen.cursor().column = 1;
}

void PrintLine(TextScreen& screen, std::string_view text) {
  Cursor& cursor = screen.cursor();
  int index = TextScreen::Offset(cursor.row, cursor.column);
  for (char character : text) {
    if (index >= TextScreen::kCells) break;  // end screens are never that long
    screen.AtIndex(index++) = Cell{static_cast<std::uint8_t>(character), kDefaultAttr};
  }
  // On the last row the cursor stays there and nothing scrolls: a further line overwrites that
  // row.
  cursor.row = std::min(cursor.row + 1, kRows);
  cursor.column = 1;
}

}  // namespace platform
