// The whole run on the in-memory host, on every build's host alike (Windows' under Wine too).
#include <gtest/gtest.h>

#include <string>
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

}  // namespace
}  // namespace driver
