// Fuzz target: any byte string as a DOS name, with and without wildcards, completed to a full
// name and looked up in a small drive folder.
//
// Input: one byte of flags (bit 0: wildcards allowed), then the name.
// Properties: CompleteName gives only its documented refusals and refuses a climb above the
// root; a full name is the root plus valid upper-case 8.3 components, at most 79 characters,
// and completes again to itself; the drive, a leading "\" or "C:" change nothing for a name on
// the current directory; the name's host path is what a table of the folder's entries says and
// never leaves the drive folder, whether the folder is listed or its spellings looked at; an
// open finds what the table says; a wildcard search gives the table's files that match; a host
// name that has a DOS name can be named by it.

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/files/dos_files_posix.h"
#include "platform/files/dos_names.h"
#include "platform/files/host_calls_posix.h"
#include "program/gcc_false_warnings.h"
#include "tests/support/fuzz_input.h"
#include "tests/support/host_path.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

using fuzzing::Printable;

// One entry of the drive folder: its host path below the folder, and the DOS full name that
// reaches it (empty for an entry that no DOS name reaches).
struct TreeEntry {
  const char* host;
  bool folder;
  const char* dos;
  bool readOnly = false;
};

// Mixed case, a name that shares its DOS name with an earlier one in byte order, names that
// are no 8.3 names and answer to aliases (a blank, too long, no CP437 form), a hidden name, a
// CP437 letter, a read-only file and two levels of folders.
const TreeEntry kTree[] = {
    {"WFNBOSS.EXE", false, "C:\\WFNBOSS.EXE"},
    {"ReadMe.Txt", false, "C:\\README.TXT"},
    {"readme.txt", false, "C:\\README~1.TXT"},  // "ReadMe.Txt" comes first in byte order
    {"Locked.Dat", false, "C:\\LOCKED.DAT", true},
    {"caf\u00e9.txt", false, "C:\\CAF\x82.TXT"},
    {"LongFileName.text", false, "C:\\LONGFI~1.TEX"},
    {".hidden", false, ""},
    {"\u65e5\u672c.TXT", false, "C:\\__~1.TXT"},
    {"Fonts", true, "C:\\FONTS"},
    {"Fonts/Arial.Pfb", false, "C:\\FONTS\\ARIAL.PFB"},
    {"Fonts/NoExt", false, "C:\\FONTS\\NOEXT"},
    {"Fonts/Deep", true, "C:\\FONTS\\DEEP"},
    {"Fonts/Deep/x.y", false, "C:\\FONTS\\DEEP\\X.Y"},
    {"Old Fonts", true, "C:\\OLDFON~1"},
    {"Old Fonts/inside.txt", false, "C:\\OLDFON~1\\INSIDE.TXT"},
};

struct Drive {
  testsupport::TempFolder folder;
  PosixHostCalls host;
  PosixDosFiles files{host, folder.Path()};
  // The same drive as a crowded folder: each spelling looked at instead of a listing.
  PosixDosFiles crowded{host, {{'C', folder.Path()}}, 0};
  std::map<std::string, const TreeEntry*> byDosName;

  Drive() {
    for (const TreeEntry& entry : kTree) {
      if (entry.folder) {
        folder.MakeFolder(entry.host);
      } else {
        folder.Write(entry.host, std::string("bytes of ") + entry.host);
        if (entry.readOnly) folder.MakeReadOnly(entry.host);
      }
      if (*entry.dos != '\0') byDosName[entry.dos] = &entry;
    }
  }
};

// Made once per process; the target only reads it.
Drive& TheDrive() {
  static Drive drive;
  return drive;
}

bool IsUpperCase(std::string_view text) {
  for (char c : text) {
    if (c >= 'a' && c <= 'z') return false;
  }
  return true;
}

