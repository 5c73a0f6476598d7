/*
 * Ends the run for four planned reasons, each with its own lines. An empty list from
 * FatalExitLines marks a code that is not an end, and FatalExit tests it before it touches
 * channels or screen.
 */
#include "driver/fatal_exit.h"

#include "platform/console.h"

namespace driver {

std::vector<std::string> FatalExitLines(const std::string& dir, std::int16_t code) {
  switch (code) {
    case 1:
      return {"Can't patch " + dir + "WFNBOSS.EXE", "File may already be patched or wrong version"};
    case 2:
      return {"Wrong Version of WFNBOSS.EXE"};
    case 3:
      return {"Program Terminated without patching WFNBOSS.EXE"};
    case 4:
      return {"FILE NOT FOUND -> " + dir + "WFNBOSS.EXE"};
    default:
      return {};
  }
}

void FatalExit(patch::Channels& channels, platform::TextScreen& screen, const std::string& dir,
               std::int16_t code) {
  const std::vector<std::string> lines = FatalExitLines(dir, code);
  if (lines.empty()) return;
  channels.CloseAllChannels();
  platform::ClearScreen(screen);
  for (const std::string& line : lines) platform::PrintLine(screen, line);
  platform::PrintLine(screen, "");
  // EndProgram throws, so the lines have to be printed and the channels closed before this call.
  program::EndProgram(program::ExitStatus::kNotPatched);
}

}  // namespace driver
