// The one way a file, device or cursor operation fails.
#pragma once

#include <stdexcept>
#include <string>

#include "program/error_numbers.h"

namespace program {

// Raised at the failing operation; unwinds to the error trap, which alone catches it.
class RunTimeError : public std::runtime_error {
 public:
  explicit RunTimeError(int errorNumber)
      : std::runtime_error("run-time error " + std::to_string(errorNumber)),
        ErrorNumber(errorNumber) {}
  int ErrorNumber;
};

}  // namespace program
