// The plain console operations of the end screens, and the end of the run.
#pragma once

#include <string>
#include <string_view>

#include "platform/text_screen.h"

namespace platform {

enum class ExitStatus : int {
  kPatched = 0,     // the target was patched
  kNotPatched = 1,  // a planned end without patching
  kFailed = 2,      // could not start, or a failure ended the run
};

// Thrown by EndProgram. It unwinds to the one place that restores the terminal, prints the end
// screen and exits, instead of calling exit() deep inside the program.
struct ProgramEnd {
  int status = 0;
  std::string report;  // a line for standard error, when the end is not shown on the screen
};

// Every cell becomes a blank in kDefaultAttr; the cursor goes to row 1, column 1, its visibility
// and shape unchanged.
void ClearScreen(TextScreen& screen);

// Writes text from the cursor's cell in kDefaultAttr, the cursor moving one cell per character,
// then moves the cursor to column 1 of the next row.
void PrintLine(TextScreen& screen, std::string_view text);

// Ends the run with the given status. Never returns.
[[noreturn]] void EndProgram(ExitStatus status);

}  // namespace platform
