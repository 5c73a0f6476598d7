// An engine benchmark: the whole run, from the Enter at the prompt to its end (the target
// checked, the backup name checked, the signatures, the streamed copy with its passes, the flush
// and the install), in this process with the screen and keyboard in memory, beside `cp` + fsync
// of the copy: on generated targets of 400 KiB, 64 MiB and 512 MiB in a folder on the disk, the
// page cache warm. It counts cp's start but not the program's, and has no terminal: what a user
// meets is what scripts/bench-whole-run times, the real binary on a pseudo-terminal.
//
//   whole_run_bench [benchmark flags]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "driver/main_sequence.h"
#include "platform/files/dos_files_posix.h"
#include "platform/files/host_calls_posix.h"
#include "tests/support/bench_targets.h"
#include "tests/support/fakes.h"
#include "tests/support/sample_target.h"

namespace {

constexpr std::int64_t kKiB = 1024;

void Fail(const std::string& what) {
  std::fprintf(stderr, "whole_run_bench: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(2);
}

// WFNBOSS.EXE of kibibytes KiB, the generated sample (repeated past 64 MiB).
const std::string& Folder(std::int64_t kibibytes) {
  static testsupport::BenchTargets targets;
  return targets.Folder(std::to_string(kibibytes), kibibytes * kKiB, [](std::int64_t size) {
    testsupport::SampleOptions options;
    options.size = size;
    return testsupport::MakeSampleTarget(options);
  });
}

// The original back under its name, the patched copy gone.
void Restore(const std::string& folder) {
  if (std::filesystem::exists(folder + "/$FNBOSS.EXE")) {
    std::filesystem::remove(folder + "/WFNBOSS.EXE");
    std::filesystem::rename(folder + "/$FNBOSS.EXE", folder + "/WFNBOSS.EXE");
  }
}

void BM_WholeRun(benchmark::State& state) {
  const std::string& folder = Folder(state.range(0));
  platform::PosixHostCalls host;
  platform::PosixDosFiles files(host, folder);
  for (auto _ : state) {
    state.PauseTiming();
    Restore(folder);
    platform::TextScreen screen;
    testsupport::ScriptedKeyboard keyboard({13});
    testsupport::FakeClock clock;
    testsupport::RecordingDisplay display;
    driver::Machine machine{screen, keyboard, clock, display, files, ""};
    driver::MainSequence sequence(machine);
    state.ResumeTiming();
    if (sequence.Run().status != 0) Fail("the run did not patch");
  }
  Restore(folder);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0) * kKiB);
}

void BM_CpAndFsync(benchmark::State& state) {
  const std::string& folder = Folder(state.range(0));
  const std::string source = folder + "/WFNBOSS.EXE";
  const std::string copy = folder + "/COPY.EXE";
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(copy);
    state.ResumeTiming();
    char cp[] = "cp";
    std::string from = source;
    std::string to = copy;
    char* argv[] = {cp, from.data(), to.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "cp", nullptr, nullptr, argv, environ) != 0) Fail("posix_spawn cp");
    int status = 0;
    if (waitpid(child, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      Fail("cp");
    }
    const int fd = open(copy.c_str(), O_RDONLY);
    if (fd < 0 || fsync(fd) != 0) Fail("fsync");
    close(fd);
  }
  std::filesystem::remove(copy);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0) * kKiB);
}

BENCHMARK(BM_WholeRun)->Arg(400)->Arg(64 * 1024)->Arg(512 * 1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CpAndFsync)->Arg(400)->Arg(64 * 1024)->Arg(512 * 1024)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
