// Whole runs in-process against the limits of real disks: a disk that fills up during the work
// copy, and files larger than a signed 32-bit length can name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/end_screen.h"
#include "driver/main_sequence.h"
#include "platform/files/dos_files_posix.h"
#include "platform/files/host_calls_posix.h"
#include "screen/line_editor.h"
#include "tests/support/fakes.h"
#include "tests/support/faulty_host_calls.h"
#include "tests/support/folder_promise.h"
#include "tests/support/patch_model.h"
#include "tests/support/sample_target.h"
#include "tests/support/screen_testing.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_folder.h"

namespace driver {
namespace {

using platform::HostCall;
using screen::kEnter;
using screen::kEsc;

// One run in folder: Enter at the first prompt, Esc at the next; row 20 at the first clock
// reading of each pause.
struct LimitRun {
  explicit LimitRun(const std::string& folder) : files(host, folder) {}

  program::ProgramEnd Run() {
    int beepsSeen = 0;
    clock.onReading = [&] {
      if (display.beeps == beepsSeen) return;
      beepsSeen = display.beeps;
      statuses.push_back(testsupport::Trimmed(screen.RowCharacters(20)));
    };
    Machine machine{screen, keyboard, clock, display, files, "", [] {}};
    return MainSequence(machine).Run();
  }

  platform::PosixHostCalls real;
  platform::FaultyHostCalls host{real};
  platform::PosixDosFiles files;
  platform::TextScreen screen;
  testsupport::ScriptedKeyboard keyboard{{kEnter, kEsc}};
  testsupport::FakeClock clock{3600.0, 0.05};
  testsupport::RecordingDisplay display;
  std::vector<std::string> statuses;
};

// The length of a host file, or -1 when there is none.
std::int64_t LengthOf(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? static_cast<std::int64_t>(status.st_size) : -1;
}

const std::vector<std::string> kTerminated = {"Program Terminated without patching WFNBOSS.EXE",
                                              ""};

TEST(DiskFull, ACopyThatDoesNotFitShowsError61AndLeavesTheTargetWhole) {
  testsupport::TempFolder folder;
  // 32 pages: the 24 of the target and two of the copy's 16384-byte blocks.
  faults::SmallDisk disk(folder / "disk", 128 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  testsupport::SampleOptions options;
  options.size = 96 * 1024;
  const std::string original = testsupport::MakeSampleTarget(options);
  testsupport::WriteHostFile(disk.Path() + "/WFNBOSS.EXE", original);

  LimitRun run(disk.Path());
  const program::ProgramEnd end = run.Run();

  EXPECT_EQ(run.statuses, std::vector<std::string>{"Error  61"});
  EXPECT_EQ(end.status, 1);
  EXPECT_EQ(EndScreenLines(run.screen), kTerminated);
  EXPECT_EQ(faults::CheckPromise(disk.Path(),
                                 {original, testsupport::ModelRun(original).target, std::nullopt}),
            "");
  EXPECT_TRUE(testsupport::ReadHostFile(disk.Path() + "/WFNBOSS.EXE") == original);
  // The partial copy stays, as after any failure during the copy; the next try empties it.
  EXPECT_LT(LengthOf(disk.Path() + "/FONTMEND.TMP"), static_cast<std::int64_t>(original.size()));
  EXPECT_NE(access((disk.Path() + "/$FNBOSS.EXE").c_str(), F_OK), 0);
}

// Makes a sparse file of the given length.
void MakeSparse(const std::string& path, std::int64_t length) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(length)), 0);
  close(fd);
}

// A length of the largest signed 32-bit value or more cannot be read to its end by the run's
// positions: it is refused with 63 before a byte is read, and nothing is written, deleted or made.
// Cut to 32 bits, 4 GiB would read as 0, an empty target that the run deletes; 4 GiB + 40 KB as a
// small one.
TEST(HugeFiles, ALengthOfTheLargest32BitValueOrMoreIsRefusedWith63BeforeAnyByteIsRead) {
  constexpr std::int64_t k2GiB = std::int64_t{1} << 31;
  constexpr std::int64_t k4GiB = std::int64_t{1} << 32;
  const std::string small = testsupport::MakeSampleTarget({});
  const struct {
    const char* name;
    const char* hugeFile;
    std::int64_t length;
  } cases[] = {
      // Its last byte has a 32-bit position, but the position after it has none.
      {"a target of 2 GiB - 1", "WFNBOSS.EXE", k2GiB - 1},
      {"a target of 2 GiB", "WFNBOSS.EXE", k2GiB},
      {"a target of 4 GiB", "WFNBOSS.EXE", k4GiB},
      {"a target of 4 GiB and 40 KB", "WFNBOSS.EXE", k4GiB + 40 * 1024},
      {"someone's backup of 4 GiB beside a small target", "$FNBOSS.EXE", k4GiB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempFolder folder;
    MakeSparse(folder / c.hugeFile, c.length);
    const bool target = std::string(c.hugeFile) == "WFNBOSS.EXE";
    if (!target) folder.Write("WFNBOSS.EXE", small);

    LimitRun run(folder.Path());
    const program::ProgramEnd end = run.Run();

    EXPECT_EQ(run.statuses, std::vector<std::string>{"Error  63"});
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(EndScreenLines(run.screen), kTerminated);
    EXPECT_EQ(run.host.Count(HostCall::kPread), 0);
    EXPECT_EQ(run.host.Count(HostCall::kPwrite), 0);
    EXPECT_EQ(run.host.Count(HostCall::kUnlink), 0);
    EXPECT_EQ(LengthOf(folder / c.hugeFile), c.length);
    EXPECT_EQ(folder.Listing(), target ? "WFNBOSS.EXE" : "$FNBOSS.EXE WFNBOSS.EXE");
    if (!target) {
      EXPECT_TRUE(folder.Read("WFNBOSS.EXE") == small);
    }
  }
}

}  // namespace
}  // namespace driver
