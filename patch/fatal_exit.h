// The planned end that the engine and the location prompt call; the driver provides it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace patch {

// FatalExit(dir, code): for codes 1 to 4, closes all channels, shows the fixed lines of the code on
// a cleared screen and ends the run (it does not return); any other code returns at once.
using FatalExitFn = std::function<void(const std::string& dir, std::int16_t code)>;

}  // namespace patch
