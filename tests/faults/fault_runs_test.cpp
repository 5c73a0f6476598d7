// Whole runs of the real binary that end badly: killed with SIGKILL before each of its file
// calls (of a patch, and of a --restore) and at random moments of a large run, on a disk that
// fills up, with a target too large for 32-bit positions, with hardly any file descriptors, with
// the terminal hanging up during the copy, and a --patch ended by SIGTERM. After each, the target
// folder must keep its promise (tests/support/folder_promise.h).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/faults/whole_run.h"
#include "tests/support/folder_promise.h"
#include "tests/support/patch_model.h"
#include "tests/support/sample_target.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_folder.h"

namespace faults {
namespace {

using namespace std::chrono_literals;

constexpr int kKilled = 128 + SIGKILL;

// A short name for what the folder holds, for the tallies of where the kills landed.
std::string Moment(const testsupport::TempFolder& folder, const FolderBefore& before) {
  const bool work = folder.Exists("FONTMEND.TMP");
  if (!folder.Exists("WFNBOSS.EXE")) return "between the renames";
  if (testsupport::ReadHostFile(folder / "WFNBOSS.EXE") == before.patched) return "installed";
  if (!work) return folder.Exists("$FNBOSS.EXE") ? "probing the backup name" : "before the copy";
  if (std::filesystem::file_size(folder / "FONTMEND.TMP") < before.original.size()) {
    return "during the copy";
  }
  return "during the passes";
}

void PrintTally(const std::string& title, const std::map<std::string, int>& tally) {
  std::cout << "[ faults   ] " << title << ":";
  for (const auto& [moment, count] : tally) std::cout << " " << moment << " " << count << ";";
  std::cout << "\n";
}

// The file calls a clean run makes in its folder, as the fault library sees them.
const std::vector<std::string>& CleanRunCalls() {
  static const std::vector<std::string> calls = [] {
    testsupport::TempFolder drive;
    testsupport::TempFolder logs;
    testsupport::WriteHostFile(drive / "WFNBOSS.EXE", SmallTarget().original);
    auto tmux = Start({.folder = drive.Path(), .log = logs / "calls"});
    if (!tmux->WaitForText(kPrompt, kWait)) return std::vector<std::string>{};
    tmux->SendKeys({"Enter"});
    if (tmux->WaitForExit(kWait) != 0) return std::vector<std::string>{};
    if (!CheckPromise(drive.Path(), SmallTarget()).empty()) return std::vector<std::string>{};
    return CallsInFolder(logs / "calls", drive.Path());
  }();
  return calls;
}

// The kills are spread over a few tests that ctest runs side by side.
constexpr int kShards = 4;
class KilledAtEachFileCall : public ::testing::TestWithParam<int> {};

TEST_P(KilledAtEachFileCall, LeavesTheFolderKeepingItsPromise) {
  const std::vector<std::string>& calls = CleanRunCalls();
  ASSERT_GT(calls.size(), 50u) << "the clean run did not patch, or its calls were not logged";
  ASSERT_EQ(calls.front(), "open C:/.");
  std::map<std::string, int> tally;
  for (std::size_t n = 1 + GetParam(); n <= calls.size(); n += kShards) {
    SCOPED_TRACE("killed before call " + std::to_string(n) + " of " + std::to_string(calls.size()) +
                 ": " + calls[n - 1]);
    testsupport::TempFolder drive;
    testsupport::TempFolder logs;
    testsupport::WriteHostFile(drive / "WFNBOSS.EXE", SmallTarget().original);
    auto tmux = Start({.folder = drive.Path(),
                       .faults = "*:" + drive.Path() + "@" + std::to_string(n) + "=KILL",
                       .log = logs / "calls"});
    // The first call opens the start folder, before the screen is taken over.
    if (n > 1) {
      ASSERT_TRUE(tmux->WaitForText(kPrompt, kWait));
      tmux->SendKeys({"Enter"});
    }
    EXPECT_EQ(tmux->WaitForExit(kWait), kKilled);
    // The run went the clean run's way up to the call it died at.
    const std::vector<std::string> made = CallsInFolder(logs / "calls", drive.Path());
    EXPECT_EQ(made.size(), n);
    if (!made.empty()) {
      EXPECT_EQ(made.back(), calls[n - 1]);
    }
    EXPECT_EQ(CheckPromise(drive.Path(), SmallTarget()), "");
    ++tally[Moment(drive, SmallTarget())];
  }
  PrintTally("killed before each of the " + std::to_string(calls.size()) +
                 " file calls of a run, shard " + std::to_string(GetParam()),
             tally);
}

INSTANTIATE_TEST_SUITE_P(Shards, KilledAtEachFileCall, ::testing::Range(0, kShards));

// fontmend with arguments and the fault library preloaded, without a terminal: its exit status
// (128 + N for signal N) and standard error. When the run stops itself (a STOP rule),
// onStop(pid) acts and the run is continued.
struct Ended {
  int status = -1;
  std::string errors;
};
Ended RunWithoutScreen(
    std::vector<std::string> arguments, const std::string& faults, const std::string& log,
    const std::function<void(pid_t)>& onStop = [](pid_t) {}) {
  testsupport::TempFolder streams;
  const std::string errorsPath = streams / "errors";
  arguments.insert(arguments.begin(), FONTMEND_PATH);
  std::vector<std::string> variables = {"LD_PRELOAD=" + std::string(FAULTS_PATH),
                                        "FONTMEND_FAULTS=" + faults, "FONTMEND_FAULTS_LOG=" + log,
                                        "ASAN_OPTIONS=verify_asan_link_order=0"};
  for (char** variable = environ; *variable != nullptr; ++variable) {
    variables.push_back(*variable);
  }
  std::vector<char*> argv;
  for (std::string& word : arguments) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errorsPath.c_str(), O_WRONLY | O_CREAT, 0600);
  pid_t pid = 0;
  Ended ended;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    for (;;) {
      if (waitpid(pid, &status, WUNTRACED) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (!WIFSTOPPED(status)) break;
      onStop(pid);
      kill(pid, SIGCONT);
    }
    ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  ended.errors = testsupport::ReadHostFile(errorsPath);
  return ended;
}

// A folder for --restore: the patched bytes as WFNBOSS.EXE, the original as $FNBOSS.EXE.
void WritePatchedFolder(const testsupport::TempFolder& drive) {
  testsupport::WriteHostFile(drive / "WFNBOSS.EXE", SmallTarget().patched);
  testsupport::WriteHostFile(drive / "$FNBOSS.EXE", SmallTarget().original);
}
// A folder for --patch: the original as WFNBOSS.EXE.
void WriteOriginalFolder(const testsupport::TempFolder& drive) {
  testsupport::WriteHostFile(drive / "WFNBOSS.EXE", SmallTarget().original);
}

// Runs option on a folder that write makes, once cleanly and then killed before each of the
// clean run's file calls in turn; after each, promise(folder) must be empty. The tally of what
// the folder held, by the names in it.
std::map<std::string, int> KilledAtEachCall(
    const std::string& option, void (*write)(const testsupport::TempFolder&),
    const std::function<std::string(const std::string&)>& promise) {
  std::vector<std::string> calls;
  {
    testsupport::TempFolder drive;
    testsupport::TempFolder logs;
    write(drive);
    EXPECT_EQ(RunWithoutScreen({option, drive.Path()}, "", logs / "calls").status, 0);
    calls = CallsInFolder(logs / "calls", drive.Path());
  }
  EXPECT_GT(calls.size(), 10u) << "the clean run's calls were not logged";
  std::map<std::string, int> tally;
  for (std::size_t n = 1; n <= calls.size(); ++n) {
    SCOPED_TRACE(option + " killed before call " + std::to_string(n) + " of " +
                 std::to_string(calls.size()) + ": " + calls[n - 1]);
    testsupport::TempFolder drive;
    testsupport::TempFolder logs;
    write(drive);
    EXPECT_EQ(
        RunWithoutScreen({option, drive.Path()},
                         "*:" + drive.Path() + "@" + std::to_string(n) + "=KILL", logs / "calls")
            .status,
        kKilled);
    EXPECT_EQ(CallsInFolder(logs / "calls", drive.Path()).size(), n);
    EXPECT_EQ(promise(drive.Path()), "");
    ++tally[drive.Listing()];
  }
  PrintTally(option + " killed before each of its " + std::to_string(calls.size()) + " file calls",
             tally);
  return tally;
}

TEST(KilledRestore, AtEachFileCallLeavesTheOriginalWholeUnderOneOfItsNames) {
  const FolderBefore before{SmallTarget().original, SmallTarget().patched, SmallTarget().original};
  const std::map<std::string, int> tally = KilledAtEachCall(
      "--restore", WritePatchedFolder,
      [&](const std::string& folder) { return CheckRestorePromise(folder, before); });
  // The kills met every state the restore passes through: untouched, between the renames,
  // restored with the patched copy not yet deleted, restored.
  EXPECT_EQ(tally.size(), 4u);
}

TEST(KilledPatch, AtEachFileCallLeavesTheFolderKeepingItsPromise) {
  const std::map<std::string, int> tally = KilledAtEachCall(
      "--patch", WriteOriginalFolder,
      [](const std::string& folder) { return CheckPromise(folder, SmallTarget()); });
  EXPECT_TRUE(tally.contains("$FNBOSS.EXE FONTMEND.TMP")) << "no kill between the renames";
}

// A termination signal during --patch is answered at the next file step: the run ends with
// 128 + N and a line on standard error of what became of the file, here nothing.
TEST(SignalledPatch, EndsAtTheNextFileStepWithTheLineOfWhatItLeft) {
  testsupport::TempFolder drive;
  testsupport::TempFolder logs;
  testsupport::WriteHostFile(drive / "WFNBOSS.EXE", SmallTarget().original);
  // Stopped at the signature scan's open of the target (the first open is the probe).
  const Ended ended = RunWithoutScreen({"--patch", drive.Path()}, "open:WFNBOSS.EXE@2=STOP",
                                       logs / "calls", [](pid_t pid) { kill(pid, SIGTERM); });
  EXPECT_EQ(ended.status, 128 + SIGTERM);
  EXPECT_EQ(ended.errors, "FONTMEND: terminated; WFNBOSS.EXE not patched\n");
  EXPECT_EQ(drive.Listing(), "WFNBOSS.EXE");
  EXPECT_EQ(testsupport::ReadHostFile(drive / "WFNBOSS.EXE"), SmallTarget().original);
}

// A run of the large target from Enter to its end, in seconds: the shorter of two, since the
// first may wait for the disk to take the target just written.
double LargeRunSeconds() {
  static const double seconds = [] {
    double shortest = 0;
    for (int run = 0; run < 2; ++run) {
      testsupport::TempFolder drive;
      testsupport::WriteHostFile(drive / "WFNBOSS.EXE", LargeTarget().original);
      auto tmux = Start({.folder = drive.Path()});
      const std::optional<int> pid =
          tmux->WaitForText(kPrompt, kWait) ? tmux->FindProcess("fontmend") : std::nullopt;
      if (!pid) return 0.0;
      const auto start = std::chrono::steady_clock::now();
      tmux->SendKeys({"Enter"});
      if (!WaitForProcessGone(*pid, kWait)) return 0.0;
      const double length =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (tmux->WaitForExit(kWait) != 0 || !CheckPromise(drive.Path(), LargeTarget()).empty()) {
        return 0.0;
      }
      shortest = run == 0 ? length : std::min(shortest, length);
    }
    return shortest;
  }();
  return seconds;
}

constexpr int kMomentShards = 2;
constexpr int kMomentsPerShard = 8;
class KilledAtRandomMoments : public ::testing::TestWithParam<int> {};

TEST_P(KilledAtRandomMoments, OfALargeRunLeaveTheFolderKeepingItsPromise) {
  const double runSeconds = LargeRunSeconds();
  ASSERT_GT(runSeconds, 0) << "the clean run of the large target did not patch";
  // The same fractions every time, of the clean run's length; a busy machine may make the later
  // runs faster than the measured one, so a kill that comes after the end halves the scale.
  std::mt19937 random(20240611 + GetParam());
  double scale = runSeconds;
  std::map<std::string, int> tally;
  int killedInTheRun = 0;
  for (int i = 0; i < kMomentsPerShard; ++i) {
    const double fraction = static_cast<double>(random() % 1000) / 1000.0;
    const auto delay = std::chrono::duration<double>(fraction * scale);
    SCOPED_TRACE("killed " + std::to_string(delay.count()) + " s after Enter");
    testsupport::TempFolder drive;
    testsupport::WriteHostFile(drive / "WFNBOSS.EXE", LargeTarget().original);
    auto tmux = Start({.folder = drive.Path()});
    ASSERT_TRUE(tmux->WaitForText(kPrompt, kWait));
    const std::optional<int> pid = tmux->FindProcess("fontmend");
    ASSERT_TRUE(pid);
    tmux->SendKeys({"Enter"});
    std::this_thread::sleep_for(delay);
    kill(*pid, SIGKILL);
    const std::optional<int> status = tmux->WaitForExit(kWait);
    ASSERT_TRUE(status == kKilled || status == 0) << status.value_or(-1);
    if (status == kKilled) {
      ++killedInTheRun;
    } else {
      scale /= 2;
    }
    EXPECT_EQ(CheckPromise(drive.Path(), LargeTarget()), "");
    ++tally[status == 0 ? "after the end" : Moment(drive, LargeTarget())];
  }
  EXPECT_GT(killedInTheRun, 0) << "every kill came after the run had ended";
  PrintTally("killed at random moments of a " + std::to_string(runSeconds) + " s run of a " +
                 std::to_string(LargeTarget().original.size() >> 20) + " MiB target, shard " +
                 std::to_string(GetParam()),
             tally);
}

INSTANTIATE_TEST_SUITE_P(Shards, KilledAtRandomMoments, ::testing::Range(0, kMomentShards));

// Waits until the status line shows text, then until the prompt has replaced it.
void WaitForStatusThenPrompt(e2e::Tmux& tmux, const std::string& text) {
  ASSERT_TRUE(tmux.WaitForText(text, kWait)) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitUntil(
      [&] {
        const std::string screen = tmux.Screen();
        return screen.find(text) == std::string::npos && screen.find(kPrompt) != std::string::npos;
      },
      kWait));
}

TEST(WholeRunLimits, ADiskThatFillsDuringTheCopyShowsError61AndTheTargetStaysWhole) {
  testsupport::TempFolder folder;
  SmallDisk disk(folder / "disk", 128 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  testsupport::SampleOptions options;
  options.size = 96 * 1024;
  FolderBefore before;
  before.original = testsupport::MakeSampleTarget(options);
  testsupport::WriteHostFile(disk.Path() + "/WFNBOSS.EXE", before.original);

  auto tmux = Start({.folder = disk.Path()});
  ASSERT_TRUE(tmux->WaitForText(kPrompt, kWait));
  tmux->SendKeys({"Enter"});
  WaitForStatusThenPrompt(*tmux, "Error  61");
  tmux->SendKeys({"Escape"});
  EXPECT_EQ(tmux->WaitForExit(kWait), 1);
  EXPECT_EQ(CheckPromise(disk.Path(), before), "");
  EXPECT_TRUE(testsupport::ReadHostFile(disk.Path() + "/WFNBOSS.EXE") == before.original);
}

TEST(WholeRunLimits, ATargetOf4GiBIsRefusedWithError63WithoutAByteReadOrWritten) {
  testsupport::TempFolder drive;
  testsupport::TempFolder logs;
  constexpr std::int64_t k4GiB = std::int64_t{1} << 32;  // 0 when cut to 32 bits
  testsupport::WriteHostFile(drive / "WFNBOSS.EXE", "");
  ASSERT_EQ(truncate((drive / "WFNBOSS.EXE").c_str(), k4GiB), 0);

  auto tmux = Start({.folder = drive.Path(), .log = logs / "calls"});
  ASSERT_TRUE(tmux->WaitForText(kPrompt, kWait));
  tmux->SendKeys({"Enter"});
  WaitForStatusThenPrompt(*tmux, "Error  63");
  tmux->SendKeys({"Escape"});
  EXPECT_EQ(tmux->WaitForExit(kWait), 1);
  EXPECT_EQ(drive.Listing(), "WFNBOSS.EXE");
  EXPECT_EQ(std::filesystem::file_size(drive / "WFNBOSS.EXE"), static_cast<std::uintmax_t>(k4GiB));
  for (const std::string& call : CallsInFolder(logs / "calls", drive.Path())) {
    for (const char* changing : {"pread ", "pwrite ", "unlink ", "renameat2 "}) {
      EXPECT_FALSE(call.starts_with(changing)) << call;
    }
  }
}

// How many descriptors the binary holds while it waits at the prompt.
int DescriptorsAtThePrompt() {
  testsupport::TempFolder drive;
  testsupport::WriteHostFile(drive / "WFNBOSS.EXE", SmallTarget().original);
  auto tmux = Start({.folder = drive.Path()});
  if (!tmux->WaitForText(kPrompt, kWait)) return -1;
  const std::optional<int> pid = tmux->FindProcess("fontmend");
  if (!pid) return -1;
  int count = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(*pid) + "/fd")) {
    ++count;
  }
  return count;
}

