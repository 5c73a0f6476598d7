// The whole run, from start-up to one of its ends, with the error trap around it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "driver/patch_steps.h"
#include "patch/channels.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/files/current_directory.h"
#include "platform/files/dos_file_system.h"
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
  platform::DosFileSystem& files;
  std::string commandTail;
  // Called between file steps, where the files are in a state the run may end in (the terminal
  // acts on a pending termination signal there); never between the two renames of the install.
  std::function<void()> betweenFileSteps = [] {};
};

class MainSequence {
 public:
  explicit MainSequence(Machine& machine);

  // Runs until one of the ends and tells which: its exit status, and a report line when the end
  // is not shown on the screen (a failure inside the error trap, or what a termination signal
  // left of the target).
  program::ProgramEnd Run();

  const std::string& TargetDir() const { return TargetDir_; }

 private:
  [[noreturn]] void FromTitleStep();
  // The location prompt for TargetDir; Esc ends the run there (FatalExit code 3).
  void AskTargetDir(const platform::DosCurrentDirectory& current);
  void CheckTarget();
  [[noreturn]] void Report();
  void Trap(int errorNumber);
  // The end, with the signal report line when a termination signal ended the run.
  program::ProgramEnd WithSignalReport(program::ProgramEnd end) const;
  void FatalExit(const std::string& dir, std::int16_t code);
  std::string Name(std::string_view fixedName) const;

  Machine& machine_;
  patch::Channels channels_;
  screen::Ui ui_;
  std::string TargetDir_;
  std::int32_t TargetLength_ = 0;
  PatchSteps steps_;
};

}  // namespace driver
