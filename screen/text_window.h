// Drawing on the text screen: blanking rectangles, attributed text at the cursor, centring and
// the cursor operation with its range checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/text_screen.h"

namespace screen {

// Blanks rows top..bottom, columns left..right (1-based, inclusive) in the low byte of attr; the
// cursor does not change. The part of the rectangle outside the screen is ignored, and reversed
// bounds blank nothing.
void ClearWindow(platform::TextScreen& screen, int top, int left, int bottom, int right, int attr);

// Writes text (CP437 bytes) from the cursor's cell on in the low byte of attr, running on into
// the following rows after column 80; the cursor does not change. Characters that would fall past
// row 25, column 80 are dropped.
void PutText(platform::TextScreen& screen, std::string_view text, int attr);

// The column of a centred text: (80 - length) / 2, truncated toward zero.
std::int16_t CentreColumn(int length);

// What PlaceCursor is asked to change; whatever is left out stays as it was.
struct CursorRequest {
  std::optional<int> row{};        // 1-25
  std::optional<int> column{};     // 1-80
  std::optional<int> visible{};    // 0 hides, 1 shows
  std::optional<int> scanStart{};  // 0-31; alone it sets a one-line cursor
  std::optional<int> scanStop{};   // 0-31; only together with scanStart
};

// Places, shows or hides and shapes the cursor. Throws program::RunTimeError 5 (nothing changed)
// when a value is out of range or scanStop comes without scanStart.
void PlaceCursor(platform::TextScreen& screen, const CursorRequest& request);

}  // namespace screen
