// Whole runs in-process in folders that work against the program: links, FIFOs and folders under
// its three names, files planted by another user in a shared sticky folder, names that differ
// only in case. Each folder, and the folder beside it that links lead to, is checked entry by
// entry and byte by byte after the run.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "driver/error_trap.h"
#include "driver/main_sequence.h"
#include "platform/files/dos_files_posix.h"
#include "platform/files/host_calls_posix.h"
#include "screen/line_editor.h"
#include "tests/support/fakes.h"
#include "tests/support/folder_snapshot.h"
#include "tests/support/patch_model.h"
#include "tests/support/sample_target.h"
#include "tests/support/screen_testing.h"
#include "tests/support/temp_folder.h"

namespace driver {
namespace {

using screen::kEnter;
using screen::kEsc;
constexpr uid_t kAttacker = 65534;   // plants files in the shared folder
constexpr uid_t kOtherUser = 65533;  // runs FONTMEND itself where root is not wanted

// Runs work in a child process that has dropped to user (group the same number); true when it
// finished without throwing.
bool AsUser(uid_t user, const std::function<void()>& work) {
  const pid_t child = fork();
  if (child == 0) {
    bool done = setgroups(0, nullptr) == 0 && setresgid(user, user, user) == 0 &&
                setresuid(user, user, user) == 0;
    try {
      if (done) work();
    } catch (...) {
      done = false;
    }
    _exit(done ? 0 : 1);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

using testsupport::Differences;
using testsupport::Snapshot;
using testsupport::SnapshotOf;

// The folders of one row: drive C: (a shared sticky folder, as /tmp is) and a folder beside it
// that the planted links lead to, holding someone's file and an empty folder.
struct Folders {
  testsupport::TempFolder top;
  std::string drive = top / "shared";
  std::string outside = top / "outside";
  Folders() {
    chmod(top.Path().c_str(), 0755);
    std::filesystem::create_directory(drive);
    chmod(drive.c_str(), 01777);
    std::filesystem::create_directory(outside);
    testsupport::WriteHostFile(outside + "/VICTIM", "someone's own file\n");
    std::filesystem::create_directory(outside + "/EMPTY");
  }
  std::string In(const std::string& name) const { return drive + "/" + name; }
};

// How a run ended: its exit status and what row 20 showed at each pause.
struct RunResult {
  int status = -1;
  std::vector<std::string> statuses;
};

// A whole run in folder: Enter four times, then Esc, so that a run that fails again and again
// still ends.
RunResult WholeRun(const std::string& folder) {
  platform::PosixHostCalls host;
  platform::PosixDosFiles files(host, folder);
  platform::TextScreen screen;
  testsupport::ScriptedKeyboard keyboard({kEnter, kEnter, kEnter, kEnter, kEsc});
  testsupport::FakeClock clock(3600.0, 0.05);
  testsupport::RecordingDisplay display;
  RunResult result;
  int beepsSeen = 0;
  clock.onReading = [&] {
    if (display.beeps == beepsSeen) return;
    beepsSeen = display.beeps;
    result.statuses.push_back(testsupport::Trimmed(screen.RowCharacters(20)));
  };
  Machine machine{screen, keyboard, clock, display, files, "", [] {}};
  result.status = MainSequence(machine).Run().status;
  return result;
}

// The same run by another user, in a child process.
RunResult WholeRunAs(uid_t user, const std::string& folder) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  RunResult result;
  const bool ran = AsUser(user, [&] {
    close(pipeEnds[0]);
    const RunResult run = WholeRun(folder);
    std::string report = std::to_string(run.status);
    for (const std::string& status : run.statuses) report += "\n" + status;
    if (write(pipeEnds[1], report.data(), report.size()) < 0) throw std::runtime_error("pipe");
  });
  close(pipeEnds[1]);
  std::string report;
  char buffer[256];
  for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, got);
  close(pipeEnds[0]);
  if (!ran || report.empty()) return result;
  std::size_t line = report.find('\n');
  result.status = std::stoi(report.substr(0, line));
  while (line != std::string::npos) {
    const std::size_t next = report.find('\n', line + 1);
    result.statuses.push_back(
        report.substr(line + 1, next == std::string::npos ? next : next - line - 1));
    line = next;
  }
  return result;
}

enum class Ends { kPatched, kRefusedEveryTime };

struct Row {
  const char* name;
  // Prepares the folders; the target (the sample) is already in place as WFNBOSS.EXE, 0644.
  std::function<void(const Folders&)> prepare;
  Ends ends;
  // kRefusedEveryTime: the number each try shows; kPatched: the number the first try shows
  // before the second patches, or 0 when the first patches.
  int refusal = 0;
  bool workFileLeft = false;  // kRefusedEveryTime: the patched copy stays as FONTMEND.TMP
  uid_t runAs = 0;            // 0: this process (root); else a child as that user
};

class HostileFolderTest : public ::testing::Test {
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

