#include "platform/files/short_names.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "platform/cp437.h"
#include "platform/files/dos_names.h"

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

// The CP437 byte of the alias character that the UTF-8 character at text[at] makes, or
// kDropped, and how many bytes the character takes.
char AliasCharacterAt(std::string_view text, std::size_t at, std::size_t& length) {
  length = CharacterLength(text, at);
  std::optional<unsigned char> byte = Cp437Byte(text, at, length);
  return byte ? AliasBytes()[*byte] : '_';
}

// The longest stem an alias holds: the stem's first characters before "~1".
constexpr std::size_t kMaxAliasStem = kMaxBase - 2;

// What an alias is made of: the stem's and the extension's first characters.
struct AliasBasis {
  std::string stem;       // at most kMaxAliasStem characters
  std::string extension;  // at most kMaxExtension characters
};

// Blanks and all dots but the last dropped, a character that is not allowed as "_"; only the
// characters that reach the alias are looked at. A "." byte is never part of a longer UTF-8
// character, so the last one in the bytes is the last one among the characters.
AliasBasis BasisOf(std::string_view hostName) {
  const std::size_t lastDot = hostName.rfind('.');
  const std::size_t stemEnd = std::min(lastDot, hostName.size());
  AliasBasis basis;
  std::size_t length = 0;
  for (std::size_t at = 0; at < stemEnd && basis.stem.size() < kMaxAliasStem; at += length) {
    const char c = AliasCharacterAt(hostName, at, length);
    if (c != kDropped && c != '.') basis.stem += c;
  }
  if (lastDot == std::string_view::npos) return basis;
  for (std::size_t at = lastDot + 1; at < hostName.size() && basis.extension.size() < kMaxExtension;
       at += length) {
    const char c = AliasCharacterAt(hostName, at, length);
    if (c != kDropped) basis.extension += c;
  }
  return basis;
}

// A DOS name of at most 12 bytes as two words, NUL-padded: compared and hashed without a call.
struct PackedName {
  std::uint64_t head = 0;
  std::uint32_t tail = 0;
  bool operator==(const PackedName&) const = default;
  bool Empty() const { return head == 0 && tail == 0; }
};

PackedName Pack(std::string_view name) {
  std::array<char, 12> bytes{};
  std::copy_n(name.begin(), std::min(name.size(), bytes.size()), bytes.begin());
  PackedName packed;
  std::memcpy(&packed.head, bytes.data(), sizeof packed.head);
  std::memcpy(&packed.tail, bytes.data() + sizeof packed.head, sizeof packed.tail);
  return packed;
}

// The alias with number n into out (at most 12 bytes), or false when "~" and n leave no room in
// 8 characters.
bool Alias(const AliasBasis& basis, std::uint32_t n, std::array<char, 12>& out, std::size_t& size) {
  char digits[10];
  std::size_t count = 0;
  for (std::uint32_t rest = n; count == 0 || rest != 0; rest /= 10) {
    digits[count++] = static_cast<char>('0' + rest % 10);
  }
  if (count + 1 > kMaxBase) return false;
  const std::size_t stem = std::min(basis.stem.size(), kMaxBase - 1 - count);
  size = 0;
  for (std::size_t i = 0; i < stem; ++i) out[size++] = basis.stem[i];
  out[size++] = '~';
  while (count > 0) out[size++] = digits[--count];
  if (!basis.extension.empty()) {
    out[size++] = '.';
    for (char c : basis.extension) out[size++] = c;
  }
  return true;
}

// Which aliases an entry may take: entries of the same basis make the same alias for every n.
std::string FamilyOf(const AliasBasis& basis) { return basis.stem + '.' + basis.extension; }

// A set of DOS names, open-addressed in one block: naming a folder inserts a name for each entry.
class DosNameSet {
 public:
  // Room for at most `most` names, kept at most half full.
  explicit DosNameSet(std::size_t most) : slots_(std::bit_ceil(2 * most + 2)) {}

  // Adds name (not empty, and no NUL in its first byte): false when it was there already.
  bool Insert(const PackedName& name) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = Hash(name) & mask;; at = (at + 1) & mask) {
      if (slots_[at] == name) return false;
      if (slots_[at].Empty()) {
        slots_[at] = name;
        return true;
      }
    }
  }

 private:
  static std::size_t Hash(const PackedName& name) {
    // Each word multiplied by an odd constant and folded, so that every byte reaches the low
    // bits the mask keeps.
    std::uint64_t hash = (name.head ^ (std::uint64_t{name.tail} << 29)) * 0x9E3779B97F4A7C15;
    hash ^= hash >> 32;
    hash *= 0xD6E8FEB86659FD93;
    return static_cast<std::size_t>(hash ^ (hash >> 29));
  }

  std::vector<PackedName> slots_;
};

