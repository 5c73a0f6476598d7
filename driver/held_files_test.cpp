// Whole runs in-process while someone acts on the folder at a chosen host call: the work file
// swapped for another during the copy, a folder of the path swapped for a link at every call of
// the run in turn, a termination signal during the last steps. What is acted on must be what the
// run resolved and made, whatever the names lead to meanwhile; and a folder reached through an
// alias is resolved with one listing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "driver/error_trap.h"
#include "driver/main_sequence.h"
#include "driver/signal_report.h"
#include "platform/files/dos_files_posix.h"
#include "platform/files/host_calls_posix.h"
#include "screen/line_editor.h"
#include "tests/support/fakes.h"
#include "tests/support/folder_snapshot.h"
#include "tests/support/patch_model.h"
#include "tests/support/sample_target.h"
#include "tests/support/screen_testing.h"
#include "tests/support/temp_folder.h"
#include "tests/support/watched_host_calls.h"

namespace driver {
namespace {

using platform::HostCall;
using screen::kEnter;
using screen::kEsc;
using testsupport::Differences;
using testsupport::Snapshot;
using testsupport::SnapshotOf;
constexpr uid_t kAttacker = 65534;

// The host path a descriptor of this process stands for now, or "" when it is not open.
std::string PathOf(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[PATH_MAX];
  const ssize_t length = readlink(link, path, sizeof path - 1);
  return length < 0 ? "" : std::string(path, static_cast<std::size_t>(length));
}

// True when a descriptor of this process stands for the host folder path.
bool HoldsFolder(const std::string& path) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    if (PathOf(std::stoi(entry.path().filename().string())) == path) return true;
  }
  return false;
}

struct RunResult {
  program::ProgramEnd end;
  std::vector<std::string> statuses;  // row 20 at each error pause
};

// A whole run on drive C: at driveFolder, the keys given, every host call first shown to watch
// (its number, kind and descriptor), and signalled() asked between the file steps: a signal
// number ends the run there as a pending termination signal does.
RunResult WholeRun(
    const std::string& driveFolder, std::vector<platform::KeyCode> keys,
    const std::function<void(int, HostCall, int)>& watch,
    const std::function<int()>& signalled = [] { return 0; }) {
  platform::PosixHostCalls real;
  platform::WatchedHostCalls host(real, watch);
  platform::PosixDosFiles files(host, driveFolder);
  platform::TextScreen screen;
  testsupport::ScriptedKeyboard keyboard(std::move(keys));
  testsupport::FakeClock clock(3600.0, 0.05);
  testsupport::RecordingDisplay display;
  RunResult result;
  int beepsSeen = 0;
  clock.onReading = [&] {
    if (display.beeps == beepsSeen) return;
    beepsSeen = display.beeps;
    result.statuses.push_back(testsupport::Trimmed(screen.RowCharacters(20)));
  };
  Machine machine{screen, keyboard, clock, display, files, "", [&] {
                    if (const int signal = signalled()) throw program::ProgramEnd{128 + signal, {}};
                  }};
  result.end = MainSequence(machine).Run();
  return result;
}

// The keys that type text over the offered "C:\" and press Enter.
std::vector<platform::KeyCode> Typed(const std::string& text) {
  std::vector<platform::KeyCode> keys;
  for (unsigned char character : text) keys.push_back(character);
  keys.push_back(kEnter);
  return keys;
}

class HeldFilesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testsupport::SampleOptions options;
    options.size = 40 * 1024;
    original_ = new std::string(testsupport::MakeSampleTarget(options));
    patched_ = new std::string(testsupport::ModelRun(*original_).target);
  }
  static void TearDownTestSuite() {
    delete original_;
    delete patched_;
  }
  static std::string* original_;
  static std::string* patched_;
};

std::string* HeldFilesTest::original_ = nullptr;
std::string* HeldFilesTest::patched_ = nullptr;

