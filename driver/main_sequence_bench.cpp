// A whole run in-process (Enter at the prompt, the 200 KB sample patched and installed) in a
// folder that holds 200,000 other files, beside the same run in an empty folder: what the
// lookups of a run cost where the folder is large. And the run through C:\LONGFO~1\ typed at the
// prompt, the target in "Long Folder" among those files: the alias costs one listing.
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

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

// Whole runs in folder with the keys given, the target written to targetFolder before each.
void WholeRuns(benchmark::State& state, const std::string& folder, const std::string& targetFolder,
               const std::vector<platform::KeyCode>& keys) {
  const std::string target = testsupport::MakeSampleTarget({});
  platform::PosixHostCalls host;
  for (auto _ : state) {
    state.PauseTiming();
    testsupport::WriteHostFile(targetFolder + "/WFNBOSS.EXE", target);
    std::filesystem::remove(targetFolder + "/$FNBOSS.EXE");
    platform::TextScreen screen;
    testsupport::ScriptedKeyboard keyboard{keys};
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

testsupport::CrowdedFolders& TheFolders() {
  static testsupport::CrowdedFolders folders;
  return folders;
}

void BM_WholeRun(benchmark::State& state) {
  const std::string& folder = TheFolders().Folder(static_cast<int>(state.range(0)));
  WholeRuns(state, folder, folder, {kEnter});
}

void BM_WholeRunThroughAlias(benchmark::State& state) {
  const std::string& folder = TheFolders().Folder(static_cast<int>(state.range(0)));
  const std::string longFolder = folder + "/Long Folder";
  std::filesystem::create_directories(longFolder);
  std::vector<platform::KeyCode> keys;
  for (char c : std::string("LONGFO~1\\")) keys.push_back(static_cast<unsigned char>(c));
  keys.push_back(kEnter);
  WholeRuns(state, folder, longFolder, keys);
}

BENCHMARK(BM_WholeRun)->Arg(0)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WholeRunThroughAlias)
    ->Arg(0)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