// A host name's place in byte order as far as its first 16 bytes tell it, read as two numbers
// (NUL-padded; equal keys leave it to the names), so that most comparisons of a sort need no
// call.
struct SortKey {
  std::uint64_t head = 0;
  std::uint64_t next = 0;
  std::size_t index = 0;

  static SortKey Of(std::string_view name, std::size_t index) {
    std::array<unsigned char, 16> bytes{};
    std::copy_n(name.begin(), std::min(name.size(), bytes.size()), bytes.begin());
    SortKey key;
    for (std::size_t i = 0; i < 8; ++i) {
      key.head = key.head << 8 | bytes[i];
      key.next = key.next << 8 | bytes[8 + i];
    }
    key.index = index;
    return key;
  }
};

bool IsHidden(std::string_view hostName) { return !hostName.empty() && hostName[0] == '.'; }

}  // namespace

std::optional<std::string> OwnDosName(std::string_view hostName) {
  // 8.3 is at most 12 characters, each at most 3 bytes of UTF-8 and 1 of ASCII.
  if (hostName.size() > 3 * (kMaxBase + 1 + kMaxExtension)) return std::nullopt;
  if (IsAsciiText(hostName)) {
    if (hostName.size() > kMaxBase + 1 + kMaxExtension) return std::nullopt;
    return DosNameOfEntry(hostName);
  }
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

std::vector<NamedEntry> GiveDosNames(std::vector<ListedHostName> hostNames, const KindOf& kindOf) {
  std::vector<SortKey> order;
  order.reserve(hostNames.size());
  for (std::size_t index = 0; index < hostNames.size(); ++index) {
    order.push_back(SortKey::Of(hostNames[index].name, index));
  }
  std::sort(order.begin(), order.end(), [&](const SortKey& a, const SortKey& b) {
    if (a.head != b.head) return a.head < b.head;
    if (a.next != b.next) return a.next < b.next;
    return hostNames[a.index].name < hostNames[b.index].name;
  });

  std::vector<NamedEntry> entries;
  entries.reserve(hostNames.size());
  DosNameSet taken(hostNames.size());
  std::vector<std::size_t> needAlias;
  for (std::size_t at = 0; at < order.size(); ++at) {
    ListedHostName& hostName = hostNames[order[at].index];
    if (!entries.empty() && entries.back().hostName == hostName.name) continue;  // listed twice
    NamedEntry entry{std::move(hostName.name), {}};
    // Twins that differ only in the case of a-z: the upper-case one sorts first, and keeps it.
    if (std::optional<std::string> own = OwnDosName(entry.hostName);
        own && taken.Insert(Pack(*own))) {
      entry.dosName = std::move(*own);
    } else if (!IsHidden(entry.hostName) &&
               (hostName.kind ? *hostName.kind : kindOf(entry.hostName)) != EntryKind::kOther) {
      needAlias.push_back(entries.size());
    }
    entries.push_back(std::move(entry));
  }

  // The numbers below the last one a family took are taken for good: the next search starts
  // after it, so that a folder of many similar names is numbered in one pass.
  std::unordered_map<std::string, std::uint32_t> nextOfFamily;
  std::array<char, 12> alias{};
  std::size_t size = 0;
  for (std::size_t index : needAlias) {
    NamedEntry& entry = entries[index];
    const AliasBasis basis = BasisOf(entry.hostName);
    std::uint32_t& next = nextOfFamily.try_emplace(FamilyOf(basis), 1).first->second;
    for (; Alias(basis, next, alias, size); ++next) {
      const std::string_view name(alias.data(), size);
      if (taken.Insert(Pack(name))) {
        entry.dosName = name;
        ++next;
        break;
      }
    }
  }
  return entries;
}

std::vector<NamedEntry> GiveDosNames(std::vector<std::string> hostNames, const KindOf& kindOf) {
  std::vector<ListedHostName> listed;
  listed.reserve(hostNames.size());
  for (std::string& name : hostNames) listed.push_back({std::move(name), std::nullopt});
  return GiveDosNames(std::move(listed), kindOf);
}

}  // namespace platform
