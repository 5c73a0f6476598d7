#include "driver/main_sequence.h"

#include <array>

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
constexpr std::string_view kBackupName = "$FNBOSS.EXE";
constexpr std::string_view kReport = "WFNBOSS.EXE PATCHED - OLD VERSION RENAMED: $FNBOSS.EXE";

int Length(std::string_view text) { return static_cast<int>(text.size()); }

}  // namespace

MainSequence::MainSequence(Machine& machine)
    : machine_(machine),
      channels_(machine.files),
      ui_{machine.screen, machine.keyboard, machine.display, screen::Colours{}, 0} {}

program::ProgramEnd MainSequence::Run() {
  try {
    platform::ClearScreen(machine_.screen);
    ui_.colours = screen::SelectColours(machine_.display, machine_.commandTail);
    const screen::Colours& colours = ui_.colours;
    screen::ClearWindow(machine_.screen, 1, 1, 25, 80, colours.NormalAttr);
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
    end.report = SignalReport(end.status - 128, installStage_, installNames_);
  }
  return end;
}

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
  channels_.HoldFolderOf(Name(patch::kTargetName));
}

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
  screen::PutText(screen, "* Please Wait *", colours.TitleAttr | 0x80);

  machine_.betweenFileSteps();
  CheckBackupName();

  scannedTarget_.reset();
  const patch::TargetOpenedFn targetOpened = [this](int channel) { TargetOpened(channel); };
  machine_.betweenFileSteps();
  const std::array<patch::Finding, 2> signatures =
      patch::FindSignatures(channels_, TargetDir_, {}, targetOpened);
  if (signatures[0] == patch::Finding::kEmpty) FatalExit(TargetDir_, 4);
  if (signatures[0] == patch::Finding::kMissing) FatalExit(TargetDir_, 1);
  if (signatures[1] == patch::Finding::kMissing) FatalExit(TargetDir_, 2);

  machine_.betweenFileSteps();
  const patch::Finding passes =
      patch::CopyAndPatchWorkFile(channels_, TargetDir_, {}, targetOpened);
  if (passes == patch::Finding::kEmpty) {
    platform::ClearScreen(screen);
    platform::PrintLine(screen, "Program Aborted - File Not Found");
    program::EndProgram(program::ExitStatus::kNotPatched);
  }
  if (passes == patch::Finding::kMissing) {
    channels_.DeleteOpenFile(patch::kWorkChannel);
    FatalExit(TargetDir_, 1);
  }

  machine_.betweenFileSteps();
  Install();
  // A signal during the last flush is answered now, with the line that the file is patched.
  machine_.betweenFileSteps();
  Report();
}

std::int32_t MainSequence::ProbeLength(const std::string& name) {
  channels_.OpenBinary(name, 1);
  const std::int32_t length = channels_.FileLength(1);
  // An empty file, perhaps made by the open itself, is not kept; a file that has taken the name
  // since the open is not this one and stays.
  if (length == 0) channels_.DeleteOpenFile(1);
  channels_.CloseChannel(1);
  return length;
}

void MainSequence::CheckTarget() { TargetLength_ = ProbeLength(Name(patch::kTargetName)); }

void MainSequence::CheckBackupName() {
  platform::TextScreen& screen = machine_.screen;
  if (ProbeLength(Name(kBackupName)) > 0) {
    machine_.display.Beep();
    platform::ClearScreen(screen);
    platform::PrintLine(screen, Name(kBackupName) + " Already Exists");
    platform::PrintLine(screen, "Please Rename or Move File and Start Over");
    platform::PrintLine(screen, "");
    program::EndProgram(program::ExitStatus::kNotPatched);
  }
}

void MainSequence::TargetOpened(int channel) {
  const platform::FileIdentity opened = channels_.Identity(channel);
  if (!scannedTarget_) {
    scannedTarget_ = opened;
  } else if (!platform::SameUnchangedFile(*scannedTarget_, opened)) {
    throw program::RunTimeError(program::kPathFileAccessError);
  }
}

void MainSequence::CheckTargetUnchanged() {
  const std::string target = Name(patch::kTargetName);
  if (!platform::SameUnchangedFile(channels_.NameIdentity(target), scannedTarget_.value())) {
    throw program::RunTimeError(program::kPathFileAccessError);
  }
  // With a twin (WFNBOSS.EXE and wfnboss.exe), the copy could not take the name once the
  // target has left it: the install would stop halfway.
  if (channels_.HostNamesOf(target) > 1) throw program::RunTimeError(program::kFileAlreadyExists);
}

void MainSequence::CheckWorkFileNamed() {
  const platform::FileIdentity held = channels_.Identity(patch::kWorkChannel);
  const platform::FileIdentity named = channels_.NameIdentity(Name(patch::kWorkName));
  if (held.device != named.device || held.fileNumber != named.fileNumber) {
    throw program::RunTimeError(program::kPathFileAccessError);
  }
}

void MainSequence::Install() {
  // The work file is the one the copy made and wrote, still open: the patched program belongs to
  // whom the original did, with its permissions, and reaches the disk before any name changes,
  // so that a power cut can never leave a WFNBOSS.EXE whose bytes are not all there.
  channels_.TakeOwnerAndMode(patch::kWorkChannel, scannedTarget_.value());
  channels_.FlushChannel(patch::kWorkChannel);
  // A signal during the flush is answered before anything is renamed.
  machine_.betweenFileSteps();

  // The backup name must be free for the no-replace rename. A file that took the name since the
  // check and holds bytes belongs to someone else: it is left alone, and the rename below then
  // fails with 58 instead of the file being emptied.
  ProbeLength(Name(kBackupName));

  CheckTargetUnchanged();
  CheckWorkFileNamed();
  // The work file's name reaches the disk before the target's rename can.
  channels_.FlushFolder(Name(patch::kWorkName));
  installNames_ = {Name(patch::kTargetName), Name(kBackupName), Name(patch::kWorkName)};
  channels_.RenameFile(Name(patch::kTargetName), Name(kBackupName));
  installStage_ = InstallStage::kOriginalKept;
  // The file renamed is the one held open: a file put at the work file's name since is not.
  channels_.RenameOpenFile(patch::kWorkChannel, Name(patch::kTargetName));
  installStage_ = InstallStage::kInstalled;
  channels_.FlushFolder(Name(patch::kTargetName));
  channels_.CloseChannel(patch::kWorkChannel);
}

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
