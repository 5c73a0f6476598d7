// One whole run of the real binary under valgrind's memcheck: no invalid read or write, no use
// of an undefined value, no block lost.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/faults/whole_run.h"
#include "tests/support/folder_promise.h"
#include "tests/support/sample_target.h"
#include "tests/support/temp_folder.h"

namespace faults {
namespace {

constexpr int kValgrindFound = 99;  // the exit status valgrind gives when it found an error

TEST(Valgrind, AWholeRunIsCleanUnderMemcheck) {
#ifndef VALGRIND_PATH
  GTEST_SKIP() << "valgrind is not installed (apt-get install valgrind)";
#else
  if (kSanitized) GTEST_SKIP() << "valgrind cannot run a sanitizer build; it runs in the plain one";
  testsupport::TempFolder drive;
  testsupport::TempFolder logs;
  testsupport::WriteHostFile(drive / "WFNBOSS.EXE", SmallTarget().original);
  const std::string log = logs / "memcheck";
  auto tmux = Start({.folder = drive.Path(),
                     .wrapper = e2e::Quote(VALGRIND_PATH) +
                                " --error-exitcode=" + std::to_string(kValgrindFound) +
                                " --leak-check=full --errors-for-leak-kinds=definite,possible"
                                " --track-origins=yes --log-file=" +
                                e2e::Quote(log)});
  // Valgrind starts slowly: the waits are generous but bounded.
  ASSERT_TRUE(tmux->WaitForText(kPrompt, std::chrono::seconds(120))) << tmux->Screen();
  tmux->SendKeys({"Enter"});
  const std::optional<int> status = tmux->WaitForExit(std::chrono::seconds(240));
  ASSERT_TRUE(status) << "the run did not end";
  const std::string report = testsupport::ReadHostFile(log);
  EXPECT_EQ(*status, 0) << report;
  EXPECT_NE(report.find("ERROR SUMMARY: 0 errors"), std::string::npos) << report;
  EXPECT_EQ(CheckPromise(drive.Path(), SmallTarget()), "");
  EXPECT_TRUE(drive.Read("WFNBOSS.EXE") == SmallTarget().patched);
#endif
}

}  // namespace
}  // namespace faults
