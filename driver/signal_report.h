// The line a termination signal leaves after the terminal is restored: what became of the
// target file.
#pragma once

#include <string>

namespace driver {

// How far this run took the two renames of the install.
enum class InstallStage {
  kNotBegun,      // nothing renamed: the target is as it was
  kOriginalKept,  // the target is the backup name; the patched copy is still the work file
  kInstalled,     // the patched copy has the target's name, the original the backup name
};

// The full DOS names of the install's three files.
struct InstallNames {
  std::string target;
  std::string backup;
  std::string work;
};

// What the install left of the target: "WFNBOSS.EXE not patched" and its kin.
std::string InstallState(InstallStage stage, const InstallNames& names);

// "FONTMEND: interrupted; " and its kin for the signal, then state.
std::string SignalLine(int signal, const std::string& state);

// "FONTMEND: interrupted; WFNBOSS.EXE not patched" and its kin, for the signal that ended the run
// and the names the install worked with.
std::string SignalReport(int signal, InstallStage stage, const InstallNames& names);

}  // namespace driver
