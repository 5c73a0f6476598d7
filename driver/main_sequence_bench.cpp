// A whole run in-process (Enter at the prompt, the 200 KB sample patched and installed) in a
// folder that holds 200,000 other files, beside the same run in an empty folder: what the
// lookups of a run cost where the folder is large.
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "driver/main_sequence.h"
#include "platform/files/dos_files_posix.h"
#include "platform/files/host_calls_posix.h"
#include "screen/line_editor.h"
#include "tests/support/crowded_folder.h"
#include "tests/support/fakes.h"
#include "tests/support/sample_target.h"

namespace {

using screen::kEnter;

void Fail(const std::string& what) {
  std::fprintf(stderr, "main_sequence_bench: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(2);
}

void BM_WholeRun(benchmark::State& state) {
  static testsupport::CrowdedFolders folders;
  const std::string& folder = folders.Folder(static_cast<int>(state.range(0)));
  const std::string target = testsupport::MakeSampleTarget({});
  platform::PosixHostCalls host;
  for (auto _ : state) {
    state.PauseTiming();
    testsupport::WriteHostFile(folder + "/WFNBOSS.EXE", target);
    std::filesystem::remove(folder + "/$FNBOSS.EXE");
    platform::TextScreen screen;
    testsupport::ScriptedKeyboard keyboard{{kEnter}};
    testsupport::FakeClock clock{3600.0, 0.05};
    testsupport::RecordingDisplay display;
    platform::PosixDosFiles files(host, folder);
    driver::Machine machine{screen, keyboard, clock, display, files, "", [] {}};
    state.ResumeTiming();

    const program::ProgramEnd end = driver::MainSequence(machine).Run();

    state.PauseTiming();
    if (end.status != 0) Fail("the run ended with " + std::to_string(end.status));
    state.ResumeTiming();
  }
}

BENCHMARK(BM_WholeRun)->Arg(0)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
