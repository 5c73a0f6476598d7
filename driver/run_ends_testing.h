// How the fault loops' whole runs ended and where their install stood, named once for the loops
// over the POSIX calls and over the host seam.
#pragma once

namespace driver::run_ends {

// How a run ended, by its exit status and its end screen.
enum class End { kPatched, kBackupTaken, kTerminated, kOther };

inline const char* EndName(End end) {
  switch (end) {
    case End::kPatched:
      return "patched";
    case End::kBackupTaken:
      return "backup name taken";
    case End::kTerminated:
      return "terminated at the prompt";
    case End::kOther:
      return "some other end";
  }
  return "?";
}

// Where the install stood, by what WFNBOSS.EXE holds.
enum class Stage { kBeforeInstall, kBetweenRenames, kInstalled };

// How a run that went through the trap once must end: a restart goes on from what is on disk.
inline End EndAfterTrap(Stage stage, End cleanEnd) {
  switch (stage) {
    case Stage::kBeforeInstall:
      return cleanEnd;
    case Stage::kBetweenRenames:
      return End::kTerminated;
    case Stage::kInstalled:
      return End::kBackupTaken;
  }
  return End::kOther;
}

}  // namespace driver::run_ends