// One descriptor more than it holds at the prompt: the target check and the scans open one file
// at a time, but the copy needs two, so the work file cannot be opened.
TEST(WholeRunLimits, TooFewFileDescriptorsShowError67AndTheTargetStaysWhole) {
  if (kSanitized) {
    GTEST_SKIP() << "the sanitizer runtime needs spare descriptors of its own (it looks at memory "
                    "through a pipe), so the plain build runs this test";
  }
  const int held = DescriptorsAtThePrompt();
  ASSERT_GT(held, 0);
  testsupport::TempFolder drive;
  testsupport::WriteHostFile(drive / "WFNBOSS.EXE", SmallTarget().original);
  // The limit for the binary alone: the pane's shell needs its own descriptors afterwards.
  auto tmux = Start({.folder = drive.Path(),
                     .wrapper = "sh -c " + e2e::Quote("ulimit -n " + std::to_string(held + 1) +
                                                      " && exec \"$0\"")});
  ASSERT_TRUE(tmux->WaitForText(kPrompt, kWait)) << tmux->Screen();
  tmux->SendKeys({"Enter"});
  WaitForStatusThenPrompt(*tmux, "Error  67");
  tmux->SendKeys({"Escape"});
  EXPECT_EQ(tmux->WaitForExit(kWait), 1);
  EXPECT_EQ(CheckPromise(drive.Path(), SmallTarget()), "");
  EXPECT_EQ(drive.Listing(), "WFNBOSS.EXE");
  EXPECT_NE(tmux->TerminalSettingsAfterExit().find(" icanon"), std::string::npos)
      << tmux->TerminalSettingsAfterExit();
}

