#include "platform/files/dos_names.h"

#include <algorithm>
#include <array>

namespace platform {

namespace {

constexpr std::string_view kForbidden = "\"+,;<=>[]|";

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// True for a byte that may stand in a component (wildcards apart): no control character, none
// of the forbidden ones, no colon and no blank (a blank cannot be typed into a DOS name).
bool IsNameByte(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte >= 0x20 && c != ' ' && c != ':' && !IsSeparator(c) &&
         kForbidden.find(c) == std::string_view::npos;
}

bool IsWildcard(char c) { return c == '*' || c == '?'; }

// The component in upper case, cut to 8.3, or nothing when it breaks the rules.
std::optional<std::string> ShortComponent(std::string_view raw, bool allowWildcards) {
  std::size_t dot = raw.find('.');
  if (dot == 0) return std::nullopt;  // ".x", "...": "." and ".." never come here
  if (dot != std::string_view::npos && raw.find('.', dot + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  for (char c : raw) {
    if (c == '.') continue;
    if (IsWildcard(c) ? !allowWildcards : !IsNameByte(c)) return std::nullopt;
  }
  std::string_view base = raw.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? "" : raw.substr(dot + 1);
  std::string out;
  for (char c : base.substr(0, 8)) out += Upper(c);
  if (!extension.empty()) {
    out += '.';
    for (char c : extension.substr(0, 3)) out += Upper(c);
  }
  return out;
}

// The 11 characters of a name as DOS compares them: base and extension padded with blanks,
// * filling the rest of its part with ?.
std::array<char, 11> Expanded(std::string_view name) {
  std::array<char, 11> out;
  out.fill(' ');
  std::size_t dot = name.find('.');
  std::string_view parts[2] = {name.substr(0, dot),
                               dot == std::string_view::npos ? "" : name.substr(dot + 1)};
  std::size_t starts[2] = {0, 8};
  std::size_t widths[2] = {8, 3};
  for (int part = 0; part < 2; ++part) {
    std::size_t at = 0;
    for (char c : parts[part]) {
      if (at == widths[part]) break;
      if (c == '*') {
        while (at < widths[part]) out[starts[part] + at++] = '?';
        break;
      }
      out[starts[part] + at++] = c;
    }
  }
  return out;
}

}  // namespace

bool HasWildcards(std::string_view component) {
  return component.find_first_of("*?") != std::string_view::npos;
}

NameResult CompleteName(std::string_view name, const DriveTable& drives, bool allowWildcards) {
  NameResult result;
  auto refuse = [&](program::ErrorNumber number) {
    result.error = number;
    result.name = {};
    return result;
  };
  if (drives.empty()) return refuse(program::kDeviceUnavailable);

  const DosCurrentDirectory* drive = &drives.front();
  std::string_view path = name;
  if (name.size() >= 2 && name[1] == ':') {
    path = name.substr(2);
    auto named = std::find_if(drives.begin(), drives.end(), [&](const DosCurrentDirectory& d) {
      return Upper(d.drive) == Upper(name[0]);
    });
    if (named == drives.end()) {
      // A name relative to a missing drive's current directory has no drive to go to; an
      // absolute one has no path.
      return refuse(!path.empty() && IsSeparator(path[0]) ? program::kPathNotFound
                                                          : program::kDeviceUnavailable);
    }
    drive = &*named;
  }
  // A relative name goes on from the drive's current directory.
  std::string absolute;
  if (path.empty() || !IsSeparator(path[0])) {
    absolute = '\\';
    absolute += drive->path;
    absolute += '\\';
    absolute += path;
    path = absolute;
  }

  result.name.drive = Upper(drive->drive);
  std::vector<std::string>& components = result.name.components;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = at;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::string_view raw = path.substr(at, end - at);
    at = end + 1;
    if (raw.empty() || raw == ".") continue;
    if (raw == "..") {
      if (components.empty()) return refuse(program::kBadFileName);  // above the root
      components.pop_back();
      continue;
    }
    std::optional<std::string> component = ShortComponent(raw, allowWildcards);
    if (!component) return refuse(program::kBadFileName);
    components.push_back(std::move(*component));
  }

  std::string& text = result.name.text;
  text = std::string(1, result.name.drive) + ":\\";
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) text += '\\';
    text += components[i];
    if (text.size() > kMaxFullName) return refuse(program::kBadFileName);
  }
  return result;
}

NameResult CompleteName(std::string_view name, bool allowWildcards) {
  static const DriveTable kDriveCAlone{{'C', ""}};
  return CompleteName(name, kDriveCAlone, allowWildcards);
}

std::optional<std::string> DosNameOfEntry(std::string_view cp437Name) {
  if (cp437Name.empty() || cp437Name == "." || cp437Name == "..") return std::nullopt;
  std::optional<std::string> shortName = ShortComponent(cp437Name, false);
  if (!shortName) return std::nullopt;
  // Only a name that is already in 8.3 form can be named: shortening would make it another.
  std::string upper;
  for (char c : cp437Name) upper += Upper(c);
  if (*shortName != upper) return std::nullopt;
  return shortName;
}

bool MatchesPattern(std::string_view pattern, std::string_view name) {
  std::array<char, 11> want = Expanded(pattern);
  std::array<char, 11> have = Expanded(name);
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (want[i] != '?' && want[i] != have[i]) return false;
  }
  return true;
}

}  // namespace platform
