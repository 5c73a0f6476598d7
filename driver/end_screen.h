// What stays readable in the terminal after the run: the text rows of the last screen.
#pragma once

#include <string>
#include <vector>

#include "platform/text_screen.h"

namespace driver {

// Rows 1 up to the last row that holds text, or up to the row above the cursor when that is
// further down (an end screen's closing empty line), each without trailing blanks, as UTF-8.
std::vector<std::string> EndScreenLines(const platform::TextScreen& screen);

}  // namespace driver
