// The runs without the screen: --check, --patch and --restore on the current directory of a
// file system, each ending in one line and an exit status of its own.
#pragma once

#include <functional>
#include <string>

#include "platform/files/dos_file_system.h"

namespace driver {

// The exit statuses of the runs without the screen, as --help, the man page and README list them.
enum class FolderStatus : int {
  kDone = 0,            // checked and patchable, patched, or restored
  kNotPatched = 1,      // --patch: a text to replace is missing (perhaps patched already)
  kCannotStart = 2,     // an unknown option, a folder that cannot be opened
  kAlreadyPatched = 3,  // --check: the patch's text is there and the one it replaces is not
  kNotExpected = 4,     // a signature or a text to replace is missing
  kTargetMissing = 5,   // WFNBOSS.EXE missing or empty
  kBackupExists = 6,    // $FNBOSS.EXE already there (--check, --patch)
  kFileError = 7,       // a numbered file error
  kNoBackup = 8,        // --restore: $FNBOSS.EXE missing or empty
  kNotPatchedCopy = 9,  // --restore: WFNBOSS.EXE is not what patching $FNBOSS.EXE gives
};

struct FolderEnd {
  int status = 0;
  std::string line;  // without its newline
  // The line belongs on standard error: a file error or a signal, not a finding.
  bool isError = false;
};

// Reads WFNBOSS.EXE of the current directory once and tells what a patch would find; makes,
// deletes and writes nothing. In this order: missing or empty (5), already patched (3),
// $FNBOSS.EXE with bytes already there (6), a signature or a text missing (4), patchable (0).
FolderEnd CheckFolder(platform::DosFileSystem& files);

// The patch of the full-screen run, as Enter at its prompt gives it in the current directory,
// each of its ends as a line; a file error ends it (7). betweenFileSteps as Machine's.
FolderEnd PatchFolder(
    platform::DosFileSystem& files, const std::function<void()>& betweenFileSteps = [] {});

// Puts $FNBOSS.EXE back as WFNBOSS.EXE when WFNBOSS.EXE is byte for byte what patching it
// gives, else changes nothing. At every moment WFNBOSS.EXE or $FNBOSS.EXE holds the original:
// WFNBOSS.EXE is first renamed FONTMEND.TMP, then $FNBOSS.EXE WFNBOSS.EXE, each rename flushed,
// then FONTMEND.TMP is deleted while it still is the patched copy. betweenFileSteps is called
// before the first rename only.
FolderEnd RestoreFolder(
    platform::DosFileSystem& files, const std::function<void()>& betweenFileSteps = [] {});

}  // namespace driver
