// Whole runs in-process on the build's own host (POSIX, or Windows under Wine) with one call of
// the file layer's host failing, for every call of a successful run and each way a host says
// no: the target folder keeps its promise before the failing call, during the error pause and
// after the run; the status line names a failure; the restart ends where the files on disk say
// it should. The same seam (FaultyFileHost) stands over every host.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/end_screen.h"
#include "driver/error_trap.h"
#include "driver/main_sequence.h"
#include "driver/run_ends_testing.h"
#include "patch/engine.h"
#include "platform/files/dos_files.h"
#include "program/file_errors.h"
#include "screen/line_editor.h"
#include "tests/support/fakes.h"
#include "tests/support/faulty_file_host.h"
#include "tests/support/folder_promise.h"
#include "tests/support/patch_model.h"
#include "tests/support/run_folder.h"
#include "tests/support/sample_target.h"
#include "tests/support/screen_testing.h"

namespace driver {
namespace {

using program::FileError;
using screen::kEnter;
using screen::kEsc;
using testsupport::FileHostCall;

using testsupport::RunFolder;

// The DOS name of the drive's current directory, as the prompt offers it.
std::string OfferedDir(const platform::DosFileSystem& files) {
  const platform::DosCurrentDirectory current = files.CurrentDirectory();
  std::string dir = std::string(1, current.drive) + ":\\" + current.path;
  if (!current.path.empty()) dir += '\\';
  return dir;
}

using run_ends::End;
using run_ends::EndName;
using run_ends::Stage;

struct Outcome {
  End kind = End::kOther;
  int calls = 0;
  std::vector<FileHostCall> log;
  std::vector<std::string> statuses;  // row 20 at each error pause
  std::vector<Stage> stagesAtTrap;
  std::string broken;  // the first moment the folder broke its promise
  std::string dir;     // the offered folder, as the messages name it
};

class HostAnomalyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testsupport::SampleOptions options;
    options.size = patch::kStreamChunkSize + 4096;  // two reads and two writes of the copy
    original_ = new std::string(testsupport::MakeSampleTarget(options));
    patched_ = new std::string(testsupport::ModelRun(*original_).target);
  }
  static void TearDownTestSuite() {
    delete original_;
    delete patched_;
  }

  static std::string Bytes(const RunFolder& folder, const std::string& name) {
    return folder.Exists(name) ? folder.Read(name) : "<missing>";
  }
  static Stage StageOf(const RunFolder& folder) {
    if (!folder.Exists("WFNBOSS.EXE")) return Stage::kBetweenRenames;
    return Bytes(folder, "WFNBOSS.EXE") == *patched_ ? Stage::kInstalled : Stage::kBeforeInstall;
  }

  // A whole run in a fresh folder; the call numbered failCall (0: none, counted from the run's
  // first, after the drives were opened) fails with error. Enter four times, then Esc.
  static Outcome Run(int failCall, FileError error) {
    RunFolder folder;
    folder.Write("WFNBOSS.EXE", *original_);
    const faults::FolderBefore before{*original_, *patched_, std::nullopt};
    Outcome outcome;
    const auto check = [&](const std::string& moment) {
      if (!outcome.broken.empty()) return;
      const std::string problem = faults::CheckPromise(folder.Path(), before);
      if (!problem.empty()) outcome.broken = moment + ": " + problem;
    };

    testsupport::FaultyFileHost faulty(folder.Host());
    platform::DosFiles files(faulty);
    const int startCalls = faulty.Calls();
    if (failCall > 0) faulty.FailCall(startCalls + failCall, error);
    outcome.dir = OfferedDir(files);

    platform::TextScreen screen;
    testsupport::ScriptedKeyboard keyboard({kEnter, kEnter, kEnter, kEnter, kEsc});
    testsupport::FakeClock clock(3600.0, 0.05);
    testsupport::RecordingDisplay display;
    int beepsSeen = 0;
    clock.onReading = [&] {
      if (display.beeps == beepsSeen) return;
      beepsSeen = display.beeps;
      outcome.statuses.push_back(testsupport::Trimmed(screen.RowCharacters(20)));
      outcome.stagesAtTrap.push_back(StageOf(folder));
      check("in the trap's pause");
    };
    Machine machine{screen, keyboard, clock, display, files, "", [&] { check("between steps"); }};
    const program::ProgramEnd end = MainSequence(machine).Run();

    const std::vector<std::string> lines = EndScreenLines(screen);
    if (end.status == 0) {
      outcome.kind = End::kPatched;
    } else if (end.status == 1 && !lines.empty() &&
               lines[0].find("Already Exists") != std::string::npos) {
      outcome.kind = End::kBackupTaken;
    } else if (end.status == 1 && !lines.empty() &&
               lines[0] == "Program Terminated without patching WFNBOSS.EXE") {
      outcome.kind = End::kTerminated;
    }
    check("after the run");
    if (outcome.kind == End::kPatched &&
        (Bytes(folder, "WFNBOSS.EXE") != *patched_ || Bytes(folder, "$FNBOSS.EXE") != *original_)) {
      outcome.broken += " patched, but the files are not the patched copy and the original";
    }
    outcome.calls = faulty.Calls() - startCalls;
    outcome.log.assign(faulty.Log().begin() + startCalls, faulty.Log().end());
    return outcome;
  }

