// One folder's names, made from one listing of it: which host entry each DOS name stands for and
// back. A table is the folder as it was when listed; make a new one for each file operation.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/file_host.h"
#include "platform/files/short_names.h"

namespace platform {

class HostCalls;  // host_calls.h, on POSIX hosts

class NameTable {
 public:
  // The table of an empty folder.
  NameTable() = default;
  // The table of a folder whose listing gave hostNames (any order); kindOf as for GiveDosNames.
  NameTable(std::vector<std::string> hostNames, const KindOf& kindOf);
  // The table of a folder whose listing gave listed, where the volume may keep short names of
  // its own: an entry's valid short name is its DOS name unless another entry has it as its
  // name, or an entry listed before has it as its short name; the rest are named as above, no
  // alias taking a name an entry has as written or from the volume. Without short names, the
  // table of the listed names. Kinds are the listing's; kindOf is asked by host name only about
  // an entry that needs an alias and whose kind the listing did not tell (a link, or unknown).
  static NameTable OfListing(std::vector<ListedName> listed, const KindOf& kindOf);

  // Lists the folder held open as folder once through host into table, each entry's kind as the
  // listing gives it, else as KindsOf does: kNone, or the listing's refusal (table left empty).
  static program::FileError OfFolder(FileHost& host, HostFolder folder, NameTable& table);

  // The host name of the entry that the DOS name (one component, as CompleteName gives it)
  // stands for, or nullptr when none does. A scan of the entries: a table serves few lookups.
  const std::string* HostNameOf(std::string_view dosName) const;
  // The DOS name of the entry with that host name, or nullptr when there is no such entry or it
  // has no DOS name (hidden, or neither file nor folder and not 8.3).
  const std::string* DosNameOf(std::string_view hostName) const;
  // The entries whose DOS names match the wildcard pattern, in host byte order.
  std::vector<NamedEntry> Matching(std::string_view pattern) const;

 private:
  explicit NameTable(std::vector<NamedEntry> entries) : entries_(std::move(entries)) {}

  std::vector<NamedEntry> entries_;  // by host name
};

// The host name that is the DOS name (one component, as CompleteName gives it) exactly as written:
// its UTF-8 form. When the folder has an entry of that name, it is the one a table of the folder
// gives for the DOS name, so a lookup that finds it needs no listing.
std::string ExactHostName(std::string_view dosName);

// Every host name that has the DOS name (one component without "~") as its own, in byte order:
// its UTF-8 form with each of a-z in either case, ExactHostName first. A folder's table gives the
// DOS name to the first of them that the folder holds, so looking at each in turn finds the
// same entry as a listing, without reading the rest of the folder.
std::vector<std::string> OwnNameSpellings(std::string_view dosName);

// What NameTable(hostNames, kindOf).HostNameOf(dosName) gives for a folder's listing, without
// naming the whole folder when dosName has no "~": only an own name can be such a name, so a scan
// finds it and kindOf is not asked.
std::optional<std::string> FindHostName(std::vector<std::string> hostNames,
                                        std::string_view dosName, const KindOf& kindOf);

// Kinds as host sees hostName in the folder held open as folder, following links (what an open
// of the name reaches); an entry that cannot be looked at is kOther.
KindOf KindsOf(FileHost& host, HostFolder folder);

}  // namespace platform
