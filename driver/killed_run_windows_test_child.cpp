// A whole run in-process on the Windows host in the current directory, with Enter four times and
// then Esc, that ends the process as a crash would just before the host call numbered by its
// first argument (counted from the run's first, after the drives were opened). With 0 it runs
// to its end and writes the number of host calls it made to the file its second argument
// names. With --restore first, the run is fontmend --restore's on the current directory instead.
// The test that kills a run at each of its calls starts it (killed_run_windows_test.cpp).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/folder_commands.h"
#include "driver/main_sequence.h"
#include "platform/files/dos_files.h"
#include "platform/files/file_host_windows.h"
#include "screen/line_editor.h"
#include "tests/support/fakes.h"
#include "tests/support/faulty_file_host.h"

// The exit status of a run ended at its call, as a kill would leave it.
constexpr UINT kKilled = 137;

int main(int argc, char** argv) {
  const bool restore = argc > 1 && std::string(argv[1]) == "--restore";
  if (restore) {
    --argc;
    ++argv;
  }
  const int dieAt = argc > 1 ? std::atoi(argv[1]) : 0;
  platform::WindowsFileHost host;
  testsupport::FaultyFileHost counted(host);
  platform::DosFiles files(counted);
  const int startCalls = counted.Calls();
  counted.beforeCall = [&](int number) {
    if (dieAt > 0 && number - startCalls == dieAt) TerminateProcess(GetCurrentProcess(), kKilled);
  };

  int status = 0;
  if (restore) {
    status = driver::RestoreFolder(files).status;
  } else {
    platform::TextScreen screen;
    testsupport::ScriptedKeyboard keyboard(
        {screen::kEnter, screen::kEnter, screen::kEnter, screen::kEnter, screen::kEsc});
    testsupport::FakeClock clock(3600.0, 0.05);
    testsupport::RecordingDisplay display;
    driver::Machine machine{screen, keyboard, clock, display, files, "", [] {}};
    status = driver::MainSequence(machine).Run().status;
  }
  if (argc > 2) {
    if (std::FILE* out = std::fopen(argv[2], "w")) {
      std::fprintf(out, "%d\n", counted.Calls() - startCalls);
      std::fclose(out);
    }
  }
  return status;
}
