#include "driver/main_sequence.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/end_screen.h"
#include "platform/files/dos_files_posix.h"
#include "platform/files/host_calls_posix.h"
#include "screen/line_editor.h"
#include "tests/support/fakes.h"
#include "tests/support/faulty_host_calls.h"
#include "tests/support/patch_model.h"
#include "tests/support/sample_target.h"
#include "tests/support/temp_folder.h"

namespace driver {
namespace {

using platform::KeyCode;
using screen::kEnter;
using screen::kEsc;
constexpr KeyCode kBackspace = 8;

// Keys that erase a field whose text has `length` characters (the cursor stands after it) and
// type `text` instead.
std::vector<KeyCode> Retype(std::size_t length, const std::string& text) {
  std::vector<KeyCode> keys(length, kBackspace);
  for (unsigned char character : text) keys.push_back(character);
  keys.push_back(kEnter);
  return keys;
}

const screen::Colours kColourSet{120, 31, 127, 79};

// A whole run in-process: a temporary folder as drive C:, scripted keys, a clock that moves only
// while the program naps, and the real file layer (with failures injectable at the host calls).
class RunTest : public ::testing::Test {
 protected:
  program::ProgramEnd Run(std::vector<KeyCode> keys, std::string tail = "") {
    keyboard.Add(std::move(keys));
    Machine machine{screen, keyboard, clock, display, files, std::move(tail), betweenFileSteps};
    MainSequence sequence(machine);
    program::ProgramEnd end = sequence.Run();
    TargetDir = sequence.TargetDir();
    return end;
  }

  std::string Row(int row) const { return screen.RowCharacters(row); }
  std::vector<std::string> EndLines() const { return EndScreenLines(screen); }

  testsupport::TempFolder folder;
  platform::PosixHostCalls realHost;
  platform::FaultyHostCalls host{realHost};
  platform::PosixDosFiles files{host, folder.Path()};
  platform::TextScreen screen;
  testsupport::ScriptedKeyboard keyboard;
  testsupport::FakeClock clock{3600.0, 0.05};
  testsupport::RecordingDisplay display;
  std::function<void()> betweenFileSteps = [] {};
  std::string TargetDir;

