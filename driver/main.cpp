// fontmend: patches WFNBOSS.EXE in a folder below the one it is started in (drive C:).
#include <unistd.h>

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
#include "platform/dos_files_posix.h"
#include "platform/host_calls.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace {

void Write(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

std::string StartFolder() {
  std::string folder(4096, '\0');
  while (getcwd(folder.data(), folder.size()) == nullptr) {
    if (errno != ERANGE) return {};
    folder.resize(folder.size() * 2);
  }
  folder.resize(std::strlen(folder.c_str()));
  return folder;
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
  if (const auto refusal = platform::Terminal::CheckCanStart()) {
    Write(stderr, *refusal + "\n");
    return 2;
  }
  const std::string driveC = StartFolder();
  if (driveC.empty()) {
    Write(stderr, std::string("fontmend: cannot tell the current folder: ") +
                      std::strerror(errno) + "\n");
    return 2;
  }

  platform::PosixHostCalls host;
  // The drives FONTMEND offers: C:, the folder it was started in.
  platform::PosixDosFiles files(host, {{'C', driveC}});
  platform::TextScreen screen;
  platform::ProgramEnd end;
  try {
    platform::Terminal terminal(screen);
    driver::Machine machine{screen, terminal, terminal, terminal, files,
                            platform::CommandTail(argc, argv),
                            // A file step may take a while: show what was drawn before it.
                            [&terminal] {
                              terminal.Present();
                              platform::ActOnPendingSignal();
                            }};
    driver::MainSequence sequence(machine);
    end = sequence.Run();
    terminal.Present();
  } catch (const std::exception& failure) {
    // The terminal was restored when it went out of scope.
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
