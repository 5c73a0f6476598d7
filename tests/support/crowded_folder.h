// Folders that hold a WFNBOSS.EXE among many other files, for the benchmarks of lookups in a
// large folder.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "tests/support/temp_folder.h"

namespace testsupport {

// The i-th other file: half of them 8.3 names, the rest long names of two kinds that each
// shorten to one stem, so that their alias numbers run into the tens of thousands.
std::string OtherFileName(int i);

// One folder on the disk (under /var/tmp, not a memory file system) for each count of other
// files, each with an empty WFNBOSS.EXE; made on first use and removed with everything in them
// when this object goes. Exits the process with status 2 when the disk refuses.
class CrowdedFolders {
 public:
  CrowdedFolders() = default;
  CrowdedFolders(const CrowdedFolders&) = delete;
  CrowdedFolders& operator=(const CrowdedFolders&) = delete;

  // The host path of the folder with that many other files.
  const std::string& Folder(int others);

 private:
  std::optional<TempFolder> root_;
  std::map<int, std::string> folders_;
};

}  // namespace testsupport