// Someone with write access to the folder puts a file of their own at FONTMEND.TMP while the
// copy is written. The run must neither give that file the target's owner and mode nor install
// it: the first try stops with "Path/file access error", the second patches, and the planted
// file (or the file it is a second name of) keeps its owner, mode and bytes.
TEST_F(HeldFilesTest, AWorkFileSwappedDuringTheCopyIsNeverGivenAwayOrInstalled) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the target is root's, the planted file not";
  struct Row {
    const char* name;
    mode_t folderMode;
    uid_t folderOwner;
    mode_t targetMode;
    bool plantSecondName;  // the planted name is a hard link to a root-only file elsewhere
  };
  const Row rows[] = {
      {"a folder others may write, not sticky", 0777, 0, 0644, false},
      {"the attacker's own folder, a set-user-ID target of root's", 0755, kAttacker, 04755, false},
      {"a second name of a root-only file beside the folder", 0777, 0, 0644, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testsupport::TempFolder top;
    const std::string drive = top / "game";
    const std::string outside = top / "outside";
    std::filesystem::create_directory(drive);
    std::filesystem::create_directory(outside);
    ASSERT_EQ(chown(drive.c_str(), row.folderOwner, row.folderOwner), 0);
    chmod(drive.c_str(), row.folderMode);
    testsupport::WriteHostFile(drive + "/WFNBOSS.EXE", *original_);
    chmod((drive + "/WFNBOSS.EXE").c_str(), row.targetMode);
    testsupport::WriteHostFile(outside + "/SECRET", "root's alone\n");
    chmod((outside + "/SECRET").c_str(), 0600);
    const Snapshot outsideBefore = SnapshotOf(outside);

    int planted = -1;  // the planted file, held by the test to look at it after the run
    const auto plant = [&](int, HostCall kind, int fd) {
      if (planted >= 0 || kind != HostCall::kPwrite || PathOf(fd) != drive + "/FONTMEND.TMP") {
        return;
      }
      const std::string spare = drive + "/spare";
      if (row.plantSecondName) {
        std::filesystem::create_hard_link(outside + "/SECRET", spare);
      } else {
        testsupport::WriteHostFile(spare, "the attacker's own bytes\n");
        chmod(spare.c_str(), 0666);
        ASSERT_EQ(chown(spare.c_str(), kAttacker, kAttacker), 0);
      }
      planted = open(spare.c_str(), O_RDONLY | O_CLOEXEC);
      std::filesystem::rename(spare, drive + "/FONTMEND.TMP");
    };
    const RunResult run = WholeRun(drive, {kEnter, kEnter, kEsc}, plant);
    ASSERT_GE(planted, 0);
    struct stat plantedNow {};
    fstat(planted, &plantedNow);
    close(planted);

    EXPECT_EQ(run.end.status, 0);
    EXPECT_EQ(run.statuses, std::vector<std::string>{ErrorMessage(75, "C:\\")});
    EXPECT_EQ(plantedNow.st_mode & 07777, row.plantSecondName ? 0600u : 0666u);
    EXPECT_EQ(plantedNow.st_uid, row.plantSecondName ? 0u : kAttacker);
    char head[32];
    std::snprintf(head, sizeof head, "file %o 0:0 ", row.targetMode);
    const Snapshot expected = {{"WFNBOSS.EXE", head + *patched_},
                               {"$FNBOSS.EXE", head + *original_}};
    EXPECT_EQ(Differences(expected, SnapshotOf(drive)), "") << "in the folder";
    EXPECT_EQ(Differences(outsideBefore, SnapshotOf(outside)), "") << "beside it";
  }
}

// The folder typed at the prompt is C:\GAME\. At each host call of the run after the folder was
// resolved, in turn, GAME is renamed away and a link to another folder (someone's, with files
// under the three names) put in its place. Whatever call it is, nothing in that other folder is
// renamed, deleted, created or changed: the run goes on in the folder it resolved.
TEST_F(HeldFilesTest, AFolderOfThePathSwappedForALinkAtAnyCallLeavesTheFolderItLeadsToAlone) {
  testsupport::TempFolder top;
  const std::string drive = top / "drive";
  const std::string game = drive + "/GAME";
  const std::string victim = top / "victim";
  const auto prepare = [&] {
    std::filesystem::remove_all(drive);
    std::filesystem::remove_all(victim);
    std::filesystem::create_directories(game);
    std::filesystem::create_directories(victim);
    testsupport::WriteHostFile(game + "/WFNBOSS.EXE", *original_);
    testsupport::WriteHostFile(victim + "/WFNBOSS.EXE", *original_);
    testsupport::WriteHostFile(victim + "/$FNBOSS.EXE", "");  // empty, as a probe would leave it
    testsupport::WriteHostFile(victim + "/FONTMEND.TMP", "someone's work\n");
  };
  // Counts the calls made once the run holds GAME, and at the chosen one swaps it.
  struct Swap {
    std::string game;
    std::string victim;
    int at = 0;  // 0: never
    bool held = false;
    int calls = 0;
    void operator()(int, HostCall, int) {
      if (!held) held = HoldsFolder(game);
      if (!held) return;
      if (++calls != at) return;
      std::filesystem::rename(game, game + ".old");
      std::filesystem::create_directory_symlink(victim, game);
    }
  };
  const std::vector<platform::KeyCode> keys = [] {
    std::vector<platform::KeyCode> k = Typed("GAME\\");
    for (int i = 0; i < 3; ++i) k.push_back(kEnter);
    k.push_back(kEsc);
    return k;
  }();

  prepare();
  Swap count{game, victim};
  ASSERT_EQ(WholeRun(drive, keys, std::ref(count)).end.status, 0);
  ASSERT_GT(count.calls, 20);
  EXPECT_EQ(testsupport::ReadHostFile(game + "/WFNBOSS.EXE"), *patched_);

  for (int at = 1; at <= count.calls; ++at) {
    SCOPED_TRACE("swapped before call " + std::to_string(at) + " of " +
                 std::to_string(count.calls));
    prepare();
    const Snapshot before = SnapshotOf(victim);
    Swap swap{game, victim, at};
    WholeRun(drive, keys, std::ref(swap));
    ASSERT_EQ(Differences(before, SnapshotOf(victim)), "");
    // The run went on where it began: the folder it resolved holds the patched copy.
    ASSERT_EQ(testsupport::ReadHostFile(game + ".old/WFNBOSS.EXE"), *patched_);
  }
}

