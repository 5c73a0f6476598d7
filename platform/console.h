// The plain console operations of the end screens, and the end of the run.
#pragma once

#include <string>
#include <string_view>

#include "platform/text_screen.h"
#include "program/program_end.h"

namespace platform {

// Every cell becomes a blank in kDefaultAttr; the cursor goes to row 1, column 1, its visibility
// and shape unchanged.
void ClearScreen(TextScreen& screen);

// Writes text from the cursor's cell in kDefaultAttr, the cursor moving one cell per character,
// then moves the cursor to column 1 of the next row.
void PrintLine(TextScreen& screen, std::string_view text);

}  // namespace platform
