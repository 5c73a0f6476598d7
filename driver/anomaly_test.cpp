// Whole runs in-process with one host call failing, for every call of a successful run and a
// handful of errno values: the target folder keeps its promise at every call, the status line
// names the failure, and the restart ends where the files on disk say it should.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "driver/end_screen.h"
#include "driver/error_trap.h"
#include "driver/main_sequence.h"
#include "driver/run_ends_testing.h"
#include "patch/engine.h"
#include "platform/files/dos_files_posix.h"
#include "platform/files/host_calls_posix.h"
#include "platform/files/host_errors_posix.h"
#include "program/file_errors.h"
#include "screen/line_editor.h"
#include "tests/support/fakes.h"
#include "tests/support/faulty_host_calls.h"
#include "tests/support/folder_promise.h"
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

const std::string kTargetDir = "C:\\";
const std::vector<std::string> kBackupTakenLines = {
    "C:\\$FNBOSS.EXE Already Exists", "Please Rename or Move File and Start Over", ""};
const std::vector<std::string> kTerminatedLines = {
    "Program Terminated without patching WFNBOSS.EXE", ""};

using run_ends::End;
using run_ends::EndName;
using run_ends::Stage;

// The folder a run starts in.
struct Scenario {
  const char* name;
  std::optional<std::string> backup;  // a $FNBOSS.EXE with these bytes (someone's file)
  bool staleWorkFile = false;         // a longer FONTMEND.TMP left by an earlier run
  bool noReplaceRename = false;       // a file system without a rename that refuses to replace
  // A file system that shares blocks but refuses the clone of this range (EINVAL), so that the
  // work file is the kernel's copy_file_range.
  bool kernelCopy = false;
};

struct Outcome {
  program::ProgramEnd end;
  End kind = End::kOther;
  std::vector<std::string> screenLines;
  std::string listing;
  int calls = 0;
  std::vector<HostCall> log;
  // Row 20 (trimmed) and the install's stage at the first clock reading of each pause.
  std::vector<std::string> statuses;
  std::vector<Stage> stagesAtTrap;
  // The first moment, if any, at which the folder broke its promise.
  std::string broken;
};

// The bytes of a file in folder, read in one go, or "<missing>".
std::string Bytes(const testsupport::TempFolder& folder, const std::string& name) {
  return folder.Exists(name) ? testsupport::ReadHostFile(folder / name) : "<missing>";
}

class AnomalyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testsupport::SampleOptions options;
    options.size = patch::kStreamChunkSize + 4096;  // two reads and two writes of the copy
    original_ = new std::string(testsupport::MakeSampleTarget(options));
    const testsupport::RunOutcome model = testsupport::ModelRun(*original_);
    ASSERT_EQ(model.end, testsupport::ModelEnd::kPatched);
    patched_ = new std::string(model.target);
  }
  static void TearDownTestSuite() {
    delete original_;
    delete patched_;
  }

  static faults::FolderBefore Before(const Scenario& scenario) {
    return {*original_, *patched_, scenario.backup};
  }

  static Stage StageOf(const testsupport::TempFolder& folder) {
    if (!folder.Exists("WFNBOSS.EXE")) return Stage::kBetweenRenames;
    return Bytes(folder, "WFNBOSS.EXE") == *patched_ ? Stage::kInstalled : Stage::kBeforeInstall;
  }

  // A whole run in a fresh folder; the call numbered failCall (0: none) fails with error.
  // Enter answers the prompt four times, then Esc, so that a run that comes back to the prompt
  // again and again (the alert box) still ends.
  static Outcome Run(const Scenario& scenario, int failCall, int error) {
    testsupport::TempFolder folder;
    folder.Write("WFNBOSS.EXE", *original_);
    if (scenario.backup) folder.Write("$FNBOSS.EXE", *scenario.backup);
    if (scenario.staleWorkFile) folder.Write("FONTMEND.TMP", std::string(70000, 'x'));
    const faults::FolderBefore before = Before(scenario);

    Outcome outcome;
    platform::PosixHostCalls real;
    platform::FaultyHostCalls faulty(real);
    if (scenario.noReplaceRename) faulty.FailEvery(HostCall::kRenameNoReplace, EINVAL);
    if (scenario.kernelCopy) faulty.FailEvery(HostCall::kCloneRange, EINVAL);
    // The calls are counted from the run's first: the drive's folder, opened as the program
    // starts (where a failure stops the program before its screen), is not one of them.
    int startCalls = 0;
    const auto check = [&](const std::string& moment) {
      if (!outcome.broken.empty()) return;
      std::string problem = faults::CheckPromise(folder.Path(), before);
      if (!problem.empty()) outcome.broken = moment + ": " + problem;
    };
    // Before the failing call, and before every call of a run without one or of a restart that
    // finds the install begun (the other restarts go the clean run's way, checked call by call).
    bool watchEveryCall = failCall == 0;
    platform::WatchedHostCalls watched(faulty, [&](int number, HostCall, int) {
      number -= startCalls;
      if (watchEveryCall || number == failCall) check("before call " + std::to_string(number));
    });
    platform::PosixDosFiles files(watched, folder.Path());
    startCalls = faulty.Calls();
    if (failCall > 0) faulty.FailCall(startCalls + failCall, error);
    platform::TextScreen screen;
    testsupport::ScriptedKeyboard keyboard({kEnter, kEnter, kEnter, kEnter, kEsc});
    testsupport::FakeClock clock(3600.0, 0.05);
    testsupport::RecordingDisplay display;
    int beepsSeen = 0;
    clock.onReading = [&] {
      if (display.beeps == beepsSeen) return;  // not the first reading of a pause
      beepsSeen = display.beeps;
      outcome.statuses.push_back(testsupport::Trimmed(screen.RowCharacters(20)));
      outcome.stagesAtTrap.push_back(StageOf(folder));
      check("in the trap's pause");
      if (outcome.stagesAtTrap.back() != Stage::kBeforeInstall) watchEveryCall = true;
    };
    Machine machine{screen, keyboard, clock, display, files, "", [] {}};
    MainSequence sequence(machine);
    outcome.end = sequence.Run();

    outcome.screenLines = EndScreenLines(screen);
    if (outcome.end.status == 0 && outcome.screenLines.size() == 2 &&
        testsupport::Trimmed(outcome.screenLines[0]) ==
            "WFNBOSS.EXE PATCHED - OLD VERSION RENAMED: $FNBOSS.EXE") {
      outcome.kind = End::kPatched;
    } else if (outcome.end.status == 1 && outcome.screenLines == kBackupTakenLines) {
      outcome.kind = End::kBackupTaken;
    } else if (outcome.end.status == 1 && outcome.screenLines == kTerminatedLines) {
      outcome.kind = End::kTerminated;
    }
    outcome.listing = folder.Listing();
    check("after the run");
    // What each end leaves, beyond the promise: exactly these names.
    const bool patchedInPlace =
        Bytes(folder, "WFNBOSS.EXE") == *patched_ && Bytes(folder, "$FNBOSS.EXE") == *original_;
    switch (outcome.kind) {
      case End::kPatched:
        if (outcome.listing != "$FNBOSS.EXE WFNBOSS.EXE" || !patchedInPlace) {
          outcome.broken += " patched, but the folder holds: " + outcome.listing;
        }
        break;
      case End::kTerminated:
        if (outcome.listing != "$FNBOSS.EXE FONTMEND.TMP" ||
            Bytes(folder, "FONTMEND.TMP") != *patched_) {
          outcome.broken += " ended at the prompt; the folder holds: " + outcome.listing;
        }
        break;
      case End::kBackupTaken:
        if (outcome.listing != "$FNBOSS.EXE WFNBOSS.EXE") {
          outcome.broken += " stopped at the backup name; the folder holds: " + outcome.listing;
        }
        break;
      case End::kOther:
        break;
    }
    outcome.calls = faulty.Calls() - startCalls;
    outcome.log.assign(faulty.Log().begin() + startCalls, faulty.Log().end());
    return outcome;
  }

  // The status lines a failure of a call of this kind with this errno may show: the message of
  // its number, and the two the file layer gives on its own roads. A binary open that the host
  // denies tries again with less access, so that the read or write through it later fails with
  // 75 (the host's refusal may come at any call of the open: the folder's listing, the look at
  // the file, the open itself); a delete for which a file cannot be looked at finds no match (53).
  // A rename (its folder listings, the looks that the work file held is still the one named, the
  // rename, or the link and unlink that stand in for it) answers with its own numbers: a full
  // disk is its fallback 5 there. The making of a file in
  // an open (its folder listing, the look at and removal of what held the name, its open and
  // close) calls a full disk 67.
  static std::vector<std::string> AllowedMessages(HostCall kind, int error) {
    std::vector<std::string> messages = {
        ErrorMessage(program::MeaningNumber(platform::HostFileError(error)), kTargetDir)};
    const bool denied = error == EACCES || error == EROFS;
    const bool lookup = kind == HostCall::kListDirectory || kind == HostCall::kStat ||
                        kind == HostCall::kLstat || kind == HostCall::kOpen ||
                        kind == HostCall::kFstat;
    if (denied && lookup) {
      messages.push_back(ErrorMessage(program::kPathFileAccessError, kTargetDir));
    }
    if (kind == HostCall::kStat || kind == HostCall::kListDirectory) {
      messages.push_back(ErrorMessage(program::kFileNotFound, kTargetDir));
    }
    if (kind == HostCall::kListDirectory || kind == HostCall::kRenameNoReplace ||
        kind == HostCall::kLink || kind == HostCall::kUnlink || kind == HostCall::kFstat ||
        kind == HostCall::kLstat) {
      messages.push_back(ErrorMessage(program::FileErrorNumber(platform::HostFileError(error),
                                                               program::FileOperation::kRenameFile),
                                      kTargetDir));
    }
    if (kind == HostCall::kListDirectory || kind == HostCall::kOpen || kind == HostCall::kClose ||
        kind == HostCall::kLstat || kind == HostCall::kUnlink) {
      for (auto creating :
           {program::FileOperation::kCreateBinary, program::FileOperation::kCreateOutput}) {
        messages.push_back(ErrorMessage(
            program::FileErrorNumber(platform::HostFileError(error), creating), kTargetDir));
      }
    }
    return messages;
  }

  // Fails every call of a clean run in turn with each errno, and checks each run.
  void FailEveryCall(const Scenario& scenario, End cleanEnd) {
    const Outcome clean = Run(scenario, 0, 0);
    ASSERT_EQ(clean.kind, cleanEnd) << EndName(clean.kind);
    ASSERT_EQ(clean.broken, "");
    ASSERT_TRUE(clean.statuses.empty());
    const int K = clean.calls;

    const struct {
      int error;
      const char* name;
    } errors[] = {
        {ENOSPC, "ENOSPC"}, {EIO, "EIO"}, {EACCES, "EACCES"}, {EROFS, "EROFS"}, {EBUSY, "EBUSY"}};
    std::map<std::string, int> ends;
    int runs = 0;
    for (int k = 1; k <= K; ++k) {
      const HostCall kind = clean.log[static_cast<std::size_t>(k - 1)];
      for (const auto& [error, errorName] : errors) {
        SCOPED_TRACE("call " + std::to_string(k) + " of " + std::to_string(K) + " (" +
                     platform::HostCallName(kind) + ") failing with " + errorName);
        const Outcome outcome = Run(scenario, k, error);
        ++runs;
        EXPECT_EQ(outcome.broken, "");
        EXPECT_EQ(outcome.end.report, "");
        ASSERT_LE(outcome.statuses.size(), 1u) << "one failure, one trip through the trap";

        End expected = cleanEnd;  // a failure the file layer absorbed changes nothing
        if (!outcome.statuses.empty()) {
          const std::vector<std::string> allowed = AllowedMessages(kind, error);
          EXPECT_NE(std::find(allowed.begin(), allowed.end(), outcome.statuses[0]), allowed.end())
              << "row 20 showed \"" << outcome.statuses[0] << "\"";
          // The restart goes on from what is on disk.
          expected = run_ends::EndAfterTrap(outcome.stagesAtTrap[0], cleanEnd);
        }
        EXPECT_EQ(EndName(outcome.kind), std::string(EndName(expected)));
        ++ends[std::string(outcome.statuses.empty() ? "no trap, " : "trap, ") +
               EndName(outcome.kind)];
      }
      if (HasFatalFailure()) return;
    }
    // How far the loop reached: K, the runs and how they ended.
    std::cout << "[ anomaly  ] " << scenario.name << ": K = " << K << " host calls, " << runs
              << " runs:";
    for (const auto& [end, count] : ends) std::cout << " " << end << " " << count << ";";
    std::cout << "\n";
  }

  static std::string* original_;
  static std::string* patched_;
};

std::string* AnomalyTest::original_ = nullptr;
std::string* AnomalyTest::patched_ = nullptr;

TEST_F(AnomalyTest, EveryCallOfARunFailingInTurn) {
  FailEveryCall({"a folder with the target alone", std::nullopt}, End::kPatched);
}

TEST_F(AnomalyTest, EveryCallFailingWithAWorkFileLeftByAnEarlierRun) {
  FailEveryCall({"a stale FONTMEND.TMP beside the target", std::nullopt, true}, End::kPatched);
}

TEST_F(AnomalyTest, EveryCallFailingWhereRenamesGoThroughAHardLink) {
  FailEveryCall({"a file system without a no-replace rename", std::nullopt, false, true},
                End::kPatched);
}

TEST_F(AnomalyTest, EveryCallFailingWhereTheWorkFileIsTheKernelsCopy) {
  FailEveryCall({"the work file made by copy_file_range", std::nullopt, false, false, true},
                End::kPatched);
}

TEST_F(AnomalyTest, EveryCallFailingWhileSomeonesBackupHoldsTheName) {
  FailEveryCall({"someone's $FNBOSS.EXE", std::string("someone's own file")}, End::kBackupTaken);
}

}  // namespace
}  // namespace driver
