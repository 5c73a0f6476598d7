#include "screen/colours.h"

namespace screen {

Colours SelectColours(platform::Display& display, std::string_view commandTail) {
  const bool monochrome = display.MonochromeAdapter();
  // A plain substring search: "/BW" and "X/B" count as the switch too.
  const bool switchGiven = commandTail.find("/B") != std::string_view::npos;
  return monochrome || switchGiven ? kMonochromeColours : kColourColours;
}

}  // namespace screen
