/*
 * Carries a full-screen session from the title to its closing report, and turns run-time errors
 * into another try. Run repeats FromTitleStep: a RunTimeError thrown there goes to Trap, which
 * shows it and lets the loop begin again at the title, while a thrown ProgramEnd leaves the loop
 * and becomes the result. The location prompt works on TargetDir_, and the probe, the file names
 * and the error messages are all built from it. The prompt must come before the probe, and the
 * probe before the patch steps, which run on the folder held when the prompt was answered.
 */
#include "driver/main_sequence.h"

#include "driver/error_trap.h"
#include "driver/fatal_exit.h"
#include "patch/engine.h"
#include "program/run_time_error.h"
#include "screen/help_box.h"
#include "screen/text_window.h"

namespace driver {
namespace {

constexpr std::string_view kTitle = "FONTMEND v2.0";
constexpr std::string_view kLocationPrompt = "WFNBOSS.EXE location?";
constexpr std::string_view kReport = "WFNBOSS.EXE PATCHED - OLD VERSION RENAMED: $FNBOSS.EXE";

int Length(std::string_view text) { return static_cast<int>(text.size()); }

}  // namespace

// The callback refers to the caller's Machine, so that object must outlive this one. The colours
// are placeholders until Run selects them.
MainSequence::MainSequence(Machine& machine)
    : machine_(machine),
      channels_(machine.files),
      ui_{machine.screen, machine.keyboard, machine.display, screen::Colours{}, 0},
      steps_(channels_, [&machine] { machine.betweenFileSteps(); }) {}

program::ProgramEnd MainSequence::Run() {
  try {
    platform::ClearScreen(machine_.screen);
    ui_.colours = screen::SelectColours(machine_.display, machine_.commandTail);
    const screen::Colours& colours = ui_.colours;
    screen::ClearWindow(machine_.screen, 1, 1, 25, 80, colours.NormalAttr);
    // Only an exception leaves this loop. Trap runs inside the outer try, so a ProgramEnd it
    // throws is caught below like one from the title step.
    for (;;) {
      try {
        FromTitleStep();
      } catch (const program::RunTimeError& failure) {
        Trap(failure.ErrorNumber);
      }
    }
  } catch (const program::ProgramEnd& end) {
    // Every end closes what is still open; a failure to close changes nothing about the end.
    try {
      channels_.CloseAllChannels();
    } catch (const program::RunTimeError&) {
    }
    return WithSignalReport(end);
  }
}

program::ProgramEnd MainSequence::WithSignalReport(program::ProgramEnd end) const {
  // Only a termination signal ends the run with a status above 128.
  if (end.status > 128 && end.report.empty()) {
    // Status 130, for example, is reported as signal 2. An end that already has a report keeps it.
    end.report = SignalReport(end.status - 128, steps_.Stage(), steps_.Names());
  }
  return end;
}

// Channels are closed before the pause, so the next try starts without those of the failed one. A
// second run-time error in here, such as a failing close, ends the run with both numbers instead
// of looping.
void MainSequence::Trap(int errorNumber) {
  const screen::Colours& colours = ui_.colours;
  try {
    ShowStatus(machine_.screen, colours, ErrorMessage(errorNumber, TargetDir_), -1);
    channels_.CloseAllChannels();
    ErrorPause(machine_.clock, machine_.display);
    screen::ClearWindow(machine_.screen, 18, 1, 18, 80, colours.NormalAttr);
  } catch (const program::RunTimeError& second) {
    throw program::ProgramEnd{static_cast<int>(program::ExitStatus::kFailed),
                              "FONTMEND: run-time error " + std::to_string(second.ErrorNumber) +
                                  " while reporting run-time error " + std::to_string(errorNumber) +
                                  "; stopped."};
  }
}

void MainSequence::FatalExit(const std::string& dir, std::int16_t code) {
  driver::FatalExit(channels_, machine_.screen, dir, code);
}

void MainSequence::AskTargetDir(const platform::DosCurrentDirectory& current) {
  if (screen::AskLocation(ui_, TargetDir_, std::string(kLocationPrompt), current) ==
      screen::EditEnd::kEscaped) {
    FatalExit(TargetDir_, 3);
  }
  // The folder is resolved here, once: whatever is done to its path later, the run acts on it.
  steps_.HoldFolder(TargetDir_);
}

// Nothing is inserted between the parts, so TargetDir_ must end in its separator: "C:\" gives
// "C:\WFNBOSS.EXE".
std::string MainSequence::Name(std::string_view fixedName) const {
  return TargetDir_ + std::string(fixedName);
}

void MainSequence::FromTitleStep() {
  platform::TextScreen& screen = machine_.screen;
  const screen::Colours& colours = ui_.colours;
  const platform::DosCurrentDirectory current = machine_.files.CurrentDirectory();

  screen::PlaceCursor(screen, {.row = 2, .column = screen::CentreColumn(Length(kTitle))});
  screen::PutText(screen, kTitle, colours.TitleAttr);
  screen::ShowHelpBox(screen, colours);
  AskTargetDir(current);

  machine_.betweenFileSteps();
  CheckTarget();
  // A length of 0 is what counts as not located. The alert is drawn before the prompt and its text
  // cleared only after the answer, so it stays readable while the user types.
  while (TargetLength_ == 0) {
    screen::ClearWindow(screen, 14, 6, 17, 74, colours.AlertAttr);
    screen::PlaceCursor(screen, {.row = 15, .column = 8});
    screen::PutText(screen, "Can't locate WFNBOSS.EXE in the Drive and Directory you specified",
                    colours.AlertAttr);
    screen::PlaceCursor(screen, {.row = 16, .column = 13});
    screen::PutText(screen, "Please Re-enter Drive and Directory or press ESC to Quit",
                    colours.AlertAttr);
    AskTargetDir(current);
    screen::ClearWindow(screen, 15, 3, 18, 77, colours.NormalAttr);
    screen::ShowHelpBox(screen, colours);
    machine_.betweenFileSteps();
    CheckTarget();
  }

  screen::PlaceCursor(screen, {.row = 20, .column = screen::CentreColumn(15)});
  // Bit 0x80 of a text-mode attribute makes the text blink.
  screen::PutText(screen, "* Please Wait *", colours.TitleAttr | 0x80);

  switch (steps_.Run()) {
    case PatchEnd::kBackupExists:
      machine_.display.Beep();
      platform::ClearScreen(screen);
      // main copies the final screen to standard output for this exit status, so the screen is
      // cleared first and these lines are what the user keeps.
      platform::PrintLine(screen, Name(kBackupName) + " Already Exists");
      platform::PrintLine(screen, "Please Rename or Move File and Start Over");
      platform::PrintLine(screen, "");
      // The case has no break and relies on EndProgram not returning.
      program::EndProgram(program::ExitStatus::kNotPatched);
    case PatchEnd::kTargetEmpty:
      FatalExit(TargetDir_, 4);
      break;
    case PatchEnd::kFirstSignatureMissing:
    case PatchEnd::kReplacementTextMissing:
      FatalExit(TargetDir_, 1);
      break;
    case PatchEnd::kSecondSignatureMissing:
      FatalExit(TargetDir_, 2);
      break;
    case PatchEnd::kTargetEmptyAtCopy:
      platform::ClearScreen(screen);
      platform::PrintLine(screen, "Program Aborted - File Not Found");
      program::EndProgram(program::ExitStatus::kNotPatched);
    case PatchEnd::kPatched:
      break;
  }
  Report();
}

void MainSequence::CheckTarget() { TargetLength_ = steps_.ProbeLength(Name(patch::kTargetName)); }

// Closing comes first so that a failing close reaches the trap before the screen has claimed
// success.
void MainSequence::Report() {
  platform::TextScreen& screen = machine_.screen;
  const screen::Colours& colours = ui_.colours;
  channels_.CloseAllChannels();
  platform::ClearScreen(screen);
  screen::ClearWindow(screen, 1, 1, 1, 80, colours.NormalAttr);
  screen::PlaceCursor(screen, {.row = 1, .column = screen::CentreColumn(Length(kReport))});
  screen::PutText(screen, kReport, colours.NormalAttr);
  screen::PlaceCursor(screen, {.row = 3, .column = 1, .visible = 1});
  program::EndProgram(program::ExitStatus::kPatched);
}

}  // namespace driver
