// The engine on generated targets of 1 MiB and 64 MiB, each beside its floor: the same reads and
// writes with the same block sizes made with plain POSIX calls and nothing else. After the
// timings the peak memory of a whole engine run is measured in a fresh process for each size.
//
//   engine_bench [benchmark flags]     timings, then peak memory
//   engine_bench --peak-memory FOLDER  one run of the engine on FOLDER/WFNBOSS.EXE
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "patch/channels.h"
#include "patch/engine.h"
#include "platform/dos_files_posix.h"
#include "platform/fakes.h"
#include "platform/host_calls.h"
#include "tests/support/sample_target.h"

namespace {

constexpr std::int64_t kMiB = 1024 * 1024;

void Fail(const std::string& what) {
  std::fprintf(stderr, "engine_bench: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(2);
}

// The generated targets, one folder each, made on first use in a temporary folder on the disk.
class Samples {
 public:
  ~Samples() {
    if (!root_.empty()) std::filesystem::remove_all(root_);
  }
  // The host folder holding WFNBOSS.EXE of mebibytes MiB (and its FONTMEND.TMP).
  const std::string& Folder(int mebibytes) {
    std::string& folder = folders_[mebibytes];
    if (!folder.empty()) return folder;
    if (root_.empty()) {
      char pattern[] = "/var/tmp/engine_bench.XXXXXX";
      if (mkdtemp(pattern) == nullptr) Fail("mkdtemp");
      root_ = pattern;
    }
    folder = root_ + "/" + std::to_string(mebibytes);
    std::filesystem::create_directory(folder);
    testsupport::SampleOptions options;
    options.size = mebibytes * kMiB;
    options.seed = static_cast<std::uint64_t>(mebibytes);
    testsupport::WriteHostFile(folder + "/WFNBOSS.EXE", testsupport::MakeSampleTarget(options));
    return folder;
  }

 private:
  std::string root_;
  std::map<int, std::string> folders_;
};

Samples& TheSamples() {
  static Samples samples;
  return samples;
}

// The engine on drive C: = folder.
struct Engine {
  explicit Engine(const std::string& folder) : files(host, folder) {}
  platform::PosixHostCalls host;
  platform::PosixDosFiles files;
  patch::Channels channels{files};
  platform::TextScreen screen;
  platform::RecordingDisplay display;
  patch::EngineContext context{channels, screen, display,
                               [](const std::string&, std::int16_t) { std::abort(); }};
};

void RunSignatures(Engine& engine) {
  for (std::string_view text : patch::kSignatures) {
    std::int16_t status = 0;
    patch::FindSignature(engine.context, "C:\\", text, status);
    if (status != patch::kSignatureFound) std::abort();
  }
}

void RunPasses(Engine& engine) {
  for (const patch::PatchRule& rule : patch::kPatchRules) {
    std::int16_t result = 0;
    patch::PatchWorkFile(engine.context, "C:\\", rule.search, rule.replacement, result);
    benchmark::DoNotOptimize(result);
  }
}

int OpenOrFail(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags, 0644);
  if (fd < 0) Fail("open " + path);
  return fd;
}

std::int64_t LengthOf(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) Fail("fstat");
  return status.st_size;
}

// The reads of one overlapping block scan: blocks of blockSize, each starting length - 1 bytes
// before the end of the one before, while at least length bytes remain.
void FloorScan(int fd, int blockSize, std::int64_t length, std::vector<char>& block) {
  const std::int64_t fileLength = LengthOf(fd);
  std::int64_t offset = 0;
  while (fileLength - offset >= length) {
    const ssize_t count = pread(fd, block.data(), static_cast<std::size_t>(blockSize), offset);
    if (count < 0) Fail("pread");
    benchmark::DoNotOptimize(block.data());
    offset += count + 1 - length;
  }
}

// The copy's reads and writes: 16384-byte blocks from the target to an emptied work file. The
// work file is emptied and reopened as the engine does it, since ext4 starts writing back early
// when a file emptied by O_TRUNC is closed after new writes.
void FloorCopy(const std::string& folder) {
  std::vector<char> buffer(patch::kPatchBlockSize);
  const int source = OpenOrFail(folder + "/WFNBOSS.EXE", O_RDWR);
  const int empty = OpenOrFail(folder + "/FONTMEND.TMP", O_WRONLY | O_CREAT);
  if (ftruncate(empty, 0) != 0) Fail("ftruncate");
  close(empty);
  const int work = OpenOrFail(folder + "/FONTMEND.TMP", O_RDWR);
  const std::int64_t length = LengthOf(source);
  for (std::int64_t offset = 0; offset < length; offset += patch::kPatchBlockSize) {
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::int64_t>(patch::kPatchBlockSize, length - offset));
    if (pread(source, buffer.data(), count, offset) != static_cast<ssize_t>(count)) Fail("pread");
    if (pwrite(work, buffer.data(), count, offset) != static_cast<ssize_t>(count)) Fail("pwrite");
  }
  close(source);
  close(work);
}

