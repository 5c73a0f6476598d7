/*
 * Turns a folder into a map from entry name to one descriptive string, so that comparing two
 * states of it is comparing strings. SnapshotOf describes the direct entries without going into
 * subfolders, and Differences reports the names whose strings differ.
 */
#include "tests/support/folder_snapshot.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "tests/support/sample_target.h"

namespace testsupport {

std::string Described(const std::string& path) {
  struct stat status {};
  // lstat and not stat, so a link is described itself and a dangling one does not count as
  // missing.
  if (lstat(path.c_str(), &status) != 0) return "<missing>";
  char head[64];
  std::snprintf(head, sizeof head, " %o %u:%u ", status.st_mode & 07777, status.st_uid,
                status.st_gid);
  if (S_ISLNK(status.st_mode)) {
    return "link" + std::string(head) + "-> " + std::filesystem::read_symlink(path).string();
  }
  if (S_ISDIR(status.st_mode)) return "folder" + std::string(head);
  // Kinds are sorted out before the read below, as opening a FIFO for reading can wait for a
  // writer.
  if (S_ISFIFO(status.st_mode)) return "fifo" + std::string(head);
  return "file" + std::string(head) + ReadHostFile(path);
}

Snapshot SnapshotOf(const std::string& folder) {
  Snapshot entries;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    entries[entry.path().filename().string()] = Described(entry.path().string());
  }
  return entries;
}

std::string Differences(const Snapshot& expected, const Snapshot& actual) {
  std::string out;
  auto shortly = [](const std::string& text) {
    // Cuts the report, not the comparison: 61 characters show as the first 40 and "... (61)".
    return text.size() > 60 ? text.substr(0, 40) + "... (" + std::to_string(text.size()) + ")"
                            : text;
  };
  std::map<std::string, bool> names;
  for (const auto& [name, _] : expected) names[name] = true;
  for (const auto& [name, _] : actual) names[name] = true;
  for (const auto& [name, _] : names) {
    const auto want = expected.find(name);
    const auto got = actual.find(name);
    const std::string wanted = want == expected.end() ? "<none>" : want->second;
    const std::string gotten = got == actual.end() ? "<none>" : got->second;
    if (wanted != gotten) {
      out += "\n  " + name + ": want " + shortly(wanted) + ", got " + shortly(gotten);
    }
  }
  return out;
}

}  // namespace testsupport
