// The error trap's pieces: the message for an error number, the blinking status line and the
// pause of about two seconds.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/text_screen.h"
#include "screen/colours.h"

namespace driver {

// The status-line message for errorNumber: the first matching row of the message table, else
// "Error" and the number with its leading blank ("Error  58").
std::string ErrorMessage(int errorNumber, const std::string& TargetDir);

// Clears row 20 from column 2 to 78 and writes message one column right of its centred column,
// blinking when blink is non-zero; the cursor is left hidden on the message's first cell.
void ShowStatus(platform::TextScreen& screen, const screen::Colours& colours,
                const std::string& message, std::int16_t blink);

// A beep, then a wait until the clock reads the first reading rounded (half to even) plus 2
// seconds, or has passed midnight.
void ErrorPause(platform::Clock& clock, platform::Display& display);

}  // namespace driver