// A component as CompleteName may give it: 1-8 name bytes, then optionally a dot and 1-3.
bool IsShortComponent(std::string_view component, bool wildcards) {
  const std::size_t dot = component.find('.');
  const std::string_view base = component.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : component.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
  if (dot != std::string_view::npos && extension.empty()) return false;
  for (char c : component.substr(0, dot)) {
    if (c == '.') return false;
  }
  for (char c : extension) {
    if (c == '.') return false;
  }
  for (char c : component) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '.') continue;
    if (c == '*' || c == '?') {
      if (!wildcards) return false;
      continue;
    }
    if (byte < 0x20 || c == ' ' || c == ':' || c == '\\' || c == '/' ||
        std::string_view("\"+,;<=>[]|").find(c) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

std::string Describe(const FullName& name) {
  std::string out = Printable(name.text) + " {";
  FONTMEND_GCC_BUG_105329_BEGIN
  for (const std::string& component : name.components) out += " " + Printable(component);
  FONTMEND_GCC_BUG_105329_END
  return out + " }";
}

// The DOS full text of the folder that holds the last component ("C:\" for the root).
std::string FolderText(const FullName& name) {
  std::string text = "C:\\";
  for (std::size_t i = 0; i + 1 < name.components.size(); ++i) {
    text += name.components[i];
    text += '\\';
  }
  return text;
}

// The table's folder entry that holds the last component: nullptr for the root; false when a
// folder on the path is missing.
bool TableFolder(const Drive& drive, const FullName& name, const TreeEntry*& folder) {
  folder = nullptr;
  std::string text = "C:";
  for (std::size_t i = 0; i + 1 < name.components.size(); ++i) {
    text += '\\';
    text += name.components[i];
    const auto found = drive.byDosName.find(text);
    if (found == drive.byDosName.end() || !found->second->folder) return false;
    folder = found->second;
  }
  return true;
}

// True when a ".." of a name on drive C: would climb above the root, counted on its own here.
bool ClimbsAboveRoot(std::string_view raw) {
  if (raw.size() >= 2 && raw[1] == ':') raw.remove_prefix(2);
  int depth = 0;
  std::size_t at = 0;
  while (at <= raw.size()) {
    std::size_t end = raw.find_first_of("\\/", at);
    if (end == std::string_view::npos) end = raw.size();
    const std::string_view step = raw.substr(at, end - at);
    if (step == "..") {
      if (--depth < 0) return true;
    } else if (!step.empty() && step != ".") {
      ++depth;
    }
    at = end + 1;
  }
  return false;
}

void CheckCompletion(std::string_view raw, bool wildcards, const NameResult& result) {
  const program::ErrorNumber error = result.error;
  FUZZ_CHECK(error == program::kNoError || error == program::kBadFileName ||
                 error == program::kDeviceUnavailable || error == program::kPathNotFound,
             "name " << Printable(raw) << " gave " << error);
  if (error != program::kNoError) {
    FUZZ_CHECK(result.name == FullName{}, "name " << Printable(raw) << " refused with " << error
                                                  << " yet named " << Describe(result.name));
    return;
  }
  const FullName& name = result.name;
  FUZZ_CHECK(!ClimbsAboveRoot(raw), "name " << Printable(raw) << " climbs above the root, yet "
                                            << "completed to " << Describe(name));
  std::string joined = "C:\\";
  for (std::size_t i = 0; i < name.components.size(); ++i) {
    if (i > 0) joined += '\\';
    joined += name.components[i];
    FUZZ_CHECK(
        IsShortComponent(name.components[i], wildcards),
        "name " << Printable(raw) << " gave the component " << Printable(name.components[i]));
  }
  FUZZ_CHECK(name.text == joined,
             "name " << Printable(raw) << " gave a text unlike its components: " << Describe(name));
  FUZZ_CHECK(name.text.size() <= kMaxFullName,
             "name " << Printable(raw) << " gave " << name.text.size() << " characters");
  FUZZ_CHECK(IsUpperCase(name.text), "name " << Printable(raw) << " gave " << Describe(name));

  const NameResult again = CompleteName(name.text, wildcards);
  FUZZ_CHECK(again.error == program::kNoError && again.name == name,
             "name " << Printable(raw) << " gave " << Describe(name) << ", which completes to "
                     << again.error << " " << Describe(again.name));
}

// Names on the current directory complete alike with and without the drive and a root "\".
void CheckSpellings(std::string_view raw, bool wildcards, const NameResult& result) {
  if (raw.size() >= 2 && raw[1] == ':') return;
  const std::string raws(raw);
  std::vector<std::string> spellings = {"C:" + raws, "c:\\" + raws};
  // Before a colon a "\" would read as a drive letter.
  if (!raws.starts_with(':')) spellings.push_back("\\" + raws);
  for (const std::string& spelling : spellings) {
    const NameResult other = CompleteName(spelling, wildcards);
    FUZZ_CHECK(other.error == result.error && other.name == result.name,
               "name " << Printable(raw) << " gave " << result.error << " " << Describe(result.name)
                       << " but " << Printable(spelling) << " gave " << other.error << " "
                       << Describe(other.name));
  }
}

// The host path, checked against the table and against the drive folder's bounds.
void CheckLookup(Drive& drive, const FullName& name) {
  const std::string& root = drive.folder.Path();
  std::string path;
  const program::FileError result = testsupport::HostPathOf(drive.files, root, name, path);
  std::string crowdedPath;
  const program::FileError crowdedResult =
      testsupport::HostPathOf(drive.crowded, root, name, crowdedPath);
  FUZZ_CHECK(crowdedResult == result && crowdedPath == path,
             Describe(name) << " leads to " << path << " when listed, to " << crowdedPath
                            << " when crowded");

  const TreeEntry* folder = nullptr;
  const bool folderExists = TableFolder(drive, name, folder);
  if (!folderExists) {
    FUZZ_CHECK(result == program::FileError::kPathNotFound,
               Describe(name) << " has no folder, yet the lookup gave " << static_cast<int>(result)
                              << " " << path);
    return;
  }
  FUZZ_CHECK(result == program::FileError::kNone, Describe(name)
                                                      << " lies in a folder, yet the lookup gave "
                                                      << static_cast<int>(result));

  // Never outside the drive folder, and no "." or ".." that could climb out of it.
  FUZZ_CHECK(path == root || path.starts_with(root + "/"),
             Describe(name) << " leads outside the drive: " << path);
  const std::string below = path.substr(root.size());
  std::size_t at = 0;
  while (at < below.size()) {
    const std::size_t next = below.find('/', at + 1);
    const std::string step = below.substr(at + 1, next - at - 1);
    FUZZ_CHECK(!step.empty() && step != "." && step != "..", Describe(name)
                                                                 << " leads to " << path);
    at = next == std::string::npos ? below.size() : next;
  }

  std::string expected = root;
  if (!name.components.empty()) {
    const auto found = drive.byDosName.find(name.text);
    if (found != drive.byDosName.end()) {
      FONTMEND_GCC_BUG_105329_BEGIN
      expected += "/" + std::string(found->second->host);
      FONTMEND_GCC_BUG_105329_END
    } else {
      FONTMEND_GCC_BUG_105329_BEGIN
      if (folder != nullptr) expected += "/" + std::string(folder->host);
      expected += "/" + Cp437ToUtf8(name.components.back());
      FONTMEND_GCC_BUG_105329_END
    }
  }
  FUZZ_CHECK(path == expected, Describe(name) << " leads to " << path << ", not " << expected);

  // An open finds the file the table names, or says why there is none.
  FileHandle handle{};
  const program::FileError opened = drive.files.Open(name, Access::kReadOnly, handle);
  const int answer = static_cast<int>(opened);
  const auto found = drive.byDosName.find(name.text);
  if (opened == program::FileError::kNone) drive.files.Close(handle);
  if (name.components.empty() || (found != drive.byDosName.end() && found->second->folder)) {
    FUZZ_CHECK(opened == program::FileError::kIsFolder,
               Describe(name) << " is a folder, yet the open gave " << answer);
  } else if (found != drive.byDosName.end()) {
    FUZZ_CHECK(opened == program::FileError::kNone,
               Describe(name) << " is a file, yet the open gave " << answer);
  } else {
    FUZZ_CHECK(opened == program::FileError::kNotFound,
               Describe(name) << " is not there, yet the open gave " << answer);
  }
}

// A wildcard search gives the table's files in that folder whose names match, in host order.
void CheckSearch(Drive& drive, const FullName& pattern) {
  std::vector<FileMatch> matches;
  const program::FileError result = drive.files.FindFiles(pattern, matches);
  const int answer = static_cast<int>(result);
  if (pattern.components.empty()) {
    FUZZ_CHECK(result == program::FileError::kNone && matches.empty(),
               "the root as a pattern gave " << answer);
    return;
  }
  const TreeEntry* folder = nullptr;
  if (!TableFolder(drive, pattern, folder)) {
    FUZZ_CHECK(result == program::FileError::kPathNotFound,
               Describe(pattern) << " has no folder, yet the search gave " << answer);
    return;
  }
  FUZZ_CHECK(result == program::FileError::kNone,
             Describe(pattern) << " lies in a folder, yet the search gave " << answer);

  const std::string folderText = FolderText(pattern);
  std::vector<const TreeEntry*> expected;
  for (const auto& [dosName, entry] : drive.byDosName) {
    if (entry->folder || !dosName.starts_with(folderText)) continue;
    const std::string last = dosName.substr(folderText.size());
    if (last.find('\\') != std::string::npos) continue;
    if (MatchesPattern(pattern.components.back(), last)) expected.push_back(entry);
  }
  std::sort(expected.begin(), expected.end(), [](const TreeEntry* a, const TreeEntry* b) {
    return std::string_view(a->host) < std::string_view(b->host);
  });
  std::string want;
  for (const TreeEntry* entry : expected) want += std::string(" ") + entry->dos;
  std::string got;
  for (const FileMatch& match : matches) got += " " + match.name.text;
  FUZZ_CHECK(got == want, Describe(pattern) << " found" << got << " instead of" << want);
  for (std::size_t i = 0; i < matches.size(); ++i) {
    std::string path;
    testsupport::HostPathOf(drive.files, drive.folder.Path(), matches[i].name, path);
    FUZZ_CHECK(path == drive.folder.Path() + "/" + expected[i]->host, Describe(pattern)
                                                                          << " found " << path);
    FUZZ_CHECK(matches[i].readOnly == expected[i]->readOnly,
               Describe(pattern) << " found " << matches[i].name.text << " with read-only "
                                 << matches[i].readOnly);
  }
}

// A host name with a DOS name is reachable by that name, and "*.*" matches it.
void CheckEntryName(std::string_view raw) {
  const std::optional<std::string> dosName = DosNameOfEntry(raw);
  if (!dosName) return;
  std::string upper(raw);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  FUZZ_CHECK(*dosName == upper, "entry " << Printable(raw) << " named " << Printable(*dosName));
  const NameResult named = CompleteName("\\" + *dosName);
  FUZZ_CHECK(named.error == program::kNoError && named.name.components.size() == 1 &&
                 named.name.components[0] == *dosName,
             "entry " << Printable(raw) << " has the DOS name " << Printable(*dosName)
                      << ", which completes to " << named.error << " " << Describe(named.name));
  FUZZ_CHECK(MatchesPattern(*dosName, *dosName) && MatchesPattern("*.*", *dosName),
             "entry name " << Printable(*dosName) << " does not match itself or *.*");
}

}  // namespace
}  // namespace platform

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace platform;
  fuzzing::FuzzInput input(data, size);
  const bool wildcards = (input.Byte() & 1) != 0;
  const std::string raw = input.Rest();

  const NameResult result = CompleteName(raw, wildcards);
  CheckCompletion(raw, wildcards, result);
  CheckSpellings(raw, wildcards, result);
  CheckEntryName(raw);
  if (result.error != program::kNoError) return 0;

  Drive& drive = TheDrive();
  CheckLookup(drive, result.name);
  if (wildcards) CheckSearch(drive, result.name);
  return 0;
}
