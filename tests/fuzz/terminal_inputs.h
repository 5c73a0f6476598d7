// The terminal library's key values that the line editor's fuzz target feeds to the key decoder,
// kept apart because the library's header cannot be included next to namespace screen.
#pragma once

#include <cstdint>
#include <span>

namespace fuzzing {

// The function keys the decoder knows, a few it does not, and the inputs that are not keys.
std::span<const std::uint32_t> FunctionKeyValues();
// The range of the library's function key values (KEY_MIN to KEY_MAX).
std::uint32_t FirstFunctionKey();
std::uint32_t LastFunctionKey();
// The two inputs that are not key presses: a resize and a mouse event.
bool IsResizeOrMouse(std::uint32_t value);

}  // namespace fuzzing
