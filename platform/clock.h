// The clock of the error pause.
#pragma once

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Local time in seconds since midnight, with hundredths; starts again from 0 at midnight.
  virtual float SecondsSinceMidnight() = 0;
  // Sleeps a few milliseconds between readings so that a wait does not spin a core.
  // The screen is presented first, since the program is about to wait.
  virtual void Nap() = 0;
};

}  // namespace platform
