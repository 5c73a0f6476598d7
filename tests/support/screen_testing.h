// Helpers shared by the screen tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/text_screen.h"
#include "tests/support/fakes.h"

namespace testsupport {

// text without the blanks at either end, as a row of the screen shows a message.
inline std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A cell that no drawing routine writes, to see which cells were touched.
inline constexpr platform::Cell kMarker{'x', 0x5A};

inline platform::TextScreen MarkedScreen() {
  platform::TextScreen screen;
  screen.Fill(kMarker);
  return screen;
}

// The characters of n cells from (row, column), running on into the next rows.
inline std::string Characters(const platform::TextScreen& screen, int row, int column, int n) {
  std::string text;
  const int first = platform::TextScreen::Offset(row, column);
  for (int i = first; i < first + n; ++i) {
    text += static_cast<char>(screen.AtIndex(i).character);
  }
  return text;
}

// Expects every cell for which inside(row, column) is false to still hold kMarker.
inline void ExpectMarkedOutside(const platform::TextScreen& screen,
                                const std::function<bool(int, int)>& inside) {
  for (int row = 1; row <= platform::kRows; ++row) {
    for (int column = 1; column <= platform::kColumns; ++column) {
      if (inside(row, column)) continue;
      EXPECT_EQ(screen.At(row, column), kMarker) << "row " << row << ", column " << column;
    }
  }
}

// Has nothing waiting until the program waits, so that every key, the first one included, is
// preceded by exactly one AwaitKey: onAwait then sees the screen as presented for each key.
class WaitingKeyboard : public platform::Keyboard {
 public:
  explicit WaitingKeyboard(std::vector<platform::KeyCode> keys) : keys_(std::move(keys), 0) {}
  std::optional<platform::KeyCode> PollKeyboard() override {
    if (!keyReady_) return std::nullopt;
    keyReady_ = false;
    return keys_.PollKeyboard();
  }
  void AwaitKey() override {
    keyReady_ = true;
    if (onAwait) onAwait();
  }
  std::function<void()> onAwait;

 private:
  ScriptedKeyboard keys_;
  bool keyReady_ = false;
};

}  // namespace testsupport
