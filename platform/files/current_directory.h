// The current drive and directory as DOS reports them.
#pragma once

#include <string>

namespace platform {

struct DosCurrentDirectory {
  char drive = 'C';  // the current drive's letter
  // The current directory of that drive below its root, without drive or leading "\"
  // (FONTS\WFN for \FONTS\WFN); empty for the root directory.
  std::string path;
};

}  // namespace platform
