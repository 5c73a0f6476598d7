// The keyboard as the line editor sees it.
#pragma once

#include <optional>

namespace platform {

// A key: its character code (0-255) for an ordinary key, minus its PC scan code for an extended
// key (Left is -75, Home -71, ...).
using KeyCode = int;

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Never blocks and never echoes: the next key, or nothing when none is waiting.
  virtual std::optional<KeyCode> PollKeyboard() = 0;
  // Blocks until a key may be waiting or a short while has passed, without using the CPU.
  // The screen is presented first, since the program is about to wait.
  virtual void AwaitKey() = 0;
};

}  // namespace platform
