// fontmend: patches WFNBOSS.EXE in a folder below the one it is started in (drive C:).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "driver/command_line.h"
#include "driver/end_screen.h"
#include "driver/main_sequence.h"
#include "platform/command_tail.h"
#include "platform/dos_files.h"
#include "platform/host_console.h"
#include "platform/signals.h"
#include "platform/start_folder.h"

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
      return static_cast<int>(platform::ExitStatus::kFailed);
    case driver::CommandLineAction::kRun:
      break;
  }
  if (const auto refusal = platform::HostConsole::CheckCanStart()) {
    Write(stderr, *refusal + "\n");
    return 2;
  }
  const std::string driveC = platform::StartFolder();
  if (driveC.empty()) {
    Write(stderr,
          std::string("fontmend: cannot tell the current folder: ") + std::strerror(errno) + "\n");
    return 2;
  }

  platform::NativeHostCalls host;
  platform::DosFiles files(host, driveC);
  platform::TextScreen screen;
  platform::ProgramEnd end;
  try {
    platform::HostConsole console(screen);
    driver::Machine machine{screen, console, console, console, files,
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
  } else if (end.status == static_cast<int>(platform::ExitStatus::kPatched) ||
             end.status == static_cast<int>(platform::ExitStatus::kNotPatched)) {
    for (const std::string& line : driver::EndScreenLines(screen)) Write(stdout, line + "\n");
  }
  std::fflush(stdout);
  return end.status;
}
