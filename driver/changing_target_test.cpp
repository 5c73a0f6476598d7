// Whole runs in-process on a large target that another writer changes while the run works on
// it: shrunk, grown, overwritten in its middle or replaced by another file, during either scan,
// at the start, middle and end of the copy, during the passes and just before the renames. The
// first try must install nothing; in the end either WFNBOSS.EXE holds the complete patched copy
// of what $FNBOSS.EXE holds, or nothing was renamed at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "driver/error_trap.h"
#include "driver/main_sequence.h"
#include "patch/engine.h"
#include "platform/files/dos_files_posix.h"
#include "platform/files/host_calls_posix.h"
#include "screen/line_editor.h"
#include "tests/support/fakes.h"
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
constexpr std::int64_t kTargetSize = 20 << 20;

// The file a descriptor has open, by its host path.
std::string PathOf(int fd) {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
}

bool Names(const std::string& path, const std::string& name) {
  return path.size() >= name.size() &&
         path.compare(path.size() - name.size(), name.size(), name) == 0;
}

// The changes another writer makes to the target, by its host path and with its own descriptors.
struct Change {
  const char* name;
  std::function<void(const std::string& path)> make;
};

const Change kChanges[] = {
    {"shrunk to half",
     [](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), kTargetSize / 2), 0); }},
    {"grown by 1 MiB",
     [](const std::string& path) {
       const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
       const std::string more(1 << 20, 'G');
       ASSERT_EQ(write(fd, more.data(), more.size()), static_cast<ssize_t>(more.size()));
       close(fd);
     }},
    {"overwritten in its middle",
     [](const std::string& path) {
       const int fd = open(path.c_str(), O_WRONLY);
       const std::string block(4096, 'Z');
       ASSERT_EQ(pwrite(fd, block.data(), block.size(), kTargetSize / 2), 4096);
       close(fd);
     }},
    {"replaced by another file",
     [](const std::string& path) {
       testsupport::SampleOptions options;
       options.size = kTargetSize;
       options.seed = 2;
       testsupport::WriteHostFile(path + ".new", testsupport::MakeSampleTarget(options));
       std::filesystem::rename(path + ".new", path);
     }},
};

// A moment of the run: the nth call of a kind on the target or the work file, counting only
// those made after the target had been closed closesBefore times.
struct Moment {
  const char* name;
  const char* file;
  HostCall kind;
  int closesBefore;
  int nth;
};

void PrintTo(const Moment& moment, std::ostream* out) { *out << moment.name; }

// The reads the copy makes of target: those of the bytes the signature scan did not read (it
// reads whole blocks up to the one where the later signature ends).
int CopyReads(const std::string& target) {
  std::int64_t end = 0;
  for (std::string_view signature : patch::kSignatures) {
    end = std::max(end, static_cast<std::int64_t>(target.find(signature) + signature.size()));
  }
  const std::int64_t block = patch::kSignatureBlockSize;
  const std::int64_t scanned =
      std::min(static_cast<std::int64_t>(target.size()), (end + block - 1) / block * block);
  const std::int64_t chunk = patch::kStreamChunkSize;
  return static_cast<int>((static_cast<std::int64_t>(target.size()) - scanned + chunk - 1) / chunk);
}

// The target check opens and closes the target once, the scan once more, then the copy, which
// reads what the scan did not and computes the passes on the way (nth -1: its last read).
const Moment kMoments[] = {
    {"during the scan", "WFNBOSS.EXE", HostCall::kPread, 1, 1},
    {"at the copy's first read", "WFNBOSS.EXE", HostCall::kPread, 2, 1},
    {"in the middle of the copy", "WFNBOSS.EXE", HostCall::kPread, 2, 4},
    {"at the copy's last read", "WFNBOSS.EXE", HostCall::kPread, 2, -1},
    {"just before the renames (the work file's flush)", "FONTMEND.TMP", HostCall::kFsync, 3, 1},
};

// One test for each moment, so that the moments run side by side.
class ChangingTargetTest : public ::testing::TestWithParam<Moment> {};

TEST_P(ChangingTargetTest, AChangedTargetIsNeverInstalledAndNothingIsRenamedHalfway) {
  testsupport::SampleOptions options;
  options.size = kTargetSize;
  const std::string original = testsupport::MakeSampleTarget(options);
  const Moment& moment = GetParam();
  const int nth = moment.nth > 0 ? moment.nth : CopyReads(original);
  ASSERT_GT(CopyReads(original), 4) << "a copy too short for its middle";
  for (const Change& change : kChanges) {
    SCOPED_TRACE(std::string(change.name) + " " + moment.name);
    testsupport::TempFolder folder;
    folder.Write("WFNBOSS.EXE", original);
    const std::string target = folder / "WFNBOSS.EXE";

    int closes = 0;
    int seen = 0;
    bool changed = false;
    std::string changedBytes;
    platform::PosixHostCalls real;
    platform::WatchedHostCalls watched(real, [&](int, HostCall kind, int fd) {
      if (changed || fd < 0) return;
      const std::string path = PathOf(fd);
      if (kind == HostCall::kClose && Names(path, "/WFNBOSS.EXE")) ++closes;
      if (kind != moment.kind || closes != moment.closesBefore) return;
      if (!Names(path, std::string("/") + moment.file) || ++seen != nth) return;
      // A coarse kernel clock moves the change time only once a tick: a tick passes first.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      change.make(target);
      changed = true;
      changedBytes = testsupport::ReadHostFile(target);
    });
    platform::PosixDosFiles files(watched, folder.Path());
    platform::TextScreen screen;
    testsupport::ScriptedKeyboard keyboard({kEnter, kEnter, kEsc});
    testsupport::FakeClock clock(3600.0, 0.05);
    testsupport::RecordingDisplay display;
    std::vector<std::string> statuses;
    std::vector<std::string> listingsAtTrap;
    int beepsSeen = 0;
    clock.onReading = [&] {
      if (display.beeps == beepsSeen) return;
      beepsSeen = display.beeps;
      statuses.push_back(testsupport::Trimmed(screen.RowCharacters(20)));
      listingsAtTrap.push_back(folder.Listing());
    };
    Machine machine{screen, keyboard, clock, display, files, "", [] {}};
    MainSequence(machine).Run();

    ASSERT_TRUE(changed) << "the moment never came";
    // The first try installs nothing: the copy fell short (62) or the target is no longer the
    // file that was scanned and copied (75).
    ASSERT_FALSE(statuses.empty());
    EXPECT_TRUE(statuses[0] == ErrorMessage(62, "C:\\") || statuses[0] == ErrorMessage(75, "C:\\"))
        << statuses[0];
    EXPECT_EQ(listingsAtTrap[0].find("$FNBOSS.EXE"), std::string::npos) << listingsAtTrap[0];
    // The second try works on the target as the change left it.
    if (folder.Exists("$FNBOSS.EXE")) {
      EXPECT_TRUE(folder.Read("$FNBOSS.EXE") == changedBytes);
      EXPECT_TRUE(folder.Read("WFNBOSS.EXE") == testsupport::ModelRun(changedBytes).target);
    } else {
      EXPECT_TRUE(folder.Read("WFNBOSS.EXE") == changedBytes);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Moments, ChangingTargetTest, ::testing::ValuesIn(kMoments),
                         [](const ::testing::TestParamInfo<Moment>& info) {
                           return "Moment" + std::to_string(info.index);
                         });

}  // namespace
}  // namespace driver
