/*
 * Works directly on the cells and cursor of the TextScreen passed in and keeps no state of its
 * own. Text starts at the cell the cursor marks, so PlaceCursor comes before PutText. Writing does
 * not advance the cursor, so a second text needs a new placement or it overwrites the first.
 */
#include "screen/text_window.h"

#include <algorithm>

#include "program/error_numbers.h"
#include "program/run_time_error.h"

namespace screen {

namespace {

bool OutOfRange(const std::optional<int>& value, int low, int high) {
  return value && (*value < low || *value > high);
}

}  // namespace

void ClearWindow(platform::TextScreen& screen, int top, int left, int bottom, int right, int attr) {
  const platform::Cell blank{' ', static_cast<std::uint8_t>(attr)};
  // Clamping keeps At on the screen: rows 24 to 30 become 24 to 25. Reversed bounds fail the loop
  // condition at once.
  for (int row = std::max(top, 1); row <= std::min(bottom, platform::kRows); ++row) {
    for (int column = std::max(left, 1); column <= std::min(right, platform::kColumns); ++column) {
      screen.At(row, column) = blank;
    }
  }
}

void PutText(platform::TextScreen& screen, std::string_view text, int attr) {
  const auto attribute = static_cast<std::uint8_t>(attr);
  const platform::Cursor& cursor = screen.cursor();
  int index = platform::TextScreen::Offset(cursor.row, cursor.column);
  for (char character : text) {
    // The screen ends at row 25, column 80; what does not fit there is not written anywhere.
    if (index >= platform::TextScreen::kCells) break;
    screen.AtIndex(index++) = {static_cast<std::uint8_t>(character), attribute};
  }
}

// Length 13 gives 67 / 2 = 33. From length 79 on the result is 0 or less, which PlaceCursor
// refuses as a column.
std::int16_t CentreColumn(int length) { return static_cast<std::int16_t>((80 - length) / 2); }

void PlaceCursor(platform::TextScreen& screen, const CursorRequest& request) {
  // All checks come before the first assignment, so a refused request leaves no half-changed
  // cursor.
  if (OutOfRange(request.row, 1, platform::kRows) ||
      OutOfRange(request.column, 1, platform::kColumns) || OutOfRange(request.visible, 0, 1) ||
      OutOfRange(request.scanStart, 0, 31) || OutOfRange(request.scanStop, 0, 31) ||
      (request.scanStop && !request.scanStart)) {
    throw program::RunTimeError(program::kIllegalFunctionCall);
  }
  platform::Cursor& cursor = screen.cursor();
  if (request.row) cursor.row = *request.row;
  if (request.column) cursor.column = *request.column;
  if (request.visible) cursor.visible = *request.visible == 1;
  if (request.scanStart) {
    cursor.shape =
        platform::CursorShape{*request.scanStart, request.scanStop.value_or(*request.scanStart)};
  }
}

}  // namespace screen