  // A failure's message: the number of the refusal as one of the file operations answers it.
  static bool NamesAFailure(const std::string& status, FileError error, const std::string& dir) {
    using program::FileOperation;
    for (FileOperation operation :
         {FileOperation::kOpenBinary, FileOperation::kOpenOutput, FileOperation::kCreateBinary,
          FileOperation::kCreateOutput, FileOperation::kDeleteFile, FileOperation::kRenameFile,
          FileOperation::kReadWrite, FileOperation::kClose, FileOperation::kFlush}) {
      if (status == ErrorMessage(program::FileErrorNumber(error, operation), dir)) return true;
    }
    // A denied open that a binary open got past with less access fails at its read or write
    // (75); a delete whose look failed finds nothing (53).
    return status == ErrorMessage(program::kPathFileAccessError, dir) ||
           status == ErrorMessage(program::kFileNotFound, dir);
  }

  static std::string* original_;
  static std::string* patched_;
};

std::string* HostAnomalyTest::original_ = nullptr;
std::string* HostAnomalyTest::patched_ = nullptr;

TEST_F(HostAnomalyTest, EveryCallOfTheHostFailingInTurnKeepsThePromise) {
  const Outcome clean = Run(0, FileError::kNone);
  ASSERT_EQ(clean.kind, End::kPatched) << clean.broken;
  ASSERT_EQ(clean.broken, "");
  ASSERT_TRUE(clean.statuses.empty());
  const int K = clean.calls;

  const struct {
    FileError error;
    const char* name;
  } errors[] = {{FileError::kDiskFull, "disk full"},
                {FileError::kDeviceError, "device error"},
                {FileError::kAccessDenied, "access denied"},
                {FileError::kWriteProtected, "write protected"},
                {FileError::kSharingViolation, "sharing violation"}};
  std::map<std::string, int> ends;
  int runs = 0;
  for (int k = 1; k <= K; ++k) {
    const FileHostCall kind = clean.log[static_cast<std::size_t>(k - 1)];
    for (const auto& [error, errorName] : errors) {
      SCOPED_TRACE("call " + std::to_string(k) + " of " + std::to_string(K) + " (" +
                   testsupport::FileHostCallName(kind) + ") failing with " + errorName);
      const Outcome outcome = Run(k, error);
      ++runs;
      EXPECT_EQ(outcome.broken, "");
      ASSERT_LE(outcome.statuses.size(), 1u) << "one failure, one trip through the trap";
      End expected = End::kPatched;  // a failure the file layer absorbed changes nothing
      if (!outcome.statuses.empty()) {
        EXPECT_TRUE(NamesAFailure(outcome.statuses[0], error, outcome.dir))
            << "row 20 showed \"" << outcome.statuses[0] << "\"";
        expected = run_ends::EndAfterTrap(outcome.stagesAtTrap[0], End::kPatched);
      }
      EXPECT_EQ(EndName(outcome.kind), std::string(EndName(expected)));
      ++ends[std::string(outcome.statuses.empty() ? "no trap, " : "trap, ") +
             EndName(outcome.kind)];
    }
    if (HasFatalFailure()) return;
  }
  std::cout << "[ anomaly  ] the target alone, every host call failing: K = " << K << " calls, "
            << runs << " runs:";
  for (const auto& [end, count] : ends) std::cout << " " << end << " " << count << ";";
  std::cout << "\n";
}

}  // namespace
}  // namespace driver