// The folder typed at the prompt is reached through an alias, C:\LONGFO~1\, among other long
// names: the run lists the aliased folder's parent once and looks at none of its entries, so a
// crowded folder costs no more calls than a nearly empty one.
TEST_F(HeldFilesTest, ARunThroughAnAliasListsItsFolderOnceAndLooksAtNoEntryOfIt) {
  struct Calls {
    int listings = 0;
    int looks = 0;
    void operator()(int, HostCall kind, int) {
      listings += kind == HostCall::kListDirectory;
      looks += kind == HostCall::kStat || kind == HostCall::kLstat;
    }
  };
  testsupport::TempFolder drive;
  drive.MakeFolder("Long Folder");
  testsupport::WriteHostFile(drive / "Long Folder/WFNBOSS.EXE", *original_);
  Calls few;
  ASSERT_EQ(WholeRun(drive.Path(), Typed("LONGFO~1\\"), std::ref(few)).end.status, 0);
  EXPECT_EQ(testsupport::ReadHostFile(drive / "Long Folder/WFNBOSS.EXE"), *patched_);

  testsupport::WriteHostFile(drive / "Long Folder/WFNBOSS.EXE", *original_);
  std::filesystem::remove(drive / "Long Folder/$FNBOSS.EXE");
  constexpr int kMore = 50;
  for (int i = 0; i < kMore; ++i) {
    testsupport::WriteHostFile(drive / ("Long File " + std::to_string(i) + ".txt"), "");
    std::filesystem::create_directory(drive / ("Long Folder " + std::to_string(i)));
  }
  Calls many;
  ASSERT_EQ(WholeRun(drive.Path(), Typed("LONGFO~1\\"), std::ref(many)).end.status, 0);
  EXPECT_EQ(testsupport::ReadHostFile(drive / "Long Folder/WFNBOSS.EXE"), *patched_);
  EXPECT_EQ(many.listings, few.listings);
  EXPECT_EQ(many.looks, few.looks);
}

// A termination signal that arrives while the work file or the folder is flushed is answered as
// soon as that step ends, with the line that says what became of the target.
TEST_F(HeldFilesTest, ASignalDuringTheLastFlushesEndsTheRunWithTheTruth) {
  struct Row {
    const char* name;
    int nthFsync;  // the fsync during which the signal arrives
    InstallStage stage;
  };
  // The work file's flush, the folder's before the renames, the folder's after them.
  const Row rows[] = {
      {"during the work file's flush", 1, InstallStage::kNotBegun},
      {"during the folder's flush after the renames", 3, InstallStage::kInstalled},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testsupport::TempFolder folder;
    folder.Write("WFNBOSS.EXE", *original_);
    int fsyncs = 0;
    int pending = 0;
    const RunResult run = WholeRun(
        folder.Path(), {kEnter},
        [&](int, HostCall kind, int) {
          if (kind == HostCall::kFsync && ++fsyncs == row.nthFsync) pending = 2;  // SIGINT
        },
        [&] { return pending; });
    EXPECT_EQ(run.end.status, 130);
    const InstallNames names{"C:\\WFNBOSS.EXE", "C:\\$FNBOSS.EXE", "C:\\FONTMEND.TMP"};
    EXPECT_EQ(run.end.report, SignalReport(2, row.stage, names));
    if (row.stage == InstallStage::kInstalled) {
      EXPECT_EQ(folder.Listing(), "$FNBOSS.EXE WFNBOSS.EXE");
      EXPECT_TRUE(folder.Read("WFNBOSS.EXE") == *patched_);
    } else {
      EXPECT_EQ(folder.Listing(), "FONTMEND.TMP WFNBOSS.EXE");
      EXPECT_TRUE(folder.Read("WFNBOSS.EXE") == *original_);
    }
  }
}

}  // namespace
}  // namespace driver
