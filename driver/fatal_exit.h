// The planned ends of the run with their fixed lines on a cleared screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "patch/channels.h"
#include "platform/text_screen.h"

namespace driver {

// The lines FatalExit prints for code 1 to 4 (without the closing empty line); none otherwise.
std::vector<std::string> FatalExitLines(const std::string& dir, std::int16_t code);

// Codes 1 to 4: closes all channels, clears the screen, prints the code's lines and an empty line
// and ends the run without patching (throws program::ProgramEnd). Any other code returns at once
// and does nothing.
void FatalExit(patch::Channels& channels, platform::TextScreen& screen, const std::string& dir,
               std::int16_t code);

}  // namespace driver
