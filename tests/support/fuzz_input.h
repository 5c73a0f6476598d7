// What the fuzz targets share: a fuzz input read as a sequence of choices, and the report of a
// broken property, which aborts so that libFuzzer keeps the input and a replay run fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

namespace fuzzing {

// The input as choices: every read takes bytes from the front; an input that is used up reads
// as zero bytes, so any input (the empty one too) is a complete set of choices.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool Empty() const { return at_ == size_; }
  std::size_t Remaining() const { return size_ - at_; }

  // The next byte, or 0 once the input is used up.
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // The next byte as a signed value, -128 to 127.
  int Signed() { return static_cast<std::int8_t>(Byte()); }
  // The next two bytes, high first.
  unsigned Word() {
    const unsigned high = Byte();
    return (high << 8) | Byte();
  }
  // A number from 0 to n - 1 (n at least 1), from one byte, or two when n is above 256.
  unsigned Below(unsigned n) { return (n > 256 ? Word() : Byte()) % n; }
  // Up to n bytes (fewer when the input runs out).
  std::string Bytes(std::size_t n) {
    if (n > Remaining()) n = Remaining();
    std::string out(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return out;
  }
  std::string Rest() { return Bytes(Remaining()); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A byte string in quotes with every byte outside printable ASCII (and the quote) as \xHH.
inline std::string Printable(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '"') {
      out += c;
    } else {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out + "\"";
}

// Reports a broken property on standard error and aborts: libFuzzer saves the input as a crash,
// and a replay of the corpus ends with a failure.
[[noreturn]] inline void Finding(const char* file, int line, const char* condition,
                                 const std::string& details) {
  std::fprintf(stderr, "\nFINDING at %s:%d: %s\n  %s\n", file, line, condition, details.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace fuzzing

// Checks a property of the input at hand; details is streamed (a << b) only when it fails.
#define FUZZ_CHECK(condition, details)                                       \
  do {                                                                       \
    if (!(condition)) {                                                      \
      std::ostringstream fuzzDetails;                                        \
      fuzzDetails << details;                                                \
      ::fuzzing::Finding(__FILE__, __LINE__, #condition, fuzzDetails.str()); \
    }                                                                        \
  } while (false)
