/*
 * Builds a folder of empty files once for each count and remembers its path, so repeated calls
 * cost a map lookup. A failed create or close ends the process with status 2.
 */
#include "tests/support/crowded_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace testsupport {

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "crowded folder: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(2);
}

}  // namespace

std::string OtherFileName(int i) {
  char name[64];
  // Numbers 0 and 2 give F names, 1 a font sample, 3 a backup; the number keeps names distinct, as
  // O_EXCL below needs.
  const char* format = i % 2 == 0   ? "F%07d.DAT"
                       : i % 4 == 1 ? "font sample %06d.ttf"
                                    : "MyFonts %06d.backup";
  std::snprintf(name, sizeof name, format, i);
  return name;
}

const std::string& CrowdedFolders::Folder(int others) {
  std::string& folder = folders_[others];
  if (!folder.empty()) return folder;
  if (!root_) root_.emplace(kDiskTempFolder);
  folder = *root_ / std::to_string(others);
  std::filesystem::create_directory(folder);
  // The extra round, i == others, makes WFNBOSS.EXE last.
  for (int i = 0; i <= others; ++i) {
    const std::string path = folder + "/" + (i == others ? "WFNBOSS.EXE" : OtherFileName(i));
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || close(fd) != 0) Fail("create " + path);
  }
  return folder;
}

}  // namespace testsupport