TEST(WholeRunLimits, AHangUpAtThePromptEndsWithStatus129AndTheTerminalRestored) {
  testsupport::TempFolder drive;
  testsupport::WriteHostFile(drive / "WFNBOSS.EXE", SmallTarget().original);
  auto tmux = Start({.folder = drive.Path()});
  ASSERT_TRUE(tmux->WaitForText(kPrompt, kWait));
  const std::optional<int> pid = tmux->FindProcess("fontmend");
  ASSERT_TRUE(pid);
  kill(*pid, SIGHUP);
  EXPECT_EQ(tmux->WaitForExit(kWait), 128 + SIGHUP);
  EXPECT_EQ(drive.Listing(), "WFNBOSS.EXE");
  EXPECT_EQ(CheckPromise(drive.Path(), SmallTarget()), "");
  EXPECT_NE(tmux->TerminalSettingsAfterExit().find(" icanon"), std::string::npos);
}

// The run stops itself at the write of its patched copy; the test acts, then lets it go on.
constexpr char kStopInTheCopy[] = "pwrite:FONTMEND.TMP@1=STOP";

TEST(WholeRunLimits, AHangUpDuringTheCopyEndsTheRunAtTheNextFileStepWithStatus129) {
  testsupport::TempFolder drive;
  testsupport::WriteHostFile(drive / "WFNBOSS.EXE", SmallTarget().original);
  auto tmux = Start({.folder = drive.Path(), .faults = kStopInTheCopy});
  ASSERT_TRUE(tmux->WaitForText(kPrompt, kWait));
  const std::optional<int> pid = tmux->FindProcess("fontmend");
  ASSERT_TRUE(pid);
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(WaitForProcessStopped(*pid, kWait));
  kill(*pid, SIGHUP);
  kill(*pid, SIGCONT);
  EXPECT_EQ(tmux->WaitForExit(kWait), 128 + SIGHUP);
  EXPECT_EQ(CheckPromise(drive.Path(), SmallTarget()), "");
  // It ended where the patched copy was written and the install had not begun.
  EXPECT_EQ(drive.Listing(), "FONTMEND.TMP WFNBOSS.EXE");
  EXPECT_TRUE(testsupport::ReadHostFile(drive / "FONTMEND.TMP") == SmallTarget().patched);
  EXPECT_NE(tmux->TerminalSettingsAfterExit().find(" icanon"), std::string::npos);
}

