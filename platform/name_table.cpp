#include "platform/name_table.h"

#include <algorithm>
#include <utility>

#include "platform/cp437.h"
#include "platform/dos_names.h"

namespace platform {

NameTable::NameTable(std::vector<std::string> hostNames, const KindOf& kindOf)
    : entries_(GiveDosNames(std::move(hostNames), kindOf)) {
  for (std::uint32_t index = 0; index < entries_.size(); ++index) {
    if (!entries_[index].dosName.empty()) byDosName_.push_back(index);
  }
  std::sort(byDosName_.begin(), byDosName_.end(), [this](std::uint32_t a, std::uint32_t b) {
    return entries_[a].dosName < entries_[b].dosName;
  });
}

int NameTable::OfFolder(HostCalls& host, const std::string& folder, const KindOf& kindOf,
                        NameTable& table) {
  table = NameTable();
  std::vector<std::string> names;
  if (int result = host.ListDirectory(folder, names); result < 0) return result;
  table = NameTable(std::move(names), kindOf);
  return 0;
}

const std::string* NameTable::HostNameOf(std::string_view dosName) const {
  auto found = std::lower_bound(
      byDosName_.begin(), byDosName_.end(), dosName,
      [this](std::uint32_t index, std::string_view name) { return entries_[index].dosName < name; });
  if (found == byDosName_.end() || entries_[*found].dosName != dosName) return nullptr;
  return &entries_[*found].hostName;
}

const std::string* NameTable::DosNameOf(std::string_view hostName) const {
  auto found = std::lower_bound(
      entries_.begin(), entries_.end(), hostName,
      [](const NamedEntry& entry, std::string_view name) { return entry.hostName < name; });
  if (found == entries_.end() || found->hostName != hostName || found->dosName.empty()) {
    return nullptr;
  }
  return &found->dosName;
}

std::vector<NamedEntry> NameTable::Matching(std::string_view pattern) const {
  std::vector<NamedEntry> matches;
  for (const NamedEntry& entry : entries_) {
    if (!entry.dosName.empty() && MatchesPattern(pattern, entry.dosName)) matches.push_back(entry);
  }
  return matches;
}

std::string ExactHostName(std::string_view dosName) { return Cp437ToUtf8(dosName); }

KindOf KindsByStat(HostCalls& host, std::string folder) {
  return [&host, folder = std::move(folder)](const std::string& hostName) {
    struct stat status {};
    if (host.Stat(folder + '/' + hostName, status) < 0) return EntryKind::kOther;
    if (S_ISREG(status.st_mode)) return EntryKind::kFile;
    if (S_ISDIR(status.st_mode)) return EntryKind::kFolder;
    return EntryKind::kOther;
  };
}

}  // namespace platform
