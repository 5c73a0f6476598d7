// What the program asks of the display besides its cells.
#pragma once

namespace platform {

class Display {
 public:
  virtual ~Display() = default;
  // True on a display without colours; picks the monochrome colour set and cursor base line 12.
  virtual bool MonochromeAdapter() = 0;
  // Sounds the console bell.
  virtual void Beep() = 0;
};

}  // namespace platform
