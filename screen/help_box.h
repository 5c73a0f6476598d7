// The framed help text shown under the title.
#pragma once

#include <array>
#include <string>

#include "platform/text_screen.h"
#include "screen/colours.h"

namespace screen {

// The 16 lines of the help box, each 71 CP437 bytes, frame included.
const std::array<std::string, 16>& HelpBoxLines();

// Draws the help box on rows 3-18, columns 5-75 in NormalAttr; leaves the cursor hidden at
// row 18, column 5.
void ShowHelpBox(platform::TextScreen& screen, const Colours& colours);

}  // namespace screen
