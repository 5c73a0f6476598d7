/*
 * Checks the whole line SignalReport builds, from a table of signals and install stages. The four
 * named signals and one without a wording run at the stage before any rename; the two later stages
 * each get one signal.
 */
#include "driver/signal_report.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <vector>

namespace driver {
namespace {

TEST(SignalReport, NamesTheSignalAndWhatTheRenamesLeft) {
  // Full paths here show which lines use these names: before the install begins, the expected line
  // has the bare WFNBOSS.EXE instead.
  const InstallNames names{"C:\\SUB\\WFNBOSS.EXE", "C:\\SUB\\$FNBOSS.EXE", "C:\\SUB\\FONTMEND.TMP"};
  struct Case {
    int signal;
    InstallStage stage;
    const char* line;
  };
  const std::vector<Case> cases = {
      {SIGINT, InstallStage::kNotBegun, "FONTMEND: interrupted; WFNBOSS.EXE not patched"},
      {SIGTERM, InstallStage::kNotBegun, "FONTMEND: terminated; WFNBOSS.EXE not patched"},
      {SIGHUP, InstallStage::kNotBegun, "FONTMEND: hung up; WFNBOSS.EXE not patched"},
      {SIGQUIT, InstallStage::kNotBegun, "FONTMEND: quit; WFNBOSS.EXE not patched"},
      {SIGUSR1, InstallStage::kNotBegun, "FONTMEND: ended by signal 10; WFNBOSS.EXE not patched"},
      {SIGINT, InstallStage::kOriginalKept,
       "FONTMEND: interrupted; C:\\SUB\\WFNBOSS.EXE not patched: the original is "
       "C:\\SUB\\$FNBOSS.EXE, the patched copy C:\\SUB\\FONTMEND.TMP"},
      {SIGTERM, InstallStage::kInstalled,
       "FONTMEND: terminated; C:\\SUB\\WFNBOSS.EXE patched, the old version renamed "
       "C:\\SUB\\$FNBOSS.EXE"},
  };
  for (const Case& c : cases) {
    // Names the failing case by its expected line.
    SCOPED_TRACE(c.line);
    EXPECT_EQ(SignalReport(c.signal, c.stage, names), c.line);
  }
}

}  // namespace
}  // namespace driver
