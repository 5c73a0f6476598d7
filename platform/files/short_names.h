// The DOS names of the entries of one host folder: every ordinary file and folder gets exactly
// one, its own name when that is a valid 8.3 name, else a short alias made from it (CORELD~1).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What a host entry is, as far as naming goes: only ordinary files and folders get aliases.
enum class EntryKind { kFile, kFolder, kOther };

// The kind of the entry with that host name, in the folder being named.
using KindOf = std::function<EntryKind(const std::string& hostName)>;

// A host entry and the one DOS name it answers to.
struct NamedEntry {
  std::string hostName;  // the bytes the host gives (UTF-8 as a rule, any bytes in fact)
  std::string dosName;   // CP437 bytes, a-z in upper case; empty when the entry has none
  bool operator==(const NamedEntry&) const = default;
};

// The host name's own DOS name: its CP437 form with a-z in upper case when that is a valid 8.3
// name as it stands, else nothing (also for a name that is not UTF-8 or has no CP437 form).
std::optional<std::string> OwnDosName(std::string_view hostName);

// True when dosName is OwnDosName(hostName); quick to say no for most names of a folder.
bool IsOwnDosName(std::string_view hostName, std::string_view dosName);

// A host name as a folder's listing gave it, and its kind where the listing told it already.
struct ListedHostName {
  std::string name;
  std::optional<EntryKind> kind;  // empty: kindOf is asked, should the name need an alias
};

// The DOS names of one folder's entries, given its host names in any order (each once); sorted by
// host name in byte order, whatever the listing's order. A valid 8.3 name keeps itself, whatever
// its kind; of names that fold to the same 8.3 name the first in byte order keeps it (that is the
// one in upper case, when there is one). Other files and folders get an alias: blanks and all dots
// but the last dropped, a character that is not allowed or has no CP437 form as "_", the stem's
// first characters + "~" + the lowest N that no real name or earlier alias has taken, within 8,
// and the extension's first 3; numbered in host byte order. Hidden names (a leading ".") get no
// DOS name, nor do entries of another kind without a valid 8.3 name. kindOf is asked only about
// the names that would need an alias.
std::vector<NamedEntry> GiveDosNames(std::vector<std::string> hostNames, const KindOf& kindOf);
// The same, where the listing told some kinds already: kindOf is asked only about the others.
std::vector<NamedEntry> GiveDosNames(std::vector<ListedHostName> hostNames, const KindOf& kindOf);

}  // namespace platform
