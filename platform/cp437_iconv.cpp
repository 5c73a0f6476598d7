/*
 * Builds the 256-entry CP437 table by passing the bytes one by one through the C library's iconv.
 * The converter is closed on every way out once it has opened, including the throw for a refused
 * byte.
 */
#include <iconv.h>

#include <stdexcept>

#include "platform/cp437_host.h"

namespace platform {

std::array<char32_t, 256> HostCp437Characters() {
  iconv_t converter = iconv_open("UTF-32LE", "CP437");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    throw std::runtime_error("the C library has no CP437 converter");
  }
  std::array<char32_t, 256> characters{};
  for (int byte = 0; byte < 256; ++byte) {
    char in = static_cast<char>(byte);
    unsigned char out[4] = {};
    // iconv moves these pointers and lowers the counts, so they are set afresh for each byte.
    char* inPointer = &in;
    char* outPointer = reinterpret_cast<char*>(out);
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) ==
        static_cast<std::size_t>(-1)) {
      iconv_close(converter);
      throw std::runtime_error("the CP437 converter refused a byte");
    }
    // The low byte comes first: E9 00 00 00 gives 0xE9.
    characters[byte] = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
  }
  iconv_close(converter);
  return characters;
}

}  // namespace platform
