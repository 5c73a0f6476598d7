// The folder the program was started in: drive C: of the run.
#pragma once

#include <string>

namespace platform {

// The absolute host path of the current directory, or empty (errno set) when the host cannot
// tell it.
std::string StartFolder();

}  // namespace platform
