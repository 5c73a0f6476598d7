// What FONTMEND promises about the target folder at every moment of a run, whatever fails and
// whenever the process dies, as one check that the fault and crash tests make on a host folder.
#pragma once

#include <optional>
#include <string>

namespace faults {

// The folder as it was before the run, and what a patched target holds.
struct FolderBefore {
  std::string original;  // the bytes of WFNBOSS.EXE
  std::string patched;   // the complete patched bytes (the model's)
  // The bytes of a $FNBOSS.EXE that existed with content before the run, if one did.
  std::optional<std::string> backup;
};

// Empty when the folder keeps the promise, else a sentence saying what is wrong:
// - the original bytes exist whole under WFNBOSS.EXE or under $FNBOSS.EXE;
// - a WFNBOSS.EXE holds either the original bytes or the complete patched bytes, or is empty
//   while the original is whole under $FNBOSS.EXE: the probe of a missing target (after a
//   failure between the two renames), between its creation and its deletion;
// - a $FNBOSS.EXE that held bytes before is untouched; one that did not is either empty (the
//   probe of the free name, between its creation and its deletion) or holds the original bytes;
// - no name is there besides WFNBOSS.EXE, $FNBOSS.EXE and FONTMEND.TMP (whose bytes may be any).
std::string CheckPromise(const std::string& folder, const FolderBefore& before);

// The same for a --restore that began with the patched bytes under WFNBOSS.EXE and the original
// under $FNBOSS.EXE: the original exists whole under one of the two names; a WFNBOSS.EXE holds
// the original or the patched bytes, a $FNBOSS.EXE the original, a FONTMEND.TMP the patched
// bytes; no other name is there.
std::string CheckRestorePromise(const std::string& folder, const FolderBefore& before);

}  // namespace faults
