// fontmend: patches WFNBOSS.EXE in a folder below the one it is started in (drive C:).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "driver/end_screen.h"
#include "driver/main_sequence.h"
#include "platform/command_tail.h"
#include "platform/dos_files.h"
#include "platform/host_calls.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: fontmend [/B]\n"
    "\n"
    "Patches WFNBOSS.EXE so that the PostScript Type 1 soft fonts it makes carry the header\n"
    "comment of Windows downloadable soft fonts and no Unique ID entries. The unpatched file is\n"
    "kept as $FNBOSS.EXE beside the patched one.\n"
    "\n"
    "Drive C: is the folder fontmend is started in, and C:\\ its current directory: start it in\n"
    "the folder that holds WFNBOSS.EXE and press Enter at the prompt, or type the location as\n"
    "C:\\SUB\\DIR\\ below that folder. Esc ends without patching.\n"
    "\n"
    "  /B         monochrome colours (also chosen on a terminal without colours or with NO_COLOR)\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "\n"
    "Needs a terminal of at least 80 columns and 25 rows.\n"
    "Exit status: 0 patched; 1 ended without patching; 2 could not start, or failed while\n"
    "reporting a failure; 128 + N ended by signal N.\n";

constexpr std::string_view kVersion = "fontmend 2.0\n";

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
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help") return Write(stdout, kUsage), 0;
    if (argument == "--version") return Write(stdout, kVersion), 0;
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
  platform::DosFiles files(host, driveC);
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
