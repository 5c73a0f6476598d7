/*
 * Judges a folder by what is in it: the names are listed, the files read whole, and their bytes
 * compared with the original and patched bytes in a FolderBefore. Both checks only read, and
 * return their findings as one string joined by "; ", so an empty string means the promise was
 * kept. CheckPromise allows for a backup that was there before, while CheckRestorePromise takes no
 * account of one and is stricter about the work file's bytes.
 */
#include "tests/support/folder_promise.h"

#include <dirent.h>

#include <fstream>
#include <set>

namespace faults {

namespace {

// Names are compared with these exactly, case included, so a file listed as wfnboss.exe counts as
// one that was made.
constexpr const char* kTarget = "WFNBOSS.EXE";
constexpr const char* kBackup = "$FNBOSS.EXE";
constexpr const char* kWork = "FONTMEND.TMP";

// The bytes of a file, or nothing when there is no file of that name. Read in one go: the
// loops check folders thousands of times, also in unoptimised sanitizer builds.
std::optional<std::string> Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  // Opening at the end makes tellg the file's length. An empty file gives an empty string, not
  // nullopt, and the probe case in CheckPromise depends on that difference.
  std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!in) return std::nullopt;
  return bytes;
}

// A short description of bytes for a message: their length and whether they are one of the two.
std::string Describe(const std::string& bytes, const FolderBefore& before) {
  std::string text = std::to_string(bytes.size()) + " bytes";
  if (bytes == before.original) return text + ", the original";
  if (bytes == before.patched) return text + ", the patched bytes";
  return text + ", neither the original nor the patched bytes";
}

// The host names in folder, or nothing when it cannot be listed.
std::optional<std::set<std::string>> NamesIn(const std::string& folder) {
  DIR* directory = opendir(folder.c_str());
  if (directory == nullptr) return std::nullopt;
  std::set<std::string> names;
  while (const dirent* entry = readdir(directory)) {
    // Copied at once, because the next readdir may overwrite the entry.
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  closedir(directory);
  return names;
}

}  // namespace

std::string CheckPromise(const std::string& folder, const FolderBefore& before) {
  const std::optional<std::set<std::string>> listed = NamesIn(folder);
  if (!listed) return "the folder " + folder + " cannot be listed";
  const std::set<std::string>& names = *listed;

  std::string problems;
  const auto problem = [&](const std::string& text) {
    problems += (problems.empty() ? "" : "; ") + text;
  };
  for (const std::string& name : names) {
    if (name != kTarget && name != kBackup && name != kWork)
      problem("a file " + name + " was made");
  }

  // Looking in the listing first keeps an absent file apart from one that is listed but cannot be
  // read; both end as nullopt here.
  const std::optional<std::string> target =
      names.count(kTarget) ? Contents(folder + "/" + kTarget) : std::nullopt;
  const std::optional<std::string> backup =
      names.count(kBackup) ? Contents(folder + "/" + kBackup) : std::nullopt;
  if (names.count(kTarget) && !target) problem("WFNBOSS.EXE cannot be read");
  if (names.count(kBackup) && !backup) problem("$FNBOSS.EXE cannot be read");

  // An absent file is nullopt, which differs from any string, so one whole copy under either name
  // is enough.
  if (target != before.original && backup != before.original) {
    problem("the original bytes are under neither WFNBOSS.EXE nor $FNBOSS.EXE");
  }
  // A target of 0 bytes passes only while the backup holds the original; with a backup cut short,
  // the same empty target is reported.
  const bool probe = target && target->empty() && backup == before.original;
  if (target && *target != before.original && *target != before.patched && !probe) {
    problem("WFNBOSS.EXE holds " + Describe(*target, before));
  }
  if (before.backup) {
    // An earlier backup must keep its exact bytes, even where they are not the original.
    if (backup != before.backup) {
      problem("the $FNBOSS.EXE that was there before " +
              (backup ? "now holds " + Describe(*backup, before) : std::string("is gone")));
    }
  } else if (backup && !backup->empty() && *backup != before.original) {
    // With no backup before, an absent, empty or complete one passes; 3 bytes of a 10-byte
    // original do not.
    problem("$FNBOSS.EXE holds " + Describe(*backup, before));
  }
  return problems;
}

std::string CheckRestorePromise(const std::string& folder, const FolderBefore& before) {
  const std::optional<std::set<std::string>> names = NamesIn(folder);
  if (!names) return "the folder " + folder + " cannot be listed";
  std::string problems;
  const auto problem = [&](const std::string& text) {
    problems += (problems.empty() ? "" : "; ") + text;
  };
  // Set by either name, so a missing target or backup is no problem by itself.
  bool originalWhole = false;
  for (const std::string& name : *names) {
    const std::optional<std::string> bytes = Contents(folder + "/" + name);
    if (!bytes) {
      problem(name + " cannot be read");
      continue;
    }
    const bool original = *bytes == before.original;
    const bool patched = *bytes == before.patched;
    if ((name == kTarget || name == kBackup) && original) originalWhole = true;
    if (name == kTarget && !original && !patched)
      problem("WFNBOSS.EXE holds " + Describe(*bytes, before));
    if (name == kBackup && !original) problem("$FNBOSS.EXE holds " + Describe(*bytes, before));
    // A work file may stay behind only with the complete patched bytes, whereas CheckPromise
    // accepts it whatever it holds.
    if (name == kWork && !patched) problem("FONTMEND.TMP holds " + Describe(*bytes, before));
    if (name != kTarget && name != kBackup && name != kWork)
      problem("a file " + name + " was made");
  }
  if (!originalWhole) problem("the original bytes are under neither WFNBOSS.EXE nor $FNBOSS.EXE");
  return problems;
}

}  // namespace faults