  const std::string original = testsupport::MakeSampleTarget({});
};

TEST_F(RunTest, PatchesTheTargetKeepsTheOriginalAndReports) {
  folder.Write("WFNBOSS.EXE", original);
  const program::ProgramEnd end = Run({kEnter});

  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(TargetDir, "C:\\");
  const testsupport::RunOutcome model = testsupport::ModelRun(original);
  ASSERT_EQ(model.end, testsupport::ModelEnd::kPatched);
  EXPECT_TRUE(folder.Read("WFNBOSS.EXE") == model.target);
  EXPECT_TRUE(folder.Read("$FNBOSS.EXE") == original);
  EXPECT_EQ(folder.Listing(), "$FNBOSS.EXE WFNBOSS.EXE");

  // Row 1 cleared to NormalAttr with the report from column 13; the rest blank in DefaultAttr.
  const std::string report = "WFNBOSS.EXE PATCHED - OLD VERSION RENAMED: $FNBOSS.EXE";
  EXPECT_EQ(Row(1), std::string(12, ' ') + report + std::string(14, ' '));
  for (int column = 1; column <= 80; ++column) EXPECT_EQ(screen.At(1, column).attribute, 120);
  for (int row = 2; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(screen.At(row, column), (platform::Cell{' ', 0x07})) << row << "," << column;
    }
  }
  EXPECT_EQ(screen.cursor().row, 3);
  EXPECT_EQ(screen.cursor().column, 1);
  EXPECT_TRUE(screen.cursor().visible);
}

TEST_F(RunTest, PatchesATargetReachedThroughTheAliasesOfItsFoldersTypedAtThePrompt) {
  const testsupport::RunOutcome model = testsupport::ModelRun(original);
  const struct {
    const char* hostFolder;
    const char* hostName;
    const char* typed;
  } cases[] = {
      {"Corel Draw 3", "WFNBOSS.EXE", "C:\\CORELD~1\\"},
      {"fonts-old/Sub Dir", "wfnboss.exe", "c:\\fonts-~1\\subdir~1"},
      {"MyFonts.backup", "WFNBOSS.EXE", "MYFONT~1.BAC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string target = std::string(c.hostFolder) + "/" + c.hostName;
    folder.Write(target, original);
    EXPECT_EQ(Run(Retype(3, c.typed)).status, 0);  // each run offers C:\ first
    // The patched file takes the name as the program writes it; the original keeps its bytes.
    EXPECT_EQ(folder.Listing(c.hostFolder), "$FNBOSS.EXE WFNBOSS.EXE");
    EXPECT_TRUE(folder.Read(std::string(c.hostFolder) + "/WFNBOSS.EXE") == model.target);
    EXPECT_TRUE(folder.Read(std::string(c.hostFolder) + "/$FNBOSS.EXE") == original);
    screen = platform::TextScreen();
  }
  EXPECT_EQ(folder.Listing(), "Corel Draw 3 MyFonts.backup fonts-old");
}

TEST_F(RunTest, FirstScreenShowsTitleHelpBoxAndPromptWithTheCurrentDirectory) {
  folder.Write("WFNBOSS.EXE", original);
  bool checked = false;
  keyboard.onAwait = [&] {
    if (checked) return;
    checked = true;
    EXPECT_EQ(Row(2).substr(32, 13), "FONTMEND v2.0");
    EXPECT_EQ(screen.At(2, 33).attribute, 127);
    EXPECT_EQ(screen.At(3, 5).character, 0xDA);
    EXPECT_EQ(screen.At(18, 75).character, 0xD9);
    EXPECT_EQ(Row(20).substr(5, 21), "WFNBOSS.EXE location?");
    EXPECT_EQ(screen.At(20, 6).attribute, 127);
    EXPECT_EQ(Row(20).substr(27, 47), "C:\\" + std::string(44, ' '));
    EXPECT_EQ(screen.At(20, 28).attribute, 31);
    EXPECT_EQ(screen.At(20, 74).attribute, 31);
    EXPECT_EQ(screen.At(20, 75).attribute, 120);
    EXPECT_EQ(screen.cursor().column, 31);  // the 4th cell of the field
    EXPECT_TRUE(screen.cursor().visible);
    for (int row : {1, 19, 21, 25}) EXPECT_EQ(Row(row), std::string(80, ' ')) << row;
  };
  Run({kEsc});
  EXPECT_TRUE(checked);
}

TEST_F(RunTest, EscEndsWithoutPatchingAndLeavesTheFolderAlone) {
  folder.Write("WFNBOSS.EXE", original);
  const program::ProgramEnd end = Run({kEsc});
  // Exit status 1: an end without patching is not reported as success.
  EXPECT_EQ(end.status, 1);
  EXPECT_EQ(EndLines(),
            (std::vector<std::string>{"Program Terminated without patching WFNBOSS.EXE", ""}));
  EXPECT_EQ(folder.Listing(), "WFNBOSS.EXE");
  EXPECT_TRUE(folder.Read("WFNBOSS.EXE") == original);
}

TEST_F(RunTest, FolderWithoutTargetShowsTheAlertAndASecondAnswerSucceeds) {
  folder.Write("FONTS/WfnBoss.exe", original);
  int awaits = 0;
  keyboard.onAwait = [&] {
    // The first key of the second prompt: the alert box stands over the help box.
    if (++awaits != 2) return;
    EXPECT_EQ(Row(15).substr(7, 65),
              "Can't locate WFNBOSS.EXE in the Drive and Directory you specified");
    EXPECT_EQ(Row(16).substr(12, 56), "Please Re-enter Drive and Directory or press ESC to Quit");
    for (int row = 14; row <= 17; ++row) {
      EXPECT_EQ(screen.At(row, 5).attribute, 120);
      EXPECT_EQ(screen.At(row, 6).attribute, 79);
      EXPECT_EQ(screen.At(row, 74).attribute, 79);
      EXPECT_EQ(screen.At(row, 75).attribute, 120);
    }
    EXPECT_EQ(Row(20).substr(27, 3), "C:\\");  // the last answer offered again
  };
  std::vector<KeyCode> keys{kEnter};
  for (KeyCode key : Retype(3, "c:\\fonts")) keys.push_back(key);
  const program::ProgramEnd end = Run(keys);

  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(TargetDir, "C:\\FONTS\\");
  // The probe of C:\ left nothing behind; the target was found by its name in any case.
  EXPECT_EQ(folder.Listing(), "FONTS");
  EXPECT_EQ(folder.Listing("FONTS"), "$FNBOSS.EXE WFNBOSS.EXE");  // the new name as written
  EXPECT_TRUE(folder.Read("FONTS/$FNBOSS.EXE") == original);
}

TEST_F(RunTest, EmptyTargetIsDeletedAndAskedForAgain) {
  folder.Write("WFNBOSS.EXE", "");
  const program::ProgramEnd end = Run({kEnter, kEsc});
  EXPECT_EQ(end.status, 1);
  EXPECT_EQ(folder.Listing(), "");
}

TEST_F(RunTest, BackupNameTakenStopsWithABeepAndTouchesNothing) {
  folder.Write("WFNBOSS.EXE", original);
  folder.Write("$FNBOSS.EXE", "someone's file");
  const program::ProgramEnd end = Run({kEnter});
  EXPECT_EQ(end.status, 1);
  EXPECT_EQ(display.beeps, 1);
  EXPECT_EQ(EndLines(),
            (std::vector<std::string>{"C:\\$FNBOSS.EXE Already Exists",
                                      "Please Rename or Move File and Start Over", ""}));
  EXPECT_EQ(screen.cursor().row, 4);
  EXPECT_EQ(folder.Listing(), "$FNBOSS.EXE WFNBOSS.EXE");
  EXPECT_EQ(folder.Read("$FNBOSS.EXE"), "someone's file");
  EXPECT_TRUE(folder.Read("WFNBOSS.EXE") == original);
}

TEST_F(RunTest, EmptyBackupNameIsDeletedAndTheRunGoesOn) {
  folder.Write("WFNBOSS.EXE", original);
  folder.Write("$FNBOSS.EXE", "");
  EXPECT_EQ(Run({kEnter}).status, 0);
  EXPECT_TRUE(folder.Read("$FNBOSS.EXE") == original);
}

TEST_F(RunTest, PlannedRefusalsOfTheContentsLeaveTheTargetUnchanged) {
  using testsupport::Plant;
  const std::string one = "FontType1-1.0: %s";
  const std::string two = "/UniqueID ";
  const std::string three = "Comment UniqueID ";
  const struct {
    std::string name;
    std::vector<Plant> plants;
    std::vector<std::string> lines;
  } cases[] = {
      {"no first signature",
       {{"Version 2.00 Rev A", 100}, {one, 1000}, {two, 2000}, {three, 3000}},
       {"Can't patch C:\\WFNBOSS.EXE", "File may already be patched or wrong version"}},
      {"no version",
       {{"WFN Boss", 100}, {one, 1000}, {two, 2000}, {three, 3000}},
       {"Wrong Version of WFNBOSS.EXE"}},
      {"pass 1 finds nothing",
       {{"WFN Boss", 100}, {"Version 2.00 Rev A", 200}, {two, 2000}, {three, 3000}},
       {"Can't patch C:\\WFNBOSS.EXE", "File may already be patched or wrong version"}},
      {"pass 3 finds nothing",
       {{"WFN Boss", 100}, {"Version 2.00 Rev A", 200}, {one, 1000}, {two, 2000}},
       {"Can't patch C:\\WFNBOSS.EXE", "File may already be patched or wrong version"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::SampleOptions options;
    options.size = 50000;
    options.plantSignatures = false;
    options.copiesOfEachRule = 0;
    options.plants = c.plants;
    const std::string target = testsupport::MakeSampleTarget(options);
    folder.Write("WFNBOSS.EXE", target);
    const program::ProgramEnd end = Run({kEnter});
    EXPECT_EQ(end.status, 1);
    std::vector<std::string> shown = c.lines;
    shown.push_back("");
    EXPECT_EQ(EndLines(), shown);
    EXPECT_EQ(folder.Listing(), "WFNBOSS.EXE");  // no work file, no backup
    EXPECT_TRUE(folder.Read("WFNBOSS.EXE") == target);
  }
}

TEST_F(RunTest, MissingFolderShowsTheBlinkingStatusPausesAndAsksAgain) {
  folder.Write("WFNBOSS.EXE", original);
  // What row 20 shows when the pause takes its first reading.
  std::string statusRow;
  std::vector<int> statusAttributes;
  clock.Set(7200.40);
  clock.onReading = [&] {
    if (!statusRow.empty()) return;
    statusRow = Row(20);
    for (int column = 1; column <= 80; ++column) {
      statusAttributes.push_back(screen.At(20, column).attribute);
    }
  };
  int awaits = 0;
  keyboard.onAwait = [&] {
    if (++awaits != 12) return;  // the first key of the prompt after the restart
    EXPECT_EQ(Row(2).substr(32, 13), "FONTMEND v2.0");
    EXPECT_EQ(static_cast<unsigned char>(Row(18)[4]), 0xC0);  // the help box is back on row 18
    EXPECT_EQ(Row(20).substr(27, 9), "C:\\NOPE\\ ");          // the failed TargetDir offered again
    EXPECT_EQ(screen.cursor().column, 36);
  };
  std::vector<KeyCode> keys = Retype(3, "C:\\NOPE");
  keys.push_back(kEsc);
  const program::ProgramEnd end = Run(keys);

  // "Path Not Found C:\NOPE\" (23 characters) blinking from column 29; columns 2-78 cleared.
  const std::string message = "Path Not Found C:\\NOPE\\";
  ASSERT_EQ(statusRow.size(), 80u);
  EXPECT_EQ(statusRow.substr(28, 23), message);
  EXPECT_EQ(statusRow.substr(1, 27), std::string(27, ' '));
  for (int column = 29; column <= 51; ++column) EXPECT_EQ(statusAttributes[column - 1], 0xFF);
  EXPECT_EQ(statusAttributes[27], 120);
  EXPECT_EQ(statusAttributes[51], 120);

  EXPECT_EQ(end.status, 1);
  EXPECT_EQ(TargetDir, "C:\\NOPE\\");
  EXPECT_EQ(display.beeps, 1);
  // The pause began at 7200.40 (PauseStart 7200) and ended at the first reading of 7202.
  EXPECT_GE(clock.Now() + 1e-3, 7202.0);
  EXPECT_LT(clock.Now(), 7202.1);
  EXPECT_EQ(folder.Listing(), "WFNBOSS.EXE");
}

// The file steps, in the order betweenFileSteps is called before them.
enum FileStep { kTargetCheck = 1, kBackupCheck, kSignatureScan, kCopy, kInstall };

class FailureRunTest : public RunTest {
 protected:
  // Runs fn just before the given file step (the first time it is reached).
  void Before(FileStep step, std::function<void()> fn) {
    betweenFileSteps = [this, step, fn = std::move(fn), count = 0]() mutable {
      if (++count == static_cast<int>(step)) fn();
    };
  }
};

TEST_F(FailureRunTest, AFailedWriteLeavesTheWorkFileAndTheTargetAndTheNextTrySucceeds) {
  folder.Write("WFNBOSS.EXE", original);
  host.FailNth(platform::HostCall::kPwrite, 1, ENOSPC);  // the patched copy's write
  std::string afterTrap;
  int awaits = 0;
  keyboard.onAwait = [&] {
    if (++awaits == 2) afterTrap = folder.Listing();
  };
  const program::ProgramEnd end = Run({kEnter, kEnter});

  // After the trap, before the second answer: the work copy stays, the target is untouched.
  EXPECT_EQ(afterTrap, "FONTMEND.TMP WFNBOSS.EXE");
  EXPECT_EQ(end.status, 0);
  EXPECT_TRUE(folder.Read("WFNBOSS.EXE") == testsupport::ModelRun(original).target);
  EXPECT_TRUE(folder.Read("$FNBOSS.EXE") == original);
  EXPECT_EQ(folder.Listing(), "$FNBOSS.EXE WFNBOSS.EXE");
  EXPECT_EQ(display.beeps, 1);
}

TEST_F(FailureRunTest, TwoTripsThroughTheTrapInOneRun) {
  folder.Write("WFNBOSS.EXE", original);
  host.FailNth(platform::HostCall::kPwrite, 1, ENOSPC);  // the copy
  host.FailNth(platform::HostCall::kPwrite, 2, EIO);     // the copy, second try
  std::vector<std::string> statusLines;
  clock.onReading = [&] {
    const std::string row = Row(20);
    if (statusLines.empty() || statusLines.back() != row) statusLines.push_back(row);
  };
  const program::ProgramEnd end = Run({kEnter, kEnter, kEnter});
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(display.beeps, 2);
  ASSERT_EQ(statusLines.size(), 2u);
  EXPECT_EQ(statusLines[0].substr(35, 9), "Error  61");
  EXPECT_EQ(statusLines[1].substr(35, 9), "Error  57");
  EXPECT_TRUE(folder.Read("$FNBOSS.EXE") == original);
}

TEST_F(FailureRunTest, AFailureInsideTheTrapEndsTheRunWithStatus2AndAReport) {
  folder.Write("WFNBOSS.EXE", original);
  // Find the copy's write in a run without failures; the call after it, in the failing
  // run, is the trap closing the channels (the status line makes no host call).
  int copyWrite = 0;
  {
    testsupport::TempFolder dry;
    dry.Write("WFNBOSS.EXE", original);
    platform::FaultyHostCalls counting(realHost);
    platform::PosixDosFiles dryFiles(counting, dry.Path());
    platform::TextScreen dryScreen;
    testsupport::ScriptedKeyboard dryKeys({kEnter});
    Machine machine{dryScreen, dryKeys, clock, display, dryFiles, "", [] {}};
    MainSequence(machine).Run();
    int writes = 0;
    for (std::size_t i = 0; i < counting.Log().size() && copyWrite == 0; ++i) {
      if (counting.Log()[i] == platform::HostCall::kPwrite && ++writes == 1) copyWrite = i + 1;
    }
  }
  ASSERT_GT(copyWrite, 0);
  host.FailCall(copyWrite, ENOSPC);
  host.FailCall(copyWrite + 1, EIO);
  const program::ProgramEnd end = Run({kEnter});
  EXPECT_EQ(end.status, 2);
  EXPECT_EQ(end.report, "FONTMEND: run-time error 57 while reporting run-time error 61; stopped.");
  EXPECT_TRUE(folder.Read("WFNBOSS.EXE") == original);
}

// The backup name is checked long before the install; a file that appears under it meanwhile
// (another program's) must not be emptied by the install. The no-replace rename then refuses.
TEST_F(FailureRunTest, ABackupThatAppearsBeforeTheInstallIsLeftAlone) {
  folder.Write("WFNBOSS.EXE", original);
  Before(kInstall, [&] { folder.Write("$FNBOSS.EXE", "written meanwhile"); });
  std::string status;
  clock.onReading = [&] {
    if (status.empty()) status = Row(20);
  };
  const program::ProgramEnd end = Run({kEnter, kEnter});
  EXPECT_EQ(status.substr(35, 9), "Error  58");
  EXPECT_EQ(folder.Read("$FNBOSS.EXE"), "written meanwhile");
  EXPECT_TRUE(folder.Read("WFNBOSS.EXE") == original);
  // The second answer then stops at the backup check.
  EXPECT_EQ(end.status, 1);
  EXPECT_EQ(EndLines()[0], "C:\\$FNBOSS.EXE Already Exists");
}

TEST_F(FailureRunTest, TheWorkFileReachesTheDiskBeforeAnyRename) {
  folder.Write("WFNBOSS.EXE", original);
  Before(kInstall, [&] { host.FailNth(platform::HostCall::kFsync, 1, EIO); });
  std::string status;
  clock.onReading = [&] {
    if (status.empty()) status = Row(20);
  };
  const program::ProgramEnd end = Run({kEnter, kEsc});
  EXPECT_EQ(status.substr(35, 9), "Error  57");
  EXPECT_EQ(end.status, 1);
  EXPECT_EQ(folder.Listing(), "FONTMEND.TMP WFNBOSS.EXE");  // no rename happened
  EXPECT_TRUE(folder.Read("WFNBOSS.EXE") == original);
  EXPECT_TRUE(folder.Read("FONTMEND.TMP") == testsupport::ModelRun(original).target);
}

// A work file that is gone when the install begins must not come back as an empty file under
// the target's name.
TEST_F(FailureRunTest, AWorkFileThatVanishedBeforeTheInstallIsNotInstalledEmpty) {
  folder.Write("WFNBOSS.EXE", original);
  Before(kInstall, [&] { std::filesystem::remove(folder / "FONTMEND.TMP"); });
  std::string status;
  clock.onReading = [&] {
    if (status.empty()) status = Row(20);
  };
  const program::ProgramEnd end = Run({kEnter, kEsc});
  EXPECT_EQ(status.substr(33, 14), "File not found");
  EXPECT_EQ(end.status, 1);
  EXPECT_EQ(folder.Listing(), "WFNBOSS.EXE");
  EXPECT_TRUE(folder.Read("WFNBOSS.EXE") == original);
}

// A target emptied after the check (by someone else) is deleted by the step that finds it
// empty, which ends the run with its own lines and no beep.
TEST_F(FailureRunTest, ATargetEmptiedBeforeItsScanOrItsCopyEndsWithThatStepsLines) {
  const struct {
    FileStep step;
    std::vector<std::string> lines;
  } cases[] = {
      {kSignatureScan, {"FILE NOT FOUND -> C:\\WFNBOSS.EXE", ""}},
      {kCopy, {"Program Aborted - File Not Found"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    folder.Write("WFNBOSS.EXE", original);
    Before(c.step, [&] { folder.Write("WFNBOSS.EXE", ""); });
    const int beeps = display.beeps;
    const program::ProgramEnd end = Run({kEnter});
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(EndLines(), c.lines);
    EXPECT_EQ(screen.cursor().row, static_cast<int>(c.lines.size()) + 1);
    EXPECT_EQ(display.beeps, beeps);
    EXPECT_EQ(folder.Listing(), "");
  }
}

TEST_F(FailureRunTest, AWildcardInTheAnswerIsRefusedBeforeAnythingIsDeleted) {
  for (const std::string answer : {"C:\\*", "C:\\?", "*", "C:\\WFN*"}) {
    SCOPED_TRACE(answer);
    testsupport::TempFolder drive;
    drive.Write("WFNBOSS.EXE", original);
    drive.Write("SUB/WFNBOSS.EXE", "");
    drive.Write("SUB/KEEP.TXT", "keep");
    platform::PosixDosFiles driveFiles(host, drive.Path());
    platform::TextScreen wildScreen;
    testsupport::ScriptedKeyboard keys(Retype(3, answer));
    keys.Add({kEsc});
    std::string status;
    testsupport::FakeClock pauseClock(100.0, 0.05);
    pauseClock.onReading = [&] {
      if (status.empty()) status = wildScreen.RowCharacters(20);
    };
    Machine machine{wildScreen, keys, pauseClock, display, driveFiles, "", [] {}};
    MainSequence sequence(machine);
    EXPECT_EQ(sequence.Run().status, 1);
    EXPECT_NE(status.find("Bad file name"), std::string::npos) << status;
    EXPECT_EQ(drive.Listing(), "SUB WFNBOSS.EXE");
    EXPECT_EQ(drive.Listing("SUB"), "KEEP.TXT WFNBOSS.EXE");
  }
}

TEST_F(FailureRunTest, ASignalBetweenFileStepsEndsTheRunWithTheFilesInAnAllowedState) {
  for (FileStep step : {kBackupCheck, kSignatureScan, kCopy, kInstall}) {
    SCOPED_TRACE(step);
    testsupport::TempFolder drive;
    drive.Write("WFNBOSS.EXE", original);
    platform::PosixDosFiles driveFiles(host, drive.Path());
    platform::TextScreen stepScreen;
    testsupport::ScriptedKeyboard keys({kEnter});
    int count = 0;
    Machine machine{stepScreen, keys, clock, display, driveFiles, "", [&] {
                      if (++count == static_cast<int>(step)) {
                        throw program::ProgramEnd{128 + 15, {}};
                      }
                    }};
    MainSequence sequence(machine);
    const program::ProgramEnd end = sequence.Run();
    EXPECT_EQ(end.status, 143);
    EXPECT_EQ(end.report, "FONTMEND: terminated; WFNBOSS.EXE not patched");
    EXPECT_TRUE(drive.Read("WFNBOSS.EXE") == original);
    EXPECT_FALSE(drive.Exists("$FNBOSS.EXE"));
  }
}

// A signal in the error pause after a failed install step: the line says what the renames left.
TEST_F(FailureRunTest, ASignalAfterAFailedInstallStepSaysWhatBecameOfTheTarget) {
  struct Case {
    const char* name;
    platform::HostCall call;
    int nth;
    const char* listing;
    const char* report;
  };
  const std::vector<Case> cases = {
      {"second rename", platform::HostCall::kRenameNoReplace, 2, "$FNBOSS.EXE FONTMEND.TMP",
       "FONTMEND: interrupted; C:\\WFNBOSS.EXE not patched: the original is C:\\$FNBOSS.EXE, "
       "the patched copy C:\\FONTMEND.TMP"},
      {"folder flush before the renames", platform::HostCall::kFsync, 2, "FONTMEND.TMP WFNBOSS.EXE",
       "FONTMEND: interrupted; WFNBOSS.EXE not patched"},
      {"folder flush after the renames", platform::HostCall::kFsync, 3, "$FNBOSS.EXE WFNBOSS.EXE",
       "FONTMEND: interrupted; C:\\WFNBOSS.EXE patched, the old version renamed C:\\$FNBOSS.EXE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempFolder drive;
    drive.Write("WFNBOSS.EXE", original);
    platform::FaultyHostCalls faulty{realHost};
    faulty.FailNth(c.call, c.nth, EIO);
    platform::PosixDosFiles driveFiles(faulty, drive.Path());
    platform::TextScreen pauseScreen;
    testsupport::ScriptedKeyboard keys({kEnter});
    testsupport::FakeClock pauseClock(100.0, 0.05);
    pauseClock.onReading = [] { throw program::ProgramEnd{128 + 2, {}}; };
    Machine machine{pauseScreen, keys, pauseClock, display, driveFiles, "", [] {}};
    MainSequence sequence(machine);
    const program::ProgramEnd end = sequence.Run();
    EXPECT_EQ(end.status, 130);
    EXPECT_EQ(end.report, c.report);
    EXPECT_EQ(drive.Listing(), c.listing);
  }
}

}  // namespace
}  // namespace driver