  // Runs each row in fresh folders and checks both folders entry by entry.
  static void RunRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      Folders folders;
      testsupport::WriteHostFile(folders.In("WFNBOSS.EXE"), *original_);
      chmod(folders.In("WFNBOSS.EXE").c_str(), 0644);
      row.prepare(folders);
      if (row.runAs != 0) chown(folders.In("WFNBOSS.EXE").c_str(), row.runAs, row.runAs);
      const Snapshot inside = SnapshotOf(folders.drive);
      const Snapshot outside = SnapshotOf(folders.outside);
      const std::string patchedCopy = PatchedCopy(folders);

      const RunResult run =
          row.runAs == 0 ? WholeRun(folders.drive) : WholeRunAs(row.runAs, folders.drive);

      Snapshot expected = inside;
      if (row.ends == Ends::kPatched) {
        EXPECT_EQ(run.status, 0);
        const std::vector<std::string> firstTry = {ErrorMessage(row.refusal, "C:\\")};
        EXPECT_EQ(run.statuses, row.refusal == 0 ? std::vector<std::string>{} : firstTry);
        expected["$FNBOSS.EXE"] = inside.at("WFNBOSS.EXE");
        expected["WFNBOSS.EXE"] = patchedCopy;
        expected.erase("FONTMEND.TMP");
      } else {
        EXPECT_EQ(run.status, 1);  // Esc at the fifth prompt
        EXPECT_EQ(run.statuses, std::vector<std::string>(4, ErrorMessage(row.refusal, "C:\\")));
        if (row.workFileLeft) expected["FONTMEND.TMP"] = patchedCopy;
      }
      EXPECT_EQ(Differences(expected, SnapshotOf(folders.drive)), "") << "in the folder";
      EXPECT_EQ(Differences(outside, SnapshotOf(folders.outside)), "") << "beside it";
    }
  }

  // What a patched copy of the target is to look like: the file that the name WFNBOSS.EXE leads
  // to (if any), with its owner and mode, holding the patched bytes.
  static std::string PatchedCopy(const Folders& folders) {
    struct stat target {};
    stat(folders.In("WFNBOSS.EXE").c_str(), &target);
    char head[64];
    std::snprintf(head, sizeof head, "file %o %u:%u ", target.st_mode & 07777, target.st_uid,
                  target.st_gid);
    return head + *patched_;
  }

  static std::string* original_;
  static std::string* patched_;
};

std::string* HostileFolderTest::original_ = nullptr;
std::string* HostileFolderTest::patched_ = nullptr;

void Link(const std::string& to, const std::string& name) {
  std::filesystem::create_symlink(to, name);
}
void Fifo(const std::string& name) { ASSERT_EQ(mkfifo(name.c_str(), 0666), 0); }

