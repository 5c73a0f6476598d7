// A full-screen run on the real console and the Windows host in the current directory, as
// fontmend.exe makes it, whose console goes away under it: the process leaves its console
// (FreeConsole) at the copy's first write, so that every console call after fails as with a
// console host that is gone. The run ends with its status and its line on standard error.
#include <windows.h>

#include <cstdio>
#include <string>

#include "driver/main_sequence.h"
#include "platform/console/console_windows.h"
#include "platform/files/dos_files.h"
#include "platform/files/file_host_windows.h"
#include "platform/signals.h"
#include "tests/support/faulty_file_host.h"

namespace {

class ConsoleGoneAtTheFirstWrite : public testsupport::FaultyFileHost {
 public:
  using FaultyFileHost::FaultyFileHost;
  program::FileError Write(platform::FileHandle file, std::int64_t offset, const char* data,
                           std::size_t size, std::size_t& count) override {
    if (!gone_) gone_ = FreeConsole() != 0;
    return FaultyFileHost::Write(file, offset, data, size, count);
  }

 private:
  bool gone_ = false;
};

}  // namespace

int main() {
  if (const auto refusal = platform::WindowsConsole::CheckCanStart()) {
    std::fprintf(stderr, "%s\n", refusal->c_str());
    return 2;
  }
  platform::WindowsFileHost host;
  ConsoleGoneAtTheFirstWrite leaving(host);
  platform::DosFiles files(leaving);
  platform::TextScreen screen;
  program::ProgramEnd end;
  {
    platform::WindowsConsole console(screen);
    driver::Machine machine{screen, console, console, console, files, "", [&console] {
                              console.Present();
                              platform::ActOnPendingSignal();
                            }};
    end = driver::MainSequence(machine).Run();
  }
  if (!end.report.empty()) std::fprintf(stderr, "%s\n", end.report.c_str());
  return end.status;
}
