// The parts of the name table that list and look at a folder through the POSIX host calls.
#include <sys/stat.h>

#include <utility>

#include "platform/host_calls.h"
#include "platform/name_table.h"

namespace platform {

int NameTable::OfFolder(HostCalls& host, int folder, const KindOf& kindOf, NameTable& table) {
  table = NameTable();
  std::vector<std::string> names;
  if (int result = host.ListDirectory(folder, names); result < 0) return result;
  table = NameTable(std::move(names), kindOf);
  return 0;
}

KindOf KindsByStat(HostCalls& host, int folder) {
  return [&host, folder](const std::string& hostName) {
    struct stat status {};
    if (host.Stat(folder, hostName, status) < 0) return EntryKind::kOther;
    if (S_ISREG(status.st_mode)) return EntryKind::kFile;
    if (S_ISDIR(status.st_mode)) return EntryKind::kFolder;
    return EntryKind::kOther;
  };
}

}  // namespace platform
