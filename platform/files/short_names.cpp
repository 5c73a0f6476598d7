#include "platform/files/short_names.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <unordered_map>

#include "platform/cp437.h"
#include "platform/files/dos_names.h"
#include "program/gcc_false_warnings.h"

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

bool IsAscii(unsigned char byte) { return byte < 0x80; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// True when every ASCII character is its own CP437 byte, as the converter says (it does on
// every C library seen so far); then ASCII names need no conversion.
bool AsciiIsCp437() {
  static const bool same = [] {
    for (int byte = 0; byte < 0x80; ++byte) {
      const std::string c(1, static_cast<char>(byte));
      if (Utf8ToCp437(c) != c) return false;
    }
    return true;
  }();
  return same;
}

// True when text is ASCII, which is then its own CP437 form.
bool IsAsciiText(std::string_view text) {
  return AsciiIsCp437() && std::all_of(text.begin(), text.end(), [](char c) {
           return IsAscii(static_cast<unsigned char>(c));
         });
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

// The CP437 byte of the UTF-8 character of length bytes at text[at], or nothing.
std::optional<unsigned char> Cp437Byte(std::string_view text, std::size_t at, std::size_t length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (IsAscii(lead) && AsciiIsCp437()) return lead;
  std::optional<std::string> byte = Utf8ToCp437(text.substr(at, length));
  if (!byte) return std::nullopt;
  return static_cast<unsigned char>((*byte)[0]);
}

// The host name as an alias's characters: CP437 bytes of AliasBytes, one for each character.
std::string AliasCharacters(std::string_view hostName) {
  std::string out;
  out.reserve(hostName.size());
  for (std::size_t at = 0; at < hostName.size();) {
    const std::size_t length = CharacterLength(hostName, at);
    std::optional<unsigned char> byte = Cp437Byte(hostName, at, length);
    at += length;
    const char c = byte ? AliasBytes()[*byte] : '_';
    if (c != kDropped) out += c;
  }
  return out;
}

// The longest stem an alias holds: the stem's first characters before "~1".
constexpr std::size_t kMaxAliasStem = kMaxBase - 2;

// What an alias is made of: the stem's and the extension's first characters.
struct AliasBasis {
  std::string stem;       // at most kMaxAliasStem characters
  std::string extension;  // at most kMaxExtension characters
};

AliasBasis BasisOf(std::string_view hostName) {
  const std::string characters = AliasCharacters(hostName);
  const std::size_t lastDot = characters.rfind('.');
  AliasBasis basis;
  for (std::size_t i = 0; i < std::min(lastDot, characters.size()); ++i) {
    if (characters[i] != '.' && basis.stem.size() < kMaxAliasStem) basis.stem += characters[i];
  }
  if (lastDot != std::string::npos) basis.extension = characters.substr(lastDot + 1, kMaxExtension);
  return basis;
}

// The alias with number n, or nothing when "~" and n leave no room in 8 characters.
std::optional<std::string> Alias(const AliasBasis& basis, std::uint32_t n) {
  FONTMEND_GCC_BUG_105329_BEGIN
  const std::string number = "~" + std::to_string(n);
  FONTMEND_GCC_BUG_105329_END
  if (number.size() > kMaxBase) return std::nullopt;
  std::string alias = basis.stem.substr(0, kMaxBase - number.size()) + number;
  if (!basis.extension.empty()) alias += '.' + basis.extension;
  return alias;
}

// Which aliases an entry may take: entries of the same basis make the same alias for every n.
std::string FamilyOf(const AliasBasis& basis) { return basis.stem + '.' + basis.extension; }

// A set of DOS names, open-addressed in one block: naming a folder inserts a name for each entry,
// and this names 200,000 of them about a sixth faster than a set with a node for each name.
class DosNameSet {
 public:
  // Room for at most `most` names, kept at most half full.
  explicit DosNameSet(std::size_t most) : slots_(std::bit_ceil(2 * most + 2)) {}

  // Adds name (at most 12 bytes, no NUL): false when it was there already.
  bool Insert(std::string_view name) {
    Slot key{};
    std::copy(name.begin(), name.end(), key.begin());
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = Hash(key) & mask;; at = (at + 1) & mask) {
      if (slots_[at] == key) return false;
      if (slots_[at][0] == '\0') {
        slots_[at] = key;
        return true;
      }
    }
  }

 private:
  using Slot = std::array<char, kMaxBase + 1 + kMaxExtension>;  // NUL-padded; empty when unused

  static std::size_t Hash(const Slot& key) {
    std::uint64_t hash = 0xcbf29ce484222325;  // FNV-1a
    for (char c : key) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3;
    return static_cast<std::size_t>(hash ^ (hash >> 32));
  }

  std::vector<Slot> slots_;
};

bool IsHidden(std::string_view hostName) { return !hostName.empty() && hostName[0] == '.'; }

}  // namespace

std::optional<std::string> OwnDosName(std::string_view hostName) {
  if (IsAsciiText(hostName)) return DosNameOfEntry(hostName);
  std::optional<std::string> bytes = Utf8ToCp437(hostName);
  if (!bytes) return std::nullopt;
  return DosNameOfEntry(*bytes);
}

bool IsOwnDosName(std::string_view hostName, std::string_view dosName) {
  // A character is one CP437 byte and one to three bytes of UTF-8, an ASCII one the same byte
  // with a-z in upper case: most names differ from dosName in length or in an ASCII letter.
  if (hostName.size() < dosName.size() || hostName.size() > 3 * dosName.size()) return false;
  if (IsAsciiText(hostName) &&
      (hostName.size() != dosName.size() ||
       !std::equal(hostName.begin(), hostName.end(), dosName.begin(),
                   [](char host, char dos) { return Upper(host) == dos; }))) {
    return false;
  }
  return OwnDosName(hostName) == dosName;
}

std::vector<NamedEntry> GiveDosNames(std::vector<std::string> hostNames, const KindOf& kindOf) {
  std::sort(hostNames.begin(), hostNames.end());
  hostNames.erase(std::unique(hostNames.begin(), hostNames.end()), hostNames.end());

  std::vector<NamedEntry> entries;
  entries.reserve(hostNames.size());
  DosNameSet taken(hostNames.size());
  std::vector<std::size_t> needAlias;
  for (std::string& hostName : hostNames) {
    NamedEntry entry{std::move(hostName), {}};
    // Twins that differ only in the case of a-z: the upper-case one sorts first, and keeps it.
    if (std::optional<std::string> own = OwnDosName(entry.hostName); own && taken.Insert(*own)) {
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
      if (taken.Insert(*alias)) {
        entry.dosName = std::move(*alias);
        ++next;
        break;
      }
    }
  }
  return entries;
}

}  // namespace platform
