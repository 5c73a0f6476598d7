// The host's own table of code page 437, behind the conversions of cp437.h.
#pragma once

#include <array>

namespace platform {

// The Unicode character of each CP437 byte as the host's converter gives it. Throws
// std::runtime_error when the host has no CP437 converter.
std::array<char32_t, 256> HostCp437Characters();

}  // namespace platform
