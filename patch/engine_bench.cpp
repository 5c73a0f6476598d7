// The engine beside the machine's floor, on data of three kinds: the generated sample (whose
// filler holds none of the texts' first bytes), uniformly random bytes, and executable-like
// bytes (zeros, opcodes and ASCII strings, with "C" about 10 and "F" about 6 times per 4 KiB).
// - Search/KIND/TEXT: one block search over 16 MiB in memory, for FindInBlock, its
//   first-and-last-byte filter alone, a memchr loop alone and the C library's memmem.
// - Engine/KIND/MiB/WAY: the signature scan and the streamed copy with its passes, then the
//   work file's fsync (as the install makes it), with the work file made as the host makes it
//   (WAY 0: a clone where the file system shares blocks, else copy_file_range, the changes
//   written over it), by writes of every byte (WAY 1: no clone, no copy_file_range), or by the
//   kernel's copy (WAY 2: the clone refused, copy_file_range, which copies where the file system
//   cannot share); Floor/KIND/MiB: copy_file_range of the target, fsync, and one FindInBlock
//   scan of the bytes held in memory.
// After the timings, the peak resident memory of one engine run is measured in a fresh
// process on targets of 1 MiB and 1 GiB.
//
//   engine_bench [benchmark flags]     timings, then peak memory
//   engine_bench --peak-memory FOLDER  one run of the engine on FOLDER/WFNBOSS.EXE
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "patch/block_search.h"
#include "patch/channels.h"
#include "patch/engine.h"
#include "platform/files/dos_files_posix.h"
#include "platform/files/host_calls_posix.h"
#include "tests/support/bench_targets.h"
#include "tests/support/sample_target.h"

namespace {

constexpr std::int64_t kMiB = 1024 * 1024;

enum Kind { kSample, kRandom, kExecutable };
const char* const kKindNames[] = {"sample", "random", "executable"};

void Fail(const std::string& what) {
  std::fprintf(stderr, "engine_bench: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(2);
}

std::uint64_t Next(std::uint64_t& state) {
  state = state * 6364136223846793005ull + 1442695040888963407ull;
  return state >> 33;
}

// Bytes of the kind, with the five texts planted a few times each.
std::string Bytes(Kind kind, std::int64_t size) {
  testsupport::SampleOptions options;
  options.size = size;
  options.seed = static_cast<std::uint64_t>(size);
  if (kind == kSample) return testsupport::MakeSampleTarget(options);
  static const char kStrings[] =
      "Copyright (C) File Format Font Character Code Cannot open file %s\n"
      "ComponentFactory FreeLibrary CreateFileA CloseHandle GetProcAddress FindFirstFile ";
  static const unsigned char kOpcodes[] = {0x8B, 0x89, 0x48, 0xFF, 0xE8, 0x83, 0x74, 0x75,
                                           0x0F, 0xC3, 0x55, 0x5D, 0x01, 0x04, 0x10, 0x20};
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::uint64_t state = 12345;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::uint64_t pick = Next(state);
    if (kind == kRandom) {
      bytes[i++] = static_cast<char>(pick);
    } else if (pick % 1000 < 450) {
      bytes[i++] = '\0';
    } else if (pick % 1000 < 992) {
      bytes[i++] = static_cast<char>(kOpcodes[(pick >> 8) % sizeof kOpcodes]);
    } else {
      // A run of string bytes, as tables of names and messages hold them.
      const std::size_t from = (pick >> 8) % (sizeof kStrings - 1);
      for (std::size_t k = 0; k < 6 && i < bytes.size(); ++k, ++i) {
        bytes[i] = kStrings[(from + k) % (sizeof kStrings - 1)];
      }
    }
  }
  std::vector<std::string_view> texts(std::begin(patch::kSignatures), std::end(patch::kSignatures));
  for (const patch::PatchRule& rule : patch::kPatchRules) texts.push_back(rule.search);
  for (std::size_t k = 0; k < texts.size(); ++k) {
    for (std::size_t copy = 0; copy < 3; ++copy) {
      const std::size_t at = (k * 3 + copy + 1) * bytes.size() / 17;
      bytes.replace(at, texts[k].size(), texts[k]);
    }
  }
  return bytes;
}

const std::string& Data(Kind kind, std::int64_t size) {
  static std::map<std::pair<int, std::int64_t>, std::string> made;
  std::string& bytes = made[{kind, size}];
  if (bytes.empty()) bytes = Bytes(kind, size);
  return bytes;
}

// WFNBOSS.EXE of the kind and size, each in a folder of its own on the disk.
const std::string& Folder(Kind kind, std::int64_t mebibytes) {
  static testsupport::BenchTargets targets;
  return targets.Folder(kKindNames[kind] + std::to_string(mebibytes), mebibytes * kMiB,
                        [kind](std::int64_t size) { return Data(kind, size); });
}

int OpenOrFail(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags, 0644);
  if (fd < 0) Fail("open " + path);
  return fd;
}

