// Looking one DOS name up in a folder of 200,000 other files, beside the same in an empty one:
// the listing alone (the floor of any lookup that lists); a name without "~" that is not there,
// found missing by a scan of the listing; the whole table, with each alias candidate's kind asked
// of stat(2) and with the kinds known (what a listing that brings the kinds would cost); the
// naming alone on names in memory; and the exact name found without a listing.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host_calls.h"
#include "platform/name_table.h"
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

platform::EntryKind AllFiles(const std::string&) { return platform::EntryKind::kFile; }

void LookUp(benchmark::State& state, const platform::KindOf& kindOf) {
  platform::PosixHostCalls host;
  const std::string& folder = FolderOf(state);
  for (auto _ : state) {
    platform::NameTable table;
    if (platform::NameTable::OfFolder(host, folder, kindOf, table) != 0) Fail("list " + folder);
    const std::string* found = table.HostNameOf(kTarget);
    if (found == nullptr) std::abort();
    benchmark::DoNotOptimize(found);
  }
}

void BM_ListFolder(benchmark::State& state) {
  platform::PosixHostCalls host;
  const std::string& folder = FolderOf(state);
  std::vector<std::string> names;
  for (auto _ : state) {
    if (host.ListDirectory(folder, names) != 0) Fail("list " + folder);
    benchmark::DoNotOptimize(names.data());
  }
}

void BM_FindMissingName(benchmark::State& state) {
  platform::PosixHostCalls host;
  const std::string& folder = FolderOf(state);
  for (auto _ : state) {
    std::vector<std::string> names;
    if (host.ListDirectory(folder, names) != 0) Fail("list " + folder);
    if (platform::FindHostName(std::move(names), kMissing, AllFiles)) std::abort();
  }
}

void BM_LookUpKindsByStat(benchmark::State& state) {
  platform::PosixHostCalls host;
  LookUp(state, platform::KindsByStat(host, FolderOf(state)));
}

void BM_LookUpKindsKnown(benchmark::State& state) { LookUp(state, AllFiles); }

void BM_GiveDosNames(benchmark::State& state) {
  platform::PosixHostCalls host;
  std::vector<std::string> names;
  if (host.ListDirectory(FolderOf(state), names) != 0) Fail("list");
  for (auto _ : state) benchmark::DoNotOptimize(platform::GiveDosNames(names, AllFiles));
}

void BM_ExactNameWithoutListing(benchmark::State& state) {
  platform::PosixHostCalls host;
  const std::string path = FolderOf(state) + "/" + platform::ExactHostName(kTarget);
  for (auto _ : state) {
    struct stat status {};
    if (host.Stat(path, status) != 0) Fail("stat " + path);
    benchmark::DoNotOptimize(status.st_mode);
  }
}

BENCHMARK(BM_ListFolder)->Arg(0)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindMissingName)->Arg(0)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookUpKindsByStat)->Arg(0)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookUpKindsKnown)->Arg(0)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GiveDosNames)->Arg(0)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExactNameWithoutListing)->Arg(0)->Arg(200000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
