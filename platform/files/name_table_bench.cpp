// Looking one DOS name up in a folder of 200,000 other files, beside the same in an empty one:
// the listing alone (the floor of any lookup that lists); a name without "~" that is not there,
// found missing by a scan of the listing; the whole table from one listing with the kinds it
// gives, and the same with each alias candidate's kind asked of stat(2) (what a file system
// whose listing gives no types costs); the naming alone on names in memory; and the exact name
// found without a listing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files/file_host_posix.h"
#include "platform/files/host_calls_posix.h"
#include "platform/files/name_table.h"
#include "tests/support/crowded_folder.h"

namespace {

constexpr char kTarget[] = "WFNBOSS.EXE";
constexpr char kMissing[] = "FONTMEND.TMP";

void Fail(const std::string& what) {
  std::fprintf(stderr, "name_table_bench: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(2);
}

testsupport::CrowdedFolders& TheFolders() {
  static testsupport::CrowdedFolders folders;
  return folders;
}

const std::string& FolderOf(const benchmark::State& state) {
  return TheFolders().Folder(static_cast<int>(state.range(0)));
}

// The folder of the state held open, as the file layer holds it, for the benchmark's life.
class HeldFolder {
 public:
  explicit HeldFolder(const benchmark::State& state)
      : descriptor_(::open(FolderOf(state).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (descriptor_ < 0) Fail("open " + FolderOf(state));
  }
  ~HeldFolder() { ::close(descriptor_); }
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  operator int() const { return descriptor_; }

 private:
  int descriptor_;
};

platform::EntryKind AllFiles(const std::string&) { return platform::EntryKind::kFile; }

// The folder's listing as the file host gives it; with typed false, as a file system that gives
// no types would.
std::vector<platform::ListedName> Listing(platform::PosixFileHost& files, const HeldFolder& folder,
                                          bool typed) {
  std::vector<platform::ListedName> listed;
  if (files.List(static_cast<platform::HostFolder>(int{folder}), listed) !=
      program::FileError::kNone) {
    Fail("list");
  }
  if (!typed) {
    for (platform::ListedName& entry : listed) entry.kind = platform::ListedKind::kUnknown;
  }
  return listed;
}

void LookUpAlias(benchmark::State& state, bool typed) {
  platform::PosixHostCalls host;
  const HeldFolder folder(state);
  platform::PosixFileHost files(host, {{'C', FolderOf(state)}});
  const platform::KindOf kindOf =
      platform::KindsOf(files, static_cast<platform::HostFolder>(int{folder}));
  for (auto _ : state) {
    const platform::NameTable table =
        platform::NameTable::OfListing(Listing(files, folder, typed), kindOf);
    const std::string* found = table.HostNameOf(kTarget);
    if (found == nullptr) std::abort();
    benchmark::DoNotOptimize(found);
  }
}

std::vector<std::string> NamesIn(const HeldFolder& folder) {
  platform::PosixHostCalls host;
  std::vector<platform::DirectoryEntry> entries;
  if (host.ListDirectory(folder, entries) != 0) Fail("list");
  std::vector<std::string> names;
  for (platform::DirectoryEntry& entry : entries) names.push_back(std::move(entry.name));
  return names;
}

void BM_ListFolder(benchmark::State& state) {
  platform::PosixHostCalls host;
  const HeldFolder folder(state);
  std::vector<platform::DirectoryEntry> entries;
  for (auto _ : state) {
    if (host.ListDirectory(folder, entries) != 0) Fail("list");
    benchmark::DoNotOptimize(entries.data());
  }
}

void BM_FindMissingName(benchmark::State& state) {
  const HeldFolder folder(state);
  for (auto _ : state) {
    if (platform::FindHostName(NamesIn(folder), kMissing, AllFiles)) std::abort();
  }
}

void BM_LookUpKindsListed(benchmark::State& state) { LookUpAlias(state, true); }

void BM_LookUpKindsByStat(benchmark::State& state) { LookUpAlias(state, false); }

void BM_GiveDosNames(benchmark::State& state) {
  const std::vector<std::string> names = NamesIn(HeldFolder(state));
  for (auto _ : state) benchmark::DoNotOptimize(platform::GiveDosNames(names, AllFiles));
}

void BM_ExactNameWithoutListing(benchmark::State& state) {
  platform::PosixHostCalls host;
  const HeldFolder folder(state);
  const std::string name = platform::ExactHostName(kTarget);
  for (auto _ : state) {
    struct stat status {};
    if (host.Stat(folder, name, status) != 0) Fail("stat " + name);
    benchmark::DoNotOptimize(status.st_mode);
  }
}

BENCHMARK(BM_ListFolder)->Arg(0)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindMissingName)->Arg(0)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookUpKindsListed)->Arg(0)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookUpKindsByStat)->Arg(0)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GiveDosNames)->Arg(0)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExactNameWithoutListing)->Arg(0)->Arg(200000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
