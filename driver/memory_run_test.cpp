// The whole run on the in-memory host, on every build's host alike (Windows' under Wine too).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "driver/main_sequence.h"
#include "platform/files/dos_files.h"
#include "screen/line_editor.h"
#include "tests/support/fakes.h"
#include "tests/support/memory_file_host.h"
#include "tests/support/patch_model.h"
#include "tests/support/sample_target.h"

namespace driver {
namespace {

// The whole run on the in-memory host, where nothing touches a disk: the same DOS layer, the
// same patch, and every folder and file it opened released at the end.
TEST(MemoryRunTest, PatchesOnTheInMemoryHostAndReleasesWhatItHeld) {
  const std::string original = testsupport::MakeSampleTarget({});
  testsupport::MemoryFileHost host;
  host.MakeFolder("GAME");
  host.Write("GAME/WFNBOSS.EXE", original);
  host.Write("GAME/FONTMEND.TMP", "an earlier run's");
  program::ProgramEnd end;
  {
    platform::DosFiles files(host);
    platform::TextScreen screen;
    testsupport::ScriptedKeyboard keyboard;
    for (int i = 0; i < 3; ++i) keyboard.Add({8});  // Backspace over the offered "C:\"
    for (unsigned char character : std::string("C:\\GAME\\")) keyboard.Add({character});
    keyboard.Add({screen::kEnter});
    testsupport::FakeClock clock{3600.0, 0.05};
    testsupport::RecordingDisplay display;
    Machine machine{screen, keyboard, clock, display, files, "", [] {}};
    end = MainSequence(machine).Run();
  }
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(host.Listing("GAME"), "$FNBOSS.EXE WFNBOSS.EXE");  // in the order they were named
  EXPECT_TRUE(host.Read("GAME/WFNBOSS.EXE") == testsupport::ModelRun(original).target);
  EXPECT_TRUE(host.Read("GAME/$FNBOSS.EXE") == original);
  EXPECT_EQ(host.HeldFolders(), 0);
  EXPECT_EQ(host.OpenFiles(), 0);
}

// The in-memory host, with every read it answered: its offset and count.
class ReadCountingHost : public testsupport::MemoryFileHost {
 public:
  using MemoryFileHost::Read;
  program::FileError Read(platform::FileHandle file, std::int64_t offset, char* data,
                          std::size_t size, std::size_t& count) override {
    const program::FileError error = MemoryFileHost::Read(file, offset, data, size, count);
    if (count > 0) reads.emplace_back(offset, static_cast<std::int64_t>(count));
    return error;
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> reads;
};

// A whole run reads every byte of the target once, over the host seam: the signature scan's
// bytes go on to the copy, nothing else of the target is read, whether the host takes the work
// file's bytes itself or they are all written.
TEST(MemoryRunTest, AWholeRunReadsEachByteOfTheTargetOnce) {
  testsupport::SampleOptions options{.size = 3 * 1024 * 1024 + 77,
                                     .seed = 11,
                                     .plantSignatures = false,
                                     .copiesOfEachRule = 3,
                                     .plants = {{"WFN Boss", 300}, {"Version 2.00 Rev A", 9000}}};
  const std::string original = testsupport::MakeSampleTarget(options);
  for (bool shares : {true, false}) {
    SCOPED_TRACE(shares ? "the host shares" : "every byte written");
    ReadCountingHost host;
    host.sharesRanges = shares;
    host.Write("WFNBOSS.EXE", original);
    program::ProgramEnd end;
    {
      platform::DosFiles files(host);
      platform::TextScreen screen;
      testsupport::ScriptedKeyboard keyboard({screen::kEnter});
      testsupport::FakeClock clock{3600.0, 0.05};
      testsupport::RecordingDisplay display;
      Machine machine{screen, keyboard, clock, display, files, "", [] {}};
      end = MainSequence(machine).Run();
    }
    EXPECT_EQ(end.status, 0);
    EXPECT_TRUE(host.Read("WFNBOSS.EXE") == testsupport::ModelRun(original).target);
    std::sort(host.reads.begin(), host.reads.end());
    std::int64_t next = 0;
    for (const auto& [offset, count] : host.reads) {
      EXPECT_EQ(offset, next) << "bytes read twice, or left out";
      next = std::max(next, offset + count);
    }
    EXPECT_EQ(next, static_cast<std::int64_t>(original.size()));
  }
}

}  // namespace
}  // namespace driver
