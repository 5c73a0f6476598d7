// The engine on the in-memory host, on every build's host alike (Windows' under Wine too): the
// same DOS layer, the copy and its passes as the model makes them, the empty target deleted, a
// target that shrinks while it is read.
#include <gtest/gtest.h>

#include <string>

#include "patch/channels.h"
#include "patch/engine.h"
#include "platform/files/dos_files.h"
#include "program/run_time_error.h"
#include "tests/support/faulty_file_host.h"
#include "tests/support/memory_file_host.h"
#include "tests/support/patch_model.h"
#include "tests/support/sample_target.h"

namespace patch {
namespace {

class EngineMemoryTest : public ::testing::Test {
 protected:
  testsupport::MemoryFileHost host;
  platform::DosFiles files{host};
  Channels channels{files};
};

TEST_F(EngineMemoryTest, TheCopyAndItsPassesAreTheModelsAcrossEveryBorder) {
  testsupport::SampleOptions options;
  for (int size : {20000, kStreamChunkSize, kStreamChunkSize + 1, 3 * kStreamChunkSize + 17}) {
    SCOPED_TRACE(size);
    options.size = size;
    const std::string target = testsupport::MakeSampleTarget(options);
    host.Write("WFNBOSS.EXE", target);
    EXPECT_EQ(FindSignatures(channels, "C:\\"), (std::array{Finding::kFound, Finding::kFound}));
    EXPECT_EQ(CopyAndPatchWorkFile(channels, "C:\\"), Finding::kFound);
    channels.CloseAllChannels();
    EXPECT_TRUE(host.Read("FONTMEND.TMP") == testsupport::ModelRun(target).target);
    EXPECT_TRUE(host.Read("WFNBOSS.EXE") == target);
    EXPECT_EQ(host.OpenFiles(), 0);
  }
}

TEST_F(EngineMemoryTest, AnEmptyTargetIsDeletedAndReportedEmpty) {
  host.Write("WFNBOSS.EXE", "");
  EXPECT_EQ(FindSignatures(channels, "C:\\"), (std::array{Finding::kEmpty, Finding::kEmpty}));
  EXPECT_FALSE(host.Exists("WFNBOSS.EXE"));
  EXPECT_EQ(host.Listing(), "");
}

// The reads must deliver what the length taken at the start promised: a target cut short
// after the first read of the copy raises 62 ("Input past end of file").
TEST(EngineMemoryFaultTest, ATargetThatShrinksWhileItIsCopiedRaises62) {
  testsupport::SampleOptions options;
  options.size = 2 * kStreamChunkSize + 100;
  const std::string target = testsupport::MakeSampleTarget(options);
  testsupport::MemoryFileHost host;
  host.Write("WFNBOSS.EXE", target);
  testsupport::FaultyFileHost watched(host);
  bool shrunk = false;
  watched.beforeCall = [&](int) {
    if (shrunk || watched.Count(testsupport::FileHostCall::kRead) != 1) return;
    shrunk = true;
    host.Write("WFNBOSS.EXE", target.substr(0, kStreamChunkSize + 10));  // the same file, shorter
  };
  platform::DosFiles files(watched);
  Channels channels(files);
  try {
    CopyAndPatchWorkFile(channels, "C:\\");
    ADD_FAILURE() << "no failure";
  } catch (const program::RunTimeError& failure) {
    EXPECT_EQ(failure.ErrorNumber, program::kInputPastEnd);
  }
  EXPECT_TRUE(shrunk);
}

}  // namespace
}  // namespace patch
