#include "driver/end_screen.h"

#include "platform/cp437.h"

namespace driver {

std::vector<std::string> EndScreenLines(const platform::TextScreen& screen) {
  std::vector<std::string> lines;
  for (int row = 1; row <= platform::kRows; ++row) {
    std::string text = screen.RowCharacters(row);
    // A NUL cell shows as a blank, as it does on the screen.
    for (char& character : text) {
      if (character == '\0') character = ' ';
    }
    text.erase(text.find_last_not_of(' ') + 1);
    lines.push_back(platform::Cp437ToUtf8(text));
  }
  const std::size_t aboveCursor = static_cast<std::size_t>(screen.cursor().row - 1);
  while (lines.size() > aboveCursor && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace driver
