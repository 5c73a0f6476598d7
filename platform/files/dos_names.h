// The rules of DOS file names, without any host access: completing a name to a full name,
// the 8.3 form, and wildcard matching.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/current_directory.h"
#include "program/error_numbers.h"

namespace platform {

// The longest full name, drive and root included.
inline constexpr std::size_t kMaxFullName = 79;

// A name completed to drive, directory and name. Texts are CP437 bytes with a-z in upper case.
struct FullName {
  char drive = 'C';                     // the drive's letter, upper case
  std::string text;                     // "C:\FONTS\WFNBOSS.EXE"; "C:\" for the root directory
  std::vector<std::string> components;  // {"FONTS", "WFNBOSS.EXE"}; none for the root
  bool operator==(const FullName&) const = default;
};

// A full name, or the number that refuses the name.
struct NameResult {
  program::ErrorNumber error = program::kNoError;
  FullName name;
};

// The drives a name may be on, each with its current directory; the current drive first.
using DriveTable = std::vector<DosCurrentDirectory>;

// Completes name on the drives of the table, a relative name from its drive's current
// directory. Refuses with 68 a name relative to a drive that is not in the table, with 76 an
// absolute one there, and with 64 a name against the rules (forbidden or control characters,
// blanks, a misplaced colon, a second dot or a leading dot in a component, ".." above the root,
// wildcards unless allowed, a full name over kMaxFullName). "\" and "/" both separate, empty
// components are skipped, "." and ".." are resolved, and a component longer than 8.3 is cut to 8
// and 3. Wildcards, when allowed, pass unchanged.
NameResult CompleteName(std::string_view name, const DriveTable& drives,
                        bool allowWildcards = false);
// The same on drive C: alone, whose current directory is its root.
NameResult CompleteName(std::string_view name, bool allowWildcards = false);

// True when component holds * or ?.
bool HasWildcards(std::string_view component);

// The DOS name of a host entry's name (CP437 bytes): the name with a-z in upper case when that
// is a valid 8.3 name as it stands (nothing to shorten, no trailing dot), else nothing.
std::optional<std::string> DosNameOfEntry(std::string_view cp437Name);

// True when the 8.3 name matches the pattern as DOS matches: * fills the rest of the name or the
// extension with ?, and ? stands for any character or for none at the end of a part.
bool MatchesPattern(std::string_view pattern, std::string_view name);

}  // namespace platform