void SyncOrFail(const std::string& path) {
  const int fd = OpenOrFail(path, O_RDONLY);
  if (fsync(fd) != 0) Fail("fsync");
  close(fd);
}

// The host calls with the clone refused: as a kernel without it (way 1: copy_file_range refused
// too, so every byte is written), or as a file system that shares but not the range asked for
// (way 2: copy_file_range takes over).
class WayHostCalls : public platform::PosixHostCalls {
 public:
  explicit WayHostCalls(int way) : way_(way) {}
  int CloneRange(int from, int to, std::int64_t offset, std::int64_t size) override {
    if (way_ == 0) return PosixHostCalls::CloneRange(from, to, offset, size);
    return way_ == 1 ? -EOPNOTSUPP : -EINVAL;
  }
  std::int64_t CopyFileRange(int from, int to, std::int64_t offset, std::size_t size) override {
    if (way_ == 1) return -ENOSYS;
    return PosixHostCalls::CopyFileRange(from, to, offset, size);
  }

 private:
  int way_;
};

// The engine's work on drive C: = folder, as a run makes it up to the install's flush, with the
// work file made the way of WayHostCalls.
void RunEngine(const std::string& folder, int way = 0) {
  WayHostCalls host(way);
  platform::PosixDosFiles files(host, folder);
  patch::Channels channels(files);
  patch::ScanKept kept;
  const auto found = patch::FindSignatures(channels, "C:\\", {}, {}, &kept);
  if (found[0] != patch::Finding::kFound || found[1] != patch::Finding::kFound) std::abort();
  if (patch::CopyAndPatchWorkFile(channels, "C:\\", {}, {}, &kept) != patch::Finding::kFound) {
    std::abort();
  }
}

// How a search is made: all occurrences of text in block, left to right.
using Search = std::size_t (*)(std::string_view, std::string_view, std::size_t);

std::size_t MemchrOnly(std::string_view block, std::string_view text, std::size_t from) {
  for (const char* at = block.data() + from;;) {
    const char* end = block.data() + block.size() - text.size() + 1;
    if (at >= end) return std::string_view::npos;
    at =
        static_cast<const char*>(std::memchr(at, text.front(), static_cast<std::size_t>(end - at)));
    if (at == nullptr) return std::string_view::npos;
    if (std::memcmp(at, text.data(), text.size()) == 0)
      return static_cast<std::size_t>(at - block.data());
    ++at;
  }
}

std::size_t Memmem(std::string_view block, std::string_view text, std::size_t from) {
  const void* hit = memmem(block.data() + from, block.size() - from, text.data(), text.size());
  return hit == nullptr ? std::string_view::npos
                        : static_cast<std::size_t>(static_cast<const char*>(hit) - block.data());
}

int CountAll(std::string_view bytes, std::string_view text, Search search) {
  int count = 0;
  for (std::size_t at = search(bytes, text, 0); at != std::string_view::npos;
       at = search(bytes, text, at + 1)) {
    ++count;
  }
  return count;
}

const Search kSearches[] = {patch::FindInBlock, patch::FindByFirstAndLastByte, MemchrOnly, Memmem};
const char* const kSearchNames[] = {"FindInBlock", "FirstAndLast", "MemchrOnly", "Memmem"};