void SetBytes(benchmark::State& state, std::int64_t scans) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * scans * state.range(0) *
                          kMiB);
}

void BM_FindSignature(benchmark::State& state) {
  Engine engine(TheSamples().Folder(static_cast<int>(state.range(0))));
  for (auto _ : state) RunSignatures(engine);
  SetBytes(state, 2);
}

void BM_FindSignatureFloor(benchmark::State& state) {
  const std::string path = TheSamples().Folder(static_cast<int>(state.range(0))) + "/WFNBOSS.EXE";
  std::vector<char> block(patch::kScanBlockSize);
  for (auto _ : state) {
    for (std::string_view text : patch::kSignatures) {
      const int fd = OpenOrFail(path, O_RDWR);
      FloorScan(fd, patch::kScanBlockSize, static_cast<std::int64_t>(text.size()), block);
      close(fd);
    }
  }
  SetBytes(state, 2);
}

void BM_CopyToWorkFile(benchmark::State& state) {
  Engine engine(TheSamples().Folder(static_cast<int>(state.range(0))));
  for (auto _ : state) patch::CopyToWorkFile(engine.context, "C:\\");
  SetBytes(state, 1);
}

void BM_CopyFloor(benchmark::State& state) {
  const std::string folder = TheSamples().Folder(static_cast<int>(state.range(0)));
  for (auto _ : state) FloorCopy(folder);
  SetBytes(state, 1);
}

// Each iteration patches a fresh copy, made outside the timing.
void BM_PatchWorkFile(benchmark::State& state) {
  const std::string folder = TheSamples().Folder(static_cast<int>(state.range(0)));
  Engine engine(folder);
  for (auto _ : state) {
    state.PauseTiming();
    FloorCopy(folder);
    state.ResumeTiming();
    RunPasses(engine);
  }
  SetBytes(state, 3);
}

void BM_PatchWorkFileFloor(benchmark::State& state) {
  const std::string folder = TheSamples().Folder(static_cast<int>(state.range(0)));
  std::vector<char> block(patch::kPatchBlockSize);
  for (auto _ : state) {
    state.PauseTiming();
    FloorCopy(folder);
    state.ResumeTiming();
    for (const patch::PatchRule& rule : patch::kPatchRules) {
      const int fd = OpenOrFail(folder + "/FONTMEND.TMP", O_RDWR);
      FloorScan(fd, patch::kPatchBlockSize, static_cast<std::int64_t>(rule.search.size()), block);
      close(fd);
    }
  }
  SetBytes(state, 3);
}

BENCHMARK(BM_FindSignature)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindSignatureFloor)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyToWorkFile)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyFloor)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatchWorkFile)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatchWorkFileFloor)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);

// The peak resident set of this process so far, in KiB.
long PeakKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// One whole engine run (both scans, the copy, the three passes) in this fresh process.
int PeakMemoryRun(const std::string& folder) {
  const long before = PeakKiB();
  {
    Engine engine(folder);
    RunSignatures(engine);
    patch::CopyToWorkFile(engine.context, "C:\\");
    RunPasses(engine);
  }
  const long after = PeakKiB();
  std::printf("peak memory, %s: VmHWM %ld KiB before the run, %ld KiB after (+%ld KiB)\n",
              folder.c_str(), before, after, after - before);
  return 0;
}

void ReportPeakMemory() {
  for (int mebibytes : {1, 64}) {
    const std::string folder = TheSamples().Folder(mebibytes);
    std::fflush(stdout);
    char self[] = "/proc/self/exe";
    char flag[] = "--peak-memory";
    std::vector<char> argument(folder.begin(), folder.end());
    argument.push_back('\0');
    char* argv[] = {self, flag, argument.data(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, self, nullptr, nullptr, argv, environ) != 0) Fail("posix_spawn");
    int status = 0;
    if (waitpid(child, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "engine_bench: the peak-memory run of %d MiB failed\n", mebibytes);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--peak-memory") == 0) return PeakMemoryRun(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  ReportPeakMemory();
  benchmark::Shutdown();
  return 0;
}
