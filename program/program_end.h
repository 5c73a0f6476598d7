// How a run ends: its exit statuses, and the planned end that unwinds to main.
#pragma once

#include <string>

namespace program {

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

// Ends the run with the given status. Never returns.
[[noreturn]] void EndProgram(ExitStatus status);

}  // namespace program
