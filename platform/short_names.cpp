#include "platform/short_names.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "platform/cp437.h"
#include "platform/dos_names.h"

namespace platform {

namespace {

constexpr char kDropped = '\0';  // a blank: it leaves no trace in an alias
constexpr std::size_t kMaxBase = 8;
constexpr std::size_t kMaxExtension = 3;

// What each CP437 byte becomes in an alias: itself in upper case when a DOS name may hold it,
// "_" when not, kDropped for a blank; dots stay, to be sorted out by position.
const std::array<char, 256>& AliasBytes() {
  static const std::array<char, 256> table = [] {
    std::array<char, 256> bytes{};
    for (int byte = 0; byte < 256; ++byte) {
      const char c = static_cast<char>(byte);
      // A one-character name is valid exactly when a DOS name may hold that character.
      std::optional<std::string> alone = DosNameOfEntry(std::string_view(&c, 1));
      bytes[byte] = c == ' ' ? kDropped : c == '.' ? '.' : alone ? (*alone)[0] : '_';
    }
    return bytes;
  }();
  return table;
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// How many bytes the UTF-8 character at text[at] takes by its lead byte, when they are there;
// 1 for a byte that leads nothing (it stands for a character with no CP437 form).
std::size_t CharacterLength(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (at + length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if (!IsContinuation(static_cast<unsigned char>(text[at + i]))) return 1;
  }
  return length;
}

// The host name as an alias's characters: CP437 bytes of AliasBytes, one for each character.
std::string AliasCharacters(std::string_view hostName) {
  std::string out;
  out.reserve(hostName.size());
  for (std::size_t at = 0; at < hostName.size();) {
    const std::size_t length = CharacterLength(hostName, at);
    std::optional<std::string> byte = Utf8ToCp437(hostName.substr(at, length));
    at += length;
    const char c = byte ? AliasBytes()[static_cast<unsigned char>((*byte)[0])] : '_';
    if (c != kDropped) out += c;
  }
  return out;
}

// What an alias is made of: the whole stem and the extension's first 3 characters.
struct AliasBasis {
  std::string stem;
  std::string extension;
};

AliasBasis BasisOf(std::string_view hostName) {
  const std::string characters = AliasCharacters(hostName);
  const std::size_t lastDot = characters.rfind('.');
  AliasBasis basis;
  for (std::size_t i = 0; i < std::min(lastDot, characters.size()); ++i) {
    if (characters[i] != '.') basis.stem += characters[i];
  }
  if (lastDot != std::string::npos) basis.extension = characters.substr(lastDot + 1, kMaxExtension);
  return basis;
}

// The alias with number n, or nothing when "~" and n leave no room in 8 characters.
std::optional<std::string> Alias(const AliasBasis& basis, std::uint32_t n) {
  const std::string number = "~" + std::to_string(n);
  if (number.size() > kMaxBase) return std::nullopt;
  std::string alias = basis.stem.substr(0, kMaxBase - number.size()) + number;
  if (!basis.extension.empty()) alias += '.' + basis.extension;
  return alias;
}

// Which aliases an entry may take: stems that agree in their first 6 characters and share the
// extension make the same alias for every n.
std::string FamilyOf(const AliasBasis& basis) {
  return basis.stem.substr(0, kMaxBase - 2) + '.' + basis.extension;
}

bool IsHidden(std::string_view hostName) { return !hostName.empty() && hostName[0] == '.'; }

}  // namespace

std::optional<std::string> OwnDosName(std::string_view hostName) {
  std::optional<std::string> bytes = Utf8ToCp437(hostName);
  if (!bytes) return std::nullopt;
  return DosNameOfEntry(*bytes);
}

std::vector<NamedEntry> GiveDosNames(std::vector<std::string> hostNames, const KindOf& kindOf) {
  std::sort(hostNames.begin(), hostNames.end());
  hostNames.erase(std::unique(hostNames.begin(), hostNames.end()), hostNames.end());

  std::vector<NamedEntry> entries;
  entries.reserve(hostNames.size());
  std::unordered_set<std::string> taken;
  taken.reserve(hostNames.size());
  std::vector<std::size_t> needAlias;
  for (std::string& hostName : hostNames) {
    NamedEntry entry{std::move(hostName), {}};
    // Twins that differ only in the case of a-z: the upper-case one sorts first, and keeps it.
    if (std::optional<std::string> own = OwnDosName(entry.hostName);
        own && taken.insert(*own).second) {
      entry.dosName = std::move(*own);
    } else if (!IsHidden(entry.hostName) && kindOf(entry.hostName) != EntryKind::kOther) {
      needAlias.push_back(entries.size());
    }
    entries.push_back(std::move(entry));
  }

  // The numbers below the last one a family took are taken for good: the next search starts
  // after it, so that a folder of many similar names is numbered in one pass.
  std::unordered_map<std::string, std::uint32_t> nextOfFamily;
  for (std::size_t index : needAlias) {
    NamedEntry& entry = entries[index];
    const AliasBasis basis = BasisOf(entry.hostName);
    std::uint32_t& next = nextOfFamily.try_emplace(FamilyOf(basis), 1).first->second;
    for (; std::optional<std::string> alias = Alias(basis, next); ++next) {
      if (taken.insert(*alias).second) {
        entry.dosName = std::move(*alias);
        ++next;
        break;
      }
    }
  }
  return entries;
}

}  // namespace platform
