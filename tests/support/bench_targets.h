// Generated targets on the disk for the benchmarks, one folder each, in a temporary folder under
// /var/tmp (a disk, where a flush means what it says) that goes with the object.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "tests/support/temp_folder.h"

namespace testsupport {

class BenchTargets {
 public:
  // The folder named name holding WFNBOSS.EXE of size bytes, made on first use: the bytes that
  // make(n) gives for n = size, or past 64 MiB for n = 64 MiB, written over and over. Exits
  // with a message when the disk refuses.
  const std::string& Folder(const std::string& name, std::int64_t size,
                            const std::function<std::string(std::int64_t)>& make);

 private:
  std::optional<TempFolder> root_;
  std::map<std::string, std::string> folders_;
};

}  // namespace testsupport