// range(0): kind, range(1): search, range(2): text (0 "WFN Boss", 1 pass 1, 3 pass 3).
void BM_Search(benchmark::State& state) {
  const std::string& bytes = Data(static_cast<Kind>(state.range(0)), 16 * kMiB);
  const Search search = kSearches[state.range(1)];
  const std::string_view text =
      state.range(2) == 0 ? patch::kSignatures[0] : patch::kPatchRules[state.range(2) - 1].search;
  // In blocks of a pass, as the engine searches.
  for (auto _ : state) {
    int found = 0;
    for (std::size_t at = 0; at < bytes.size(); at += patch::kPatchBlockSize) {
      found += CountAll(std::string_view(bytes).substr(at, patch::kPatchBlockSize), text, search);
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.SetLabel(std::string(kKindNames[state.range(0)]) + " " + kSearchNames[state.range(1)] +
                 " \"" + std::string(text) + "\"");
  state.counters["first_per_4KiB"] =
      static_cast<double>(std::count(bytes.begin(), bytes.end(), text.front())) * 4096.0 /
      bytes.size();
}

void SearchArguments(benchmark::internal::Benchmark* bench) {
  for (int kind = 0; kind < 3; ++kind) {
    for (int search = 0; search < 4; ++search) {
      for (int text : {0, 1, 3}) bench->Args({kind, search, text});
    }
  }
}

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(1) * kMiB);
  state.SetLabel(kKindNames[state.range(0)]);
}

// range(0): kind, range(1): MiB, range(2): the way the work file is made (WayHostCalls).
void BM_Engine(benchmark::State& state) {
  const std::string& folder = Folder(static_cast<Kind>(state.range(0)), state.range(1));
  const int way = static_cast<int>(state.range(2));
  for (auto _ : state) {
    RunEngine(folder, way);
    SyncOrFail(folder + "/FONTMEND.TMP");
  }
  SetBytes(state);
  static const char* const kWays[] = {", as the host makes it", ", every byte written",
                                      ", the kernel's copy"};
  state.SetLabel(std::string(kKindNames[state.range(0)]) + kWays[way]);
}

void BM_Floor(benchmark::State& state) {
  const Kind kind = static_cast<Kind>(state.range(0));
  const std::string& folder = Folder(kind, state.range(1));
  const std::string& bytes = Data(kind, std::min<std::int64_t>(state.range(1), 64) * kMiB);
  for (auto _ : state) {
    const int source = OpenOrFail(folder + "/WFNBOSS.EXE", O_RDONLY);
    const int work = OpenOrFail(folder + "/FONTMEND.TMP", O_WRONLY | O_CREAT | O_TRUNC);
    for (off_t left = state.range(1) * kMiB; left > 0;) {
      const ssize_t copied =
          copy_file_range(source, nullptr, work, nullptr, static_cast<std::size_t>(left), 0);
      if (copied <= 0) Fail("copy_file_range");
      left -= copied;
    }
    if (fsync(work) != 0) Fail("fsync");
    close(source);
    close(work);
    int found = 0;
    for (std::int64_t done = 0; done < state.range(1) * kMiB;
         done += static_cast<std::int64_t>(bytes.size())) {
      found += CountAll(bytes, patch::kPatchRules[1].search, patch::FindInBlock);
    }
    benchmark::DoNotOptimize(found);
  }
  SetBytes(state);
}

BENCHMARK(BM_Search)->Apply(SearchArguments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine)
    ->ArgsProduct({{0, 1, 2}, {1, 64, 256}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor)->ArgsProduct({{0, 1, 2}, {1, 64}})->Unit(benchmark::kMillisecond);

// The peak resident set of this process so far, in KiB.
long PeakKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// One engine run in this fresh process.
int PeakMemoryRun(const std::string& folder) {
  const long before = PeakKiB();
  RunEngine(folder);
  const long after = PeakKiB();
  std::printf("peak memory, %s: VmHWM %ld KiB before the run, %ld KiB after (+%ld KiB)\n",
              folder.c_str(), before, after, after - before);
  return 0;
}

void ReportPeakMemory() {
  for (std::int64_t mebibytes : {1, 1024}) {
    const std::string folder = Folder(kSample, mebibytes);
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
      std::fprintf(stderr, "engine_bench: the peak-memory run of %ld MiB failed\n",
                   static_cast<long>(mebibytes));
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
