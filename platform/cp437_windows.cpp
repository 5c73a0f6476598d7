#include <windows.h>

#include <stdexcept>

#include "platform/cp437_host.h"

namespace platform {

std::array<char32_t, 256> HostCp437Characters() {
  std::array<char32_t, 256> characters{};
  for (int byte = 0; byte < 256; ++byte) {
    const char in = static_cast<char>(byte);
    wchar_t out = 0;  // every CP437 character is in the Basic Multilingual Plane
    if (MultiByteToWideChar(437, MB_ERR_INVALID_CHARS, &in, 1, &out, 1) != 1) {
      throw std::runtime_error("Windows has no CP437 converter");
    }
    characters[byte] = static_cast<char32_t>(out);
  }
  return characters;
}

}  // namespace platform
