/*
 * Turns an error number into status-line words, draws them on row 20 and holds the run while they
 * are read. The functions keep no state between calls, and the caller carries the text from
 * ErrorMessage to ShowStatus. Only ErrorPause waits, so a message has to be drawn before it to be
 * in view during the pause.
 */
#include "driver/error_trap.h"

#include <cmath>
#include <cstdint>
#include <string_view>

#include "program/error_numbers.h"
#include "screen/text_window.h"

namespace driver {

namespace {

// The status-line messages, in the order they are tested; TargetDir is inserted where marked.
struct MessageRow {
  int errorNumber;
  std::string_view before;
  bool withTargetDir;
  std::string_view after;
};

constexpr MessageRow kMessages[] = {
    {program::kFileNotFound, "File not found", false, ""},
    {program::kBadFileName, "Bad file name", false, ""},
    {program::kBadFileNameOrNumber, "Bad File name: ", true, "WFNBOSS.EXE"},
    {program::kPermissionDenied, "Permission denied", false, ""},
    {program::kDiskNotReady, "Drive not ready", false, ""},
    {program::kPathFileAccessError, "Path/file access error", false, ""},
    {program::kPathNotFound, "Path Not Found ", true, ""},
    {program::kIllegalFunctionCall, "Illegal function call", false, ""},
    {program::kDeviceTimeout, "Printer not responding", false, ""},
    {program::kDeviceFault, "Printer not ready", false, ""},
    {program::kOutOfPaper, "Printer out of paper", false, ""},
};

}  // namespace

std::string ErrorMessage(int errorNumber, const std::string& TargetDir) {
  for (const MessageRow& row : kMessages) {
    if (row.errorNumber != errorNumber) continue;
    std::string message(row.before);
    if (row.withTargetDir) message += TargetDir;
    return message += row.after;
  }
  // A positive number is written with a blank where a minus sign would stand.
  return "Error  " + std::to_string(errorNumber);
}

void ShowStatus(platform::TextScreen& screen, const screen::Colours& colours,
                const std::string& message, std::int16_t blink) {
  // Clearing first keeps the ends of a longer earlier message from showing beside a shorter one.
  screen::ClearWindow(screen, 20, 2, 20, 78, colours.NormalAttr);
  const int attribute = blink != 0 ? (colours.TitleAttr | 0x80) : colours.TitleAttr;
  screen::PlaceCursor(screen, {.row = 20,
                               .column = screen::CentreColumn(static_cast<int>(message.size())) + 1,
                               .visible = 0});
  screen::PutText(screen, message, attribute);
}

void ErrorPause(platform::Clock& clock, platform::Display& display) {
  display.Beep();
  const float firstReading = clock.SecondsSinceMidnight();
  // The default rounding mode rounds a reading halfway between two seconds to the even one.
  const auto PauseStart = static_cast<std::int32_t>(std::nearbyint(firstReading));
  for (;;) {
    clock.Nap();
    const float reading = clock.SecondsSinceMidnight();
    // A first reading of 100.60 rounds to 101 and ends the pause at 103, while 100.40 ends it at
    // 102. From 86398 the sum is 86400, which a clock that restarts at midnight does not reach, so
    // a reading below the first also ends the wait.
    if (reading >= static_cast<float>(PauseStart + 2) || reading < firstReading) return;
  }
}

}  // namespace driver
