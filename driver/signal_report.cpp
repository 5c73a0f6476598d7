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

std::string SignalReport(int signal, InstallStage stage, const InstallNames& names) {
  const std::string start = "FONTMEND: " + HowItEnded(signal) + "; ";
  switch (stage) {
    case InstallStage::kNotBegun:
      break;
    case InstallStage::kOriginalKept:
      return start + names.target + " not patched: the original is " + names.backup +
             ", the patched copy " + names.work;
    case InstallStage::kInstalled:
      return start + names.target + " patched, the old version renamed " + names.backup;
  }
  return start + std::string(patch::kTargetName) + " not patched";
}

}  // namespace driver
