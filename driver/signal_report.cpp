/*
 * Builds the one-line report of a run ended by a signal, from the signal's number and how far the
 * install's renames went. SignalReport has InstallState word the file's state and passes it to
 * SignalLine, which callers with a state of their own can use directly.
 */
#include "driver/signal_report.h"

#include <signal.h>

#include "patch/engine.h"

namespace driver {
namespace {

std::string HowItEnded(int signal) {
  switch (signal) {
    case SIGINT:
      return "interrupted";
    case SIGTERM:
      return "terminated";
    case SIGHUP:
      return "hung up";
    case SIGQUIT:
      return "quit";
    default:
      return "ended by signal " + std::to_string(signal);
  }
}

}  // namespace

std::string InstallState(InstallStage stage, const InstallNames& names) {
  switch (stage) {
    case InstallStage::kNotBegun:
      break;
    case InstallStage::kOriginalKept:
      return names.target + " not patched: the original is " + names.backup +
             ", the patched copy " + names.work;
    case InstallStage::kInstalled:
      return names.target + " patched, the old version renamed " + names.backup;
  }
  // The bare name is used because the caller's names may still be empty before the install begins.
  return std::string(patch::kTargetName) + " not patched";
}

std::string SignalLine(int signal, const std::string& state) {
  return "FONTMEND: " + HowItEnded(signal) + "; " + state;
}

std::string SignalReport(int signal, InstallStage stage, const InstallNames& names) {
  return SignalLine(signal, InstallState(stage, names));
}

}  // namespace driver