// Ctrl-C (SIGINT) that arrives while the patched copy or the folder is flushed: the run stops
// at that flush, the signal comes, and the run goes on. It ends as soon as the flush is done,
// with status 130 and the line that says what became of the file.
TEST(WholeRunLimits, ASignalDuringTheLastFlushesEndsTheRunWithStatus130AndTheTruth) {
  const struct {
    const char* faults;  // the flush the run stops at: the work file's, the folder's last
    const char* listing;
    const char* line;  // what the pane shows of it, short of its wrap at 80 columns
  } cases[] = {
      {"fsync:FONTMEND.TMP@1=STOP", "FONTMEND.TMP WFNBOSS.EXE",
       "FONTMEND: interrupted; WFNBOSS.EXE not patched"},
      {"fsync@3=STOP", "$FNBOSS.EXE WFNBOSS.EXE",
       "interrupted; C:\\WFNBOSS.EXE patched, the old version renamed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.faults);
    testsupport::TempFolder drive;
    testsupport::WriteHostFile(drive / "WFNBOSS.EXE", SmallTarget().original);
    auto tmux = Start({.folder = drive.Path(), .faults = c.faults});
    ASSERT_TRUE(tmux->WaitForText(kPrompt, kWait));
    const std::optional<int> pid = tmux->FindProcess("fontmend");
    ASSERT_TRUE(pid);
    tmux->SendKeys({"Enter"});
    ASSERT_TRUE(WaitForProcessStopped(*pid, kWait));
    kill(*pid, SIGINT);
    kill(*pid, SIGCONT);
    EXPECT_EQ(tmux->WaitForExit(kWait), 128 + SIGINT);
    EXPECT_EQ(CheckPromise(drive.Path(), SmallTarget()), "");
    EXPECT_EQ(drive.Listing(), c.listing);
    EXPECT_NE(tmux->Screen().find(c.line), std::string::npos) << tmux->Screen();
  }
}

TEST(WholeRunLimits, APaneClosedDuringTheCopyEndsTheRunWithTheFolderKeepingItsPromise) {
  testsupport::TempFolder drive;
  testsupport::WriteHostFile(drive / "WFNBOSS.EXE", SmallTarget().original);
  auto tmux = Start({.folder = drive.Path(), .faults = kStopInTheCopy});
  ASSERT_TRUE(tmux->WaitForText(kPrompt, kWait));
  const std::optional<int> pid = tmux->FindProcess("fontmend");
  ASSERT_TRUE(pid);
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(WaitForProcessStopped(*pid, kWait));
  const int shell = tmux->PaneShell();
  tmux->ClosePane();
  // The shell's end sends SIGHUP and SIGCONT to the stopped group it leaves without a parent.
  // A second SIGCONT must not follow once the run goes on: landing while the sanitizer's leak
  // check stops the threads at exit, it cancels their stop and the check waits forever.
  ASSERT_TRUE(WaitForProcessGone(shell, kWait));
  if (WaitForProcessStopped(*pid, std::chrono::milliseconds(0))) kill(*pid, SIGCONT);
  EXPECT_TRUE(WaitForProcessGone(*pid, kWait)) << "fontmend went on without its terminal";
  EXPECT_EQ(CheckPromise(drive.Path(), SmallTarget()), "");
  EXPECT_EQ(drive.Listing(), "FONTMEND.TMP WFNBOSS.EXE");
}

}  // namespace
}  // namespace faults