TEST_F(HostileFolderTest, LinksFifosAndFoldersUnderEachNameAreNeverWrittenThrough) {
  constexpr int kAccess = 75;    // "Path/file access error"
  constexpr int kNotFound = 53;  // a link that leads nowhere: no file to read
  const std::vector<Row> rows = {
      {"FONTMEND.TMP a link to WFNBOSS.EXE",
       [](const Folders& f) { Link("WFNBOSS.EXE", f.In("FONTMEND.TMP")); }, Ends::kPatched},
      {"FONTMEND.TMP a link to a file beside the folder",
       [](const Folders& f) { Link(f.outside + "/VICTIM", f.In("FONTMEND.TMP")); }, Ends::kPatched},
      {"FONTMEND.TMP a dangling link",
       [](const Folders& f) { Link(f.outside + "/NEW", f.In("FONTMEND.TMP")); }, Ends::kPatched},
      {"FONTMEND.TMP a link to a folder",
       [](const Folders& f) { Link(f.outside + "/EMPTY", f.In("FONTMEND.TMP")); }, Ends::kPatched},
      {"FONTMEND.TMP a FIFO", [](const Folders& f) { Fifo(f.In("FONTMEND.TMP")); },
       Ends::kRefusedEveryTime, kAccess},
      {"FONTMEND.TMP a folder",
       [](const Folders& f) { std::filesystem::create_directory(f.In("FONTMEND.TMP")); },
       Ends::kRefusedEveryTime, kAccess},
      // Removing the second name changes the target (its count of names, so its change time)
      // after it was opened for the copy: the first try installs nothing.
      {"FONTMEND.TMP a second name of WFNBOSS.EXE",
       [](const Folders& f) {
         std::filesystem::create_hard_link(f.In("WFNBOSS.EXE"), f.In("FONTMEND.TMP"));
       },
       Ends::kPatched, kAccess},
      {"$FNBOSS.EXE a dangling link",
       [](const Folders& f) { Link(f.outside + "/NEW", f.In("$FNBOSS.EXE")); },
       Ends::kRefusedEveryTime, kNotFound},
      {"$FNBOSS.EXE a link to a folder",
       [](const Folders& f) { Link(f.outside + "/EMPTY", f.In("$FNBOSS.EXE")); },
       Ends::kRefusedEveryTime, kAccess},
      {"$FNBOSS.EXE a FIFO", [](const Folders& f) { Fifo(f.In("$FNBOSS.EXE")); },
       Ends::kRefusedEveryTime, kAccess},
      {"$FNBOSS.EXE a folder",
       [](const Folders& f) { std::filesystem::create_directory(f.In("$FNBOSS.EXE")); },
       Ends::kRefusedEveryTime, kAccess},
      {"WFNBOSS.EXE a link to the target beside the folder: the link is kept as $FNBOSS.EXE",
       [](const Folders& f) {
         std::filesystem::rename(f.In("WFNBOSS.EXE"), f.outside + "/REAL.EXE");
         Link(f.outside + "/REAL.EXE", f.In("WFNBOSS.EXE"));
       },
       Ends::kPatched},
      {"WFNBOSS.EXE a dangling link",
       [](const Folders& f) {
         std::filesystem::remove(f.In("WFNBOSS.EXE"));
         Link(f.outside + "/NEW", f.In("WFNBOSS.EXE"));
       },
       Ends::kRefusedEveryTime, kNotFound},
      {"WFNBOSS.EXE a link to a folder",
       [](const Folders& f) {
         std::filesystem::remove(f.In("WFNBOSS.EXE"));
         Link(f.outside + "/EMPTY", f.In("WFNBOSS.EXE"));
       },
       Ends::kRefusedEveryTime, kAccess},
      {"WFNBOSS.EXE a FIFO",
       [](const Folders& f) {
         std::filesystem::remove(f.In("WFNBOSS.EXE"));
         Fifo(f.In("WFNBOSS.EXE"));
       },
       Ends::kRefusedEveryTime, kAccess},
      {"WFNBOSS.EXE a folder",
       [](const Folders& f) {
         std::filesystem::remove(f.In("WFNBOSS.EXE"));
         std::filesystem::create_directory(f.In("WFNBOSS.EXE"));
       },
       Ends::kRefusedEveryTime, kAccess},
      {"WFNBOSS.EXE with a second name beside the folder, which keeps the original",
       [](const Folders& f) {
         std::filesystem::create_hard_link(f.In("WFNBOSS.EXE"), f.outside + "/SECOND.EXE");
       },
       Ends::kPatched},
      {"WFNBOSS.EXE and wfnboss.exe: the copy could never take the name, so nothing is renamed",
       [](const Folders& f) { testsupport::WriteHostFile(f.In("wfnboss.exe"), "a twin\n"); },
       Ends::kRefusedEveryTime, 58, true},
      {"WFNBOSS.EXE 0755: the patched file keeps the mode",
       [](const Folders& f) { chmod(f.In("WFNBOSS.EXE").c_str(), 0755); }, Ends::kPatched},
      {"WFNBOSS.EXE read-only: the patched file stays read-only",
       [](const Folders& f) { chmod(f.In("WFNBOSS.EXE").c_str(), 0444); }, Ends::kPatched},
  };
  RunRows(rows);
}

