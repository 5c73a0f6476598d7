// The four colour roles of the dialogue and the choice between the monochrome and colour sets.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/display.h"

namespace screen {

// PC text attribute bytes (bits 0-3 foreground, 4-6 background, 7 blink) of each role.
struct Colours {
  std::int16_t NormalAttr;  // background, help box, every clearing but the alert box
  std::int16_t FieldAttr;   // the line editor's field
  std::int16_t TitleAttr;   // title, prompt label, status line
  std::int16_t AlertAttr;   // the alert box and its texts
  bool operator==(const Colours&) const = default;
};

inline constexpr Colours kMonochromeColours{7, 112, 15, 112};
inline constexpr Colours kColourColours{120, 31, 127, 79};

// The monochrome set on a monochrome adapter or when "/B" occurs anywhere in the (already
// upper-cased) command tail; the colour set otherwise.
Colours SelectColours(platform::Display& display, std::string_view commandTail);

}  // namespace screen
