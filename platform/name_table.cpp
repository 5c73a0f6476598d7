/*
 * Pairs the host names of one folder with DOS names and answers lookups in both directions.
 * GiveDosNames makes the pairs, sorted by host name, with an empty DOS name for an entry that gets
 * none. FindHostName and OwnNameSpellings reach the same answer for a name without "~" and build
 * no table.
 */
#include "platform/name_table.h"

#include <algorithm>
#include <utility>

#include "platform/cp437.h"
#include "platform/dos_names.h"

namespace platform {

NameTable::NameTable(std::vector<std::string> hostNames, const KindOf& kindOf)
    : entries_(GiveDosNames(std::move(hostNames), kindOf)) {}

FileError NameTable::OfFolder(FileHost& host, HostFolder folder, NameTable& table) {
  // Emptied before the listing, so that a failure leaves no entries of an earlier folder behind.
  table = NameTable();
  std::vector<ListedName> listed;
  if (const FileError error = host.List(folder, listed); error != FileError::kNone) return error;
  std::vector<std::string> names;
  names.reserve(listed.size());
  for (ListedName& each : listed) names.push_back(std::move(each.name));
  table = NameTable(std::move(names), KindsOf(host, folder));
  return FileError::kNone;
}

const std::string* NameTable::HostNameOf(std::string_view dosName) const {
  // An empty DOS name marks an entry without one; searching for it would return the first such
  // entry.
  if (dosName.empty()) return nullptr;
  for (const NamedEntry& entry : entries_) {
    if (entry.dosName == dosName) return &entry.hostName;
  }
  return nullptr;
}

const std::string* NameTable::DosNameOf(std::string_view hostName) const {
  // The binary search relies on the entries being sorted by host name. It stops at the first name
  // not less than the one sought, so equality is still to be checked.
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

std::optional<std::string> FindHostName(std::vector<std::string> hostNames,
                                        std::string_view dosName, const KindOf& kindOf) {
  // An alias's number depends on the other names in the folder, so only the whole table can tell
  // whose it is.
  if (dosName.find('~') != std::string_view::npos) {
    const NameTable table(std::move(hostNames), kindOf);
    const std::string* hostName = table.HostNameOf(dosName);
    return hostName ? std::optional<std::string>(*hostName) : std::nullopt;
  }
  // Of twins the first in byte order has the name.
  const std::string* first = nullptr;
  // The listing may come in any order, so the smallest match is kept, as GiveDosNames would choose
  // after sorting.
  for (const std::string& hostName : hostNames) {
    if (IsOwnDosName(hostName, dosName) && (first == nullptr || hostName < *first)) {
      first = &hostName;
    }
  }
  return first ? std::optional<std::string>(*first) : std::nullopt;
}

std::string ExactHostName(std::string_view dosName) { return Cp437ToUtf8(dosName); }

std::vector<std::string> OwnNameSpellings(std::string_view dosName) {
  // Counting up from all upper case, with the first letter as the highest bit, goes in byte
  // order: at the first letter where two spellings differ, the upper-case one is the smaller.
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < dosName.size(); ++i) {
    if (dosName[i] >= 'A' && dosName[i] <= 'Z') letters.push_back(i);
  }
  std::vector<std::string> spellings;
  spellings.reserve(std::size_t{1} << letters.size());
  // For "A.B" the count runs 0 to 3 and gives A.B, A.b, a.B, a.b; n letters make 2^n spellings.
  for (std::size_t lower = 0; lower < (std::size_t{1} << letters.size()); ++lower) {
    std::string spelling(dosName);
    for (std::size_t bit = 0; bit < letters.size(); ++bit) {
      if ((lower >> (letters.size() - 1 - bit)) & 1) spelling[letters[bit]] += 'a' - 'A';
    }
    spellings.push_back(Cp437ToUtf8(spelling));
  }
  return spellings;
}

KindOf KindsOf(FileHost& host, HostFolder folder) {
  // Holds host by reference, so the function must not outlive it. An entry that cannot be looked
  // at counts as kOther and so gets no alias.
  return [&host, folder](const std::string& hostName) {
    HostEntry entry;
    if (host.LookAt(folder, hostName, true, entry) != FileError::kNone) return EntryKind::kOther;
    if (entry.kind == HostEntry::Kind::kFile) return EntryKind::kFile;
    if (entry.kind == HostEntry::Kind::kFolder) return EntryKind::kFolder;
    return EntryKind::kOther;
  };
}

}  // namespace platform