// Not through the trap: "Already Exists" ends the run at once.
TEST_F(HostileFolderTest, ABackupNameThatIsALinkToSomeonesFileIsTakenAndNothingIsTouched) {
  Folders folders;
  testsupport::WriteHostFile(folders.In("WFNBOSS.EXE"), *original_);
  Link(folders.outside + "/VICTIM", folders.In("$FNBOSS.EXE"));
  const Snapshot inside = SnapshotOf(folders.drive);
  const Snapshot outside = SnapshotOf(folders.outside);
  const RunResult run = WholeRun(folders.drive);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.statuses.empty());
  EXPECT_EQ(Differences(inside, SnapshotOf(folders.drive)), "");
  EXPECT_EQ(Differences(outside, SnapshotOf(folders.outside)), "");
}

TEST_F(HostileFolderTest, FilesAnotherUserPlantsInASharedFolderNeverBecomeTheProgram) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root: another user plants the files, and root or a third user runs";
  }
  // The attacker plants as themself; the folder is sticky and writable by all, as /tmp is.
  const auto planted = [](std::function<void(const Folders&)> plant) {
    return [plant](const Folders& f) { ASSERT_TRUE(AsUser(kAttacker, [&] { plant(f); })); };
  };
  const auto ownFile = [](const Folders& f) {
    testsupport::WriteHostFile(f.In("FONTMEND.TMP"), "the attacker's\n");
    chmod(f.In("FONTMEND.TMP").c_str(), 0666);
  };
  const std::vector<Row> rows = {
      {"root runs; FONTMEND.TMP the attacker's link to root's file beside the folder",
       planted([](const Folders& f) { Link(f.outside + "/VICTIM", f.In("FONTMEND.TMP")); }),
       Ends::kPatched},
      {"root runs; FONTMEND.TMP the attacker's link to WFNBOSS.EXE",
       planted([](const Folders& f) { Link("WFNBOSS.EXE", f.In("FONTMEND.TMP")); }),
       Ends::kPatched},
      {"root runs; FONTMEND.TMP the attacker's own file, mode 0666", planted(ownFile),
       Ends::kPatched},
      {"root runs on another user's target: the patched file stays theirs",
       [](const Folders& f) {
         chown(f.In("WFNBOSS.EXE").c_str(), kAttacker, kAttacker);
         chmod(f.In("WFNBOSS.EXE").c_str(), 0640);
       },
       Ends::kPatched},
      // The sticky folder refuses the removal of the attacker's file: the trap says so and
      // nothing is touched.
      {"another user runs; FONTMEND.TMP the attacker's own file", planted(ownFile),
       Ends::kRefusedEveryTime, 75, false, kOtherUser},
      {"another user runs; FONTMEND.TMP the attacker's link to the runner's target",
       planted([](const Folders& f) { Link("WFNBOSS.EXE", f.In("FONTMEND.TMP")); }),
       Ends::kRefusedEveryTime, 75, false, kOtherUser},
  };
  RunRows(rows);
}

// The host refuses to rename an immutable file (EPERM): nothing has the name $FNBOSS.EXE, so the
// trap says "Path/file access error", not "File already exists", and nothing is renamed.
TEST_F(HostileFolderTest, AnImmutableTargetIsNotRenamedAndTheRefusalIsAnAccessError) {
  Folders folders;
  testsupport::WriteHostFile(folders.In("WFNBOSS.EXE"), *original_);
  const int fd = open(folders.In("WFNBOSS.EXE").c_str(), O_RDONLY);
  int flags = 0;
  const bool immutable = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                         (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  if (!immutable) {
    if (fd >= 0) close(fd);
    GTEST_SKIP() << "this file system or user cannot make a file immutable (needs root)";
  }
  const Snapshot inside = SnapshotOf(folders.drive);
  const RunResult run = WholeRun(folders.drive);
  flags &= ~FS_IMMUTABLE_FL;
  EXPECT_EQ(ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);  // so that the folder can be removed
  close(fd);

  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.statuses, std::vector<std::string>(4, ErrorMessage(75, "C:\\")));
  Snapshot expected = inside;
  expected["FONTMEND.TMP"] = PatchedCopy(folders);
  EXPECT_EQ(Differences(expected, SnapshotOf(folders.drive)), "");
}

}  // namespace
}  // namespace driver
