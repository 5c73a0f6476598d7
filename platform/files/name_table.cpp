#include "platform/files/name_table.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "platform/cp437.h"
#include "platform/files/dos_names.h"

namespace platform {

namespace {

// The kind as naming needs it (what an open of the name reaches), where the listing tells it.
std::optional<EntryKind> NamingKindOf(ListedKind kind) {
  switch (kind) {
    case ListedKind::kFile:
      return EntryKind::kFile;
    case ListedKind::kFolder:
      return EntryKind::kFolder;
    case ListedKind::kOther:
      return EntryKind::kOther;
    case ListedKind::kLink:  // what it leads to decides
    case ListedKind::kUnknown:
      break;
  }
  return std::nullopt;
}

}  // namespace

NameTable::NameTable(std::vector<std::string> hostNames, const KindOf& kindOf)
    : entries_(GiveDosNames(std::move(hostNames), kindOf)) {}

program::FileError NameTable::OfFolder(FileHost& host, HostFolder folder, NameTable& table) {
  table = NameTable();
  std::vector<ListedName> listed;
  if (const program::FileError error = host.List(folder, listed);
      error != program::FileError::kNone)
    return error;
  table = OfListing(std::move(listed), KindsOf(host, folder));
  return program::FileError::kNone;
}

NameTable NameTable::OfListing(std::vector<ListedName> listed, const KindOf& kindOf) {
  if (std::none_of(listed.begin(), listed.end(),
                   [](const ListedName& each) { return !each.volumeShortName.empty(); })) {
    std::vector<ListedHostName> names;
    names.reserve(listed.size());
    for (ListedName& each : listed)
      names.push_back({std::move(each.name), NamingKindOf(each.kind)});
    return NameTable(GiveDosNames(std::move(names), kindOf));
  }
  std::set<std::string> hostNames;
  for (const ListedName& entry : listed) hostNames.insert(entry.name);
  // GiveDosNames names them all at once, each entry by the one name it offers: its short name,
  // which keeps itself like a valid 8.3 name, or else its host name. So no alias takes a name
  // that an entry has, as written or from the volume.
  std::map<std::string, std::size_t> offeredBy;  // the name offered: the entry's index
  std::set<std::string> shortNamesTaken;         // CP437
  for (std::size_t index = 0; index < listed.size(); ++index) {
    std::string offered = listed[index].name;
    if (std::optional<std::string> shortName = OwnDosName(listed[index].volumeShortName)) {
      std::string asHostName = Cp437ToUtf8(*shortName);
      if (!hostNames.contains(asHostName) && shortNamesTaken.insert(*shortName).second) {
        offered = std::move(asHostName);
      }
    }
    offeredBy.emplace(std::move(offered), index);
  }
  std::vector<ListedHostName> offered;
  offered.reserve(offeredBy.size());
  for (const auto& [name, index] : offeredBy) {
    offered.push_back({name, NamingKindOf(listed[index].kind)});
  }
  std::vector<NamedEntry> named = GiveDosNames(std::move(offered), [&](const std::string& name) {
    return kindOf(listed[offeredBy.at(name)].name);
  });
  for (NamedEntry& entry : named) {
    entry.hostName = std::move(listed[offeredBy.at(entry.hostName)].name);
  }
  std::sort(named.begin(), named.end(),
            [](const NamedEntry& a, const NamedEntry& b) { return a.hostName < b.hostName; });
  return NameTable(std::move(named));
}

const std::string* NameTable::HostNameOf(std::string_view dosName) const {
  if (dosName.empty()) return nullptr;
  for (const NamedEntry& entry : entries_) {
    if (entry.dosName == dosName) return &entry.hostName;
  }
  return nullptr;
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

std::optional<std::string> FindHostName(std::vector<std::string> hostNames,
                                        std::string_view dosName, const KindOf& kindOf) {
  if (dosName.find('~') != std::string_view::npos) {
    const NameTable table(std::move(hostNames), kindOf);
    const std::string* hostName = table.HostNameOf(dosName);
    return hostName ? std::optional<std::string>(*hostName) : std::nullopt;
  }
  // Of twins the first in byte order has the name.
  const std::string* first = nullptr;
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
  return [&host, folder](const std::string& hostName) {
    HostEntry entry;
    if (host.LookAt(folder, hostName, true, entry) != program::FileError::kNone)
      return EntryKind::kOther;
    if (entry.kind == HostEntry::Kind::kFile) return EntryKind::kFile;
    if (entry.kind == HostEntry::Kind::kFolder) return EntryKind::kFolder;
    return EntryKind::kOther;
  };
}

}  // namespace platform
