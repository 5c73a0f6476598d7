// The whole run, from start-up to one of its ends, with the error trap around it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "patch/channels.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/current_directory.h"
#include "platform/display.h"
#include "platform/dos_files.h"
#include "platform/keyboard.h"
#include "platform/text_screen.h"
#include "screen/colours.h"
#include "screen/line_editor.h"
#include "screen/location_prompt.h"

namespace driver {

// Everything the run works with. The terminal provides the screen's presentation, the keyboard,
// the clock and the display; tests provide fakes and a temporary folder as drive C:.
struct Machine {
  platform::TextScreen& screen;
  platform::Keyboard& keyboard;
  platform::Clock& clock;
  platform::Display& display;
  platform::DosFiles& files;
  std::string commandTail;
  // Called between file steps, where the files are in a state the run may end in (the terminal
  // acts on a pending termination signal there); never between the two renames of the install.
  std::function<void()> betweenFileSteps = [] {};
};

class MainSequence {
 public:
  explicit MainSequence(Machine& machine);

  // Runs until one of the ends and tells which: its exit status, and a report line when the end
  // is not shown on the screen (a failure inside the error trap).
  platform::ProgramEnd Run();

  const std::string& TargetDir() const { return TargetDir_; }

 private:
  [[noreturn]] void FromTitleStep();
  // Opens name on channel 1 (creating it empty when it is missing), takes its length, closes it.
  std::int32_t ProbeLength(const std::string& name);
  void CheckTarget();
  void CheckBackupName();
  void Install();
  [[noreturn]] void Report();
  void Trap(int errorNumber);
  void FatalExit(const std::string& dir, std::int16_t code);
  std::string Name(std::string_view fixedName) const;

  Machine& machine_;
  patch::Channels channels_;
  screen::Ui ui_;
  std::string TargetDir_;
  std::int32_t TargetLength_ = 0;
};

}  // namespace driver
