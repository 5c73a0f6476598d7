/*
 * Fills a folder with one large file and keeps its path in a map, so a later call with the same
 * name returns that path and ignores its size and make arguments. The temporary root appears with
 * the first folder. A failure ends the process with status 2.
 */
#include "tests/support/bench_targets.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace testsupport {

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "benchmark: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(2);
}

}  // namespace

const std::string& BenchTargets::Folder(const std::string& name, std::int64_t size,
                                        const std::function<std::string(std::int64_t)>& make) {
  std::string& folder = folders_[name];
  if (!folder.empty()) return folder;
  if (!root_) root_.emplace(kDiskTempFolder);
  folder = *root_ / name;
  std::filesystem::create_directory(folder);
  const std::string piece = make(std::min<std::int64_t>(size, 64 * 1024 * 1024));
  std::ofstream out(folder + "/WFNBOSS.EXE", std::ios::binary);
  // With a size of 150 MiB and a 64 MiB piece, this writes 64, 64 and then 22 MiB.
  for (std::int64_t written = 0; written < size;
       written += static_cast<std::int64_t>(piece.size())) {
    out.write(piece.data(), static_cast<std::streamsize>(std::min<std::int64_t>(
                                static_cast<std::int64_t>(piece.size()), size - written)));
  }
  if (!out) Fail("write " + folder);
  return folder;
}

}  // namespace testsupport
