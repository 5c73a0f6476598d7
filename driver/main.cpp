// fontmend: patches WFNBOSS.EXE on the host's drives (on POSIX drive C: is the folder it starts
// in).
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "driver/command_line.h"
#include "driver/end_screen.h"
#include "driver/main_sequence.h"
#include "platform/command_tail.h"
#include "platform/files/host_files.h"
#include "platform/host_console.h"
#include "platform/signals.h"

namespace {

void Write(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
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
    case driver::CommandLineAction::kRun:
      break;
  }
  if (const auto refusal = platform::HostConsole::CheckCanStart()) {
    Write(stderr, *refusal + "\n");
    return 2;
  }
  std::string failure;
  const std::unique_ptr<platform::DosFileSystem> files = platform::OpenHostFiles(failure);
  if (!files) {
    Write(stderr, "fontmend: " + failure + "\n");
    return 2;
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
    return 2;
  }

  if (!end.report.empty()) {
    Write(stderr, end.report + "\n");
  } else if (end.status == static_cast<int>(program::ExitStatus::kPatched) ||
             end.status == static_cast<int>(program::ExitStatus::kNotPatched)) {
    for (const std::string& line : driver::EndScreenLines(screen)) Write(stdout, line + "\n");
  }
  std::fflush(stdout);
  return end.status;
}
