// fontmend: patches WFNBOSS.EXE on the host's drives (on POSIX drive C: is the folder it starts
// in; on Windows the real drives).
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "driver/command_line.h"
#include "driver/end_screen.h"
#include "driver/folder_commands.h"
#include "driver/main_sequence.h"
#include "platform/command_tail.h"
#include "platform/files/host_files.h"
#include "platform/host_console.h"
#include "platform/signals.h"

namespace {

void Write(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

// A run without the screen on folder: its line on standard output, or on standard error for a
// failure.
int RunOnFolder(driver::CommandLineAction action, const std::string& folder) {
  std::string failure;
  const std::unique_ptr<platform::DosFileSystem> files = platform::OpenFolderFiles(folder, failure);
  if (!files) {
    Write(stderr, "fontmend: " + failure + "\n");
    return static_cast<int>(driver::FolderStatus::kCannotStart);
  }
  // --check changes nothing, so a signal may end it at once; the others answer one between
  // their file steps.
  if (action != driver::CommandLineAction::kCheck) platform::InstallSignalFlags();
  const auto betweenFileSteps = [] { platform::ActOnPendingSignal(); };
  driver::FolderEnd end;
  try {
    switch (action) {
      case driver::CommandLineAction::kCheck:
        end = driver::CheckFolder(*files);
        break;
      case driver::CommandLineAction::kPatch:
        end = driver::PatchFolder(*files, betweenFileSteps);
        break;
      default:
        end = driver::RestoreFolder(*files, betweenFileSteps);
        break;
    }
  } catch (const std::exception& failure) {
    Write(stderr, std::string("fontmend: ") + failure.what() + "\n");
    return static_cast<int>(driver::FolderStatus::kCannotStart);
  }
  if (end.isError) {
    Write(stderr, end.line + "\n");
    return end.status;
  }
  // The status tells what was done to the folder, even where its line could not be written.
  driver::WriteInformation(stdout, stderr, end.line + "\n");
  return end.status;
}

}  // namespace

int main(int argc, char** argv) {
  switch (const driver::CommandLine options = driver::ReadCommandLine(argc, argv); options.action) {
    case driver::CommandLineAction::kHelp:
      return driver::WriteInformation(stdout, stderr, driver::UsageText());
    case driver::CommandLineAction::kVersion:
      return driver::WriteInformation(stdout, stderr, driver::VersionText());
    case driver::CommandLineAction::kUnknownOption:
      Write(stderr, driver::UnknownOptionText(options.unknownOption));
      return static_cast<int>(program::ExitStatus::kFailed);
    case driver::CommandLineAction::kExtraOperand:
      Write(stderr, driver::ExtraOperandText(options.unknownOption));
      return static_cast<int>(program::ExitStatus::kFailed);
    case driver::CommandLineAction::kCheck:
    case driver::CommandLineAction::kPatch:
    case driver::CommandLineAction::kRestore:
      return RunOnFolder(options.action, options.folder);
    case driver::CommandLineAction::kRun:
      break;
  }
  // Every end of the full-screen run leaves its lines readable, also in a window of its own.
  const auto endWith = [](int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    platform::HoldEndLines();
    return status;
  };
  if (const auto refusal = platform::HostConsole::CheckCanStart()) {
    Write(stderr, *refusal + "\n");
    return endWith(2);
  }
  std::string failure;
  const std::unique_ptr<platform::DosFileSystem> files = platform::OpenHostFiles(failure);
  if (!files) {
    Write(stderr, "fontmend: " + failure + "\n");
    return endWith(2);
  }

  platform::TextScreen screen;
  program::ProgramEnd end;
  try {
    platform::HostConsole console(screen);
    driver::Machine machine{screen, console, console, console, *files,
                            platform::CommandTail(argc, argv),
                            // A file step may take a while: show what was drawn before it.
                            [&console] {
                              console.Present();
                              platform::ActOnPendingSignal();
                            }};
    driver::MainSequence sequence(machine);
    end = sequence.Run();
    console.Present();
  } catch (const std::exception& failure) {
    // The console was restored when it went out of scope.
    Write(stderr, std::string("fontmend: ") + failure.what() + "\n");
    return endWith(2);
  }

  if (!end.report.empty()) {
    Write(stderr, end.report + "\n");
  } else if (end.status == static_cast<int>(program::ExitStatus::kPatched) ||
             end.status == static_cast<int>(program::ExitStatus::kNotPatched)) {
    for (const std::string& line : driver::EndScreenLines(screen)) Write(stdout, line + "\n");
  }
  return endWith(end.status);
}
