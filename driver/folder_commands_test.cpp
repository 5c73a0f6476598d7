// The runs without the screen over real temporary folders: each option and each of its ends,
// with its status, its line and the folder's entries and bytes before and after; --patch
// against the full-screen run; and signals.
#include "driver/folder_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver/main_sequence.h"
#include "platform/files/dos_files_posix.h"
#include "platform/files/host_calls_posix.h"
#include "screen/line_editor.h"
#include "tests/support/fakes.h"
#include "tests/support/folder_snapshot.h"
#include "tests/support/patch_model.h"
#include "tests/support/sample_target.h"
#include "tests/support/temp_folder.h"

namespace driver {
namespace {

using testsupport::SampleOriginal;
using testsupport::SamplePatched;
using Files = std::map<std::string, std::string>;  // host name -> bytes

// A target without one of the texts a patch needs: the others planted once each.
std::string Without(const std::string& missing) {
  // The sample's own signatures and rule copies are switched off, so the texts listed below are
  // the only ones asked for. Left on, they would plant again the very text a case wants absent.
  testsupport::SampleOptions options;
  options.plantSignatures = false;
  options.copiesOfEachRule = 0;
  std::int64_t position = 1000;
  for (const char* text :
       {"WFN Boss", "Version 2.00 Rev A", "FontType1-1.0: %s", "/UniqueID ", "Comment UniqueID "}) {
    // The comparison is by content, as missing is a std::string. A missing that equals none of the
    // five plants them all, so a misspelt argument gives a complete target and not an error.
    // "Comment UniqueID " has no slash before UniqueID, so it cannot stand in for a left-out
    // "/UniqueID ".
    if (text != missing) options.plants.push_back({text, position});
    // The position moves on for a left-out text too, so each text has the same place in every
    // variant. Without("FontType1-1.0: %s") plants at 1000, 6000, 16000 and 21000, with nothing at
    // 11000.
    position += 5000;
  }
  return testsupport::MakeSampleTarget(options);
}

enum class Command { kCheck, kPatch, kRestore };

// One row of a table for RunCases. The constructor lets a row stop after its line: isError is then
// false and after is empty, which asks for the stricter check that the folder did not change at
// all.
struct Case {
  Case(const char* name, Command command, Files before, int status, std::string line,
       bool isError = false, std::optional<Files> after = std::nullopt)
      : name(name),
        command(command),
        before(std::move(before)),
        status(status),
        line(std::move(line)),
        isError(isError),
        after(std::move(after)) {}
  const char* name;
  Command command;
  Files before;
  // A plain number and not a FolderStatus, so that a renumbered enumerator fails the case: callers
  // outside the program see the number alone.
  int status;
  std::string line;
  bool isError;
  // The folder afterwards; the same as before when not given.
  std::optional<Files> after;
};

// Runs one command as a separate start of the program would. The host and the file system are made
// anew for each call, so a check, a patch and a restore in a row share only what is in the folder.
FolderEnd RunIn(const testsupport::TempFolder& folder, Command command) {
  platform::PosixHostCalls host;
  platform::PosixDosFiles files(host, folder.Path());
  switch (command) {
    case Command::kCheck:
      return CheckFolder(files);
    case Command::kPatch:
      return PatchFolder(files);
    case Command::kRestore:
      return RestoreFolder(files);
  }
  // Reached only by a value outside the enumerators. The empty end has status 0, which reads as
  // done, so a new command needs its own case above.
  return {};
}

// Takes the folder's top level only. A subfolder is entered as "<folder>", the same mark from
// which RunCases makes one, so a folder can be written in a case's before and after alike.
Files Read(const testsupport::TempFolder& folder) {
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    const std::string name = entry.path().filename().string();
    files[name] = entry.is_directory() ? "<folder>" : folder.Read(name);
  }
  return files;
}

// The names and, for a difference in bytes, how long each side is: enough to tell what changed.
std::string Shown(const Files& files) {
  std::string out;
  for (const auto& [name, bytes] : files) {
    // Files of equal length but different bytes can both show as, say, "9 bytes". The text is for
    // reading a failure, and equality has to be tested on the maps themselves.
    const std::string kind = bytes == SampleOriginal()  ? "original"
                             : bytes == SamplePatched() ? "patched"
                                                        : std::to_string(bytes.size()) + " bytes";
    out += name + "=" + kind + " ";
  }
  return out;
}

// Gives each case a folder of its own, so no case depends on the one before it and rows can be
// added or moved freely.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempFolder folder;
    for (const auto& [name, bytes] : c.before) {
      if (bytes == "<folder>") {
        folder.MakeFolder(name);
      } else {
        folder.Write(name, bytes);
      }
    }
    // Taken after the files of before are written and before the command runs, so that any
    // difference found later is the command's doing.
    const testsupport::Snapshot snapshot = testsupport::SnapshotOf(folder.Path());
    const FolderEnd end = RunIn(folder, c.command);
    EXPECT_EQ(end.status, c.status);
    EXPECT_EQ(end.line, c.line);
    EXPECT_EQ(end.isError, c.isError);
    // With after given, names and bytes are compared but modes are not. The first comparison
    // prints what differs, and the second catches a difference in bytes that Shown does not tell
    // apart.
    if (c.after) {
      EXPECT_EQ(Shown(Read(folder)), Shown(*c.after));
      EXPECT_TRUE(Read(folder) == *c.after);
    } else {
      // Nothing changed: not a name, a mode or a byte.
      EXPECT_EQ(testsupport::Differences(snapshot, testsupport::SnapshotOf(folder.Path())), "");
    }
  }
}

// The rows pin the order of CheckFolder's findings as well as their texts. A patched target beside
// its backup gives 3 and not 6, because the patched state is tested first. A backup counts only
// when it has bytes, so an empty one still gives 0. No row gives an after, so even the empty
// target must still be there.
TEST(FolderCommands, CheckTellsWhatAPatchWouldFindAndChangesNothing) {
  RunCases({
      {"patchable",
       Command::kCheck,
       {{"WFNBOSS.EXE", SampleOriginal()}},
       0,
       "C:\\WFNBOSS.EXE can be patched"},
      {"patchable beside an empty backup name, which the patch would take",
       Command::kCheck,
       {{"WFNBOSS.EXE", SampleOriginal()}, {"$FNBOSS.EXE", ""}},
       0,
       "C:\\WFNBOSS.EXE can be patched"},
      {"already patched, the original beside it",
       Command::kCheck,
       {{"WFNBOSS.EXE", SamplePatched()}, {"$FNBOSS.EXE", SampleOriginal()}},
       3,
       "C:\\WFNBOSS.EXE is already patched"},
      {"missing", Command::kCheck, {}, 5, "C:\\WFNBOSS.EXE is missing"},
      {"empty (not deleted)",
       Command::kCheck,
       {{"WFNBOSS.EXE", ""}},
       5,
       "C:\\WFNBOSS.EXE is empty"},
      {"a backup is there",
       Command::kCheck,
       {{"WFNBOSS.EXE", SampleOriginal()}, {"$FNBOSS.EXE", "someone's"}},
       6,
       "C:\\$FNBOSS.EXE already exists: rename or move it first"},
      {"no first signature",
       Command::kCheck,
       {{"WFNBOSS.EXE", Without("WFN Boss")}},
       4,
       "C:\\WFNBOSS.EXE is not the expected file: no \"WFN Boss\""},
      {"no second signature",
       Command::kCheck,
       {{"WFNBOSS.EXE", Without("Version 2.00 Rev A")}},
       4,
       "C:\\WFNBOSS.EXE is not the expected file: no \"Version 2.00 Rev A\""},
      {"no header text",
       Command::kCheck,
       {{"WFNBOSS.EXE", Without("FontType1-1.0: %s")}},
       4,
       "C:\\WFNBOSS.EXE is not the expected file: no \"FontType1-1.0: %s\" to replace"},
      {"no Unique ID entry",
       Command::kCheck,
       {{"WFNBOSS.EXE", Without("/UniqueID ")}},
       4,
       "C:\\WFNBOSS.EXE is not the expected file: no \"/UniqueID \" to replace"},
      {"no Unique ID comment",
       Command::kCheck,
       {{"WFNBOSS.EXE", Without("Comment UniqueID ")}},
       4,
       "C:\\WFNBOSS.EXE is not the expected file: no \"Comment UniqueID \" to replace"},
      {"a folder by the name",
       Command::kCheck,
       {{"WFNBOSS.EXE", "<folder>"}},
       7,
       "FONTMEND: error 75 (Path/file access error); C:\\WFNBOSS.EXE not checked",
       true},
  });
}

// Unlike --check, --patch does not single out a patched target: its signatures are found, a search
// text is not, and the end is 1, the same as for a missing comment text. Rows without an after
// also prove that no work file is left behind. Where after is Files{}, the folder must end up
// empty, which differs from giving no after.
TEST(FolderCommands, PatchEndsAsTheFullScreenRunDoesWithOneLine) {
  RunCases({
      {"patched as the model patches",
       Command::kPatch,
       {{"WFNBOSS.EXE", SampleOriginal()}},
       0,
       "C:\\WFNBOSS.EXE patched, the old version renamed C:\\$FNBOSS.EXE",
       false,
       Files{{"WFNBOSS.EXE", SamplePatched()}, {"$FNBOSS.EXE", SampleOriginal()}}},
      {"an empty backup name is taken",
       Command::kPatch,
       {{"WFNBOSS.EXE", SampleOriginal()}, {"$FNBOSS.EXE", ""}, {"FONTMEND.TMP", "old work"}},
       0,
       "C:\\WFNBOSS.EXE patched, the old version renamed C:\\$FNBOSS.EXE",
       false,
       Files{{"WFNBOSS.EXE", SamplePatched()}, {"$FNBOSS.EXE", SampleOriginal()}}},
      {"missing: the probe leaves nothing",
       Command::kPatch,
       {},
       5,
       "C:\\WFNBOSS.EXE not patched: missing or empty",
       false,
       Files{}},
      {"empty: deleted, as the full-screen run does",
       Command::kPatch,
       {{"WFNBOSS.EXE", ""}},
       5,
       "C:\\WFNBOSS.EXE not patched: missing or empty",
       false,
       Files{}},
      {"a backup is there",
       Command::kPatch,
       {{"WFNBOSS.EXE", SampleOriginal()}, {"$FNBOSS.EXE", "someone's"}},
       6,
       "C:\\WFNBOSS.EXE not patched: C:\\$FNBOSS.EXE already exists: rename or move it first"},
      {"no first signature",
       Command::kPatch,
       {{"WFNBOSS.EXE", Without("WFN Boss")}},
       4,
       "C:\\WFNBOSS.EXE not patched: not the expected file: no \"WFN Boss\""},
      {"no second signature",
       Command::kPatch,
       {{"WFNBOSS.EXE", Without("Version 2.00 Rev A")}},
       4,
       "C:\\WFNBOSS.EXE not patched: not the expected file: no \"Version 2.00 Rev A\""},
      {"already patched",
       Command::kPatch,
       {{"WFNBOSS.EXE", SamplePatched()}},
       1,
       "C:\\WFNBOSS.EXE not patched: a text to replace is missing; it may already be patched"},
      {"no Unique ID comment: the work file goes",
       Command::kPatch,
       {{"WFNBOSS.EXE", Without("Comment UniqueID ")}},
       1,
       "C:\\WFNBOSS.EXE not patched: a text to replace is missing; it may already be patched"},
      {"a folder at the work file's name",
       Command::kPatch,
       {{"WFNBOSS.EXE", SampleOriginal()}, {"FONTMEND.TMP", "<folder>"}},
       7,
       "FONTMEND: error 75 (Path/file access error); WFNBOSS.EXE not patched",
       true},
  });
}

// Two identical files without the first signature still give 9: Patchable() fails before the bytes
// are compared, so equality alone never allows a restore. A taken work name is found before the
// first rename, hence error 58 with "not restored" and an unchanged folder. That error has no text
// in the message table, so its line has no parentheses.
TEST(FolderCommands, RestorePutsTheOriginalBackOnlyOverItsPatchedCopy) {
  RunCases({
      {"restored",
       Command::kRestore,
       {{"WFNBOSS.EXE", SamplePatched()}, {"$FNBOSS.EXE", SampleOriginal()}},
       0,
       "C:\\WFNBOSS.EXE restored from C:\\$FNBOSS.EXE",
       false,
       Files{{"WFNBOSS.EXE", SampleOriginal()}}},
      {"no backup",
       Command::kRestore,
       {{"WFNBOSS.EXE", SamplePatched()}},
       8,
       "C:\\WFNBOSS.EXE not restored: no backup C:\\$FNBOSS.EXE"},
      {"an empty backup",
       Command::kRestore,
       {{"WFNBOSS.EXE", SamplePatched()}, {"$FNBOSS.EXE", ""}},
       8,
       "C:\\WFNBOSS.EXE not restored: no backup C:\\$FNBOSS.EXE"},
      {"no target",
       Command::kRestore,
       {{"$FNBOSS.EXE", SampleOriginal()}},
       5,
       "C:\\WFNBOSS.EXE not restored: it is missing or empty"},
      {"a newer target",
       Command::kRestore,
       {{"WFNBOSS.EXE", SamplePatched() + "x"}, {"$FNBOSS.EXE", SampleOriginal()}},
       9,
       "C:\\WFNBOSS.EXE not restored: it is not the patched copy of C:\\$FNBOSS.EXE"},
      {"the target is the original too",
       Command::kRestore,
       {{"WFNBOSS.EXE", SampleOriginal()}, {"$FNBOSS.EXE", SampleOriginal()}},
       9,
       "C:\\WFNBOSS.EXE not restored: it is not the patched copy of C:\\$FNBOSS.EXE"},
      {"a backup no patch could come from",
       Command::kRestore,
       {{"WFNBOSS.EXE", Without("WFN Boss")}, {"$FNBOSS.EXE", Without("WFN Boss")}},
       9,
       "C:\\WFNBOSS.EXE not restored: it is not the patched copy of C:\\$FNBOSS.EXE"},
      {"the work file's name is taken",
       Command::kRestore,
       {{"WFNBOSS.EXE", SamplePatched()},
        {"$FNBOSS.EXE", SampleOriginal()},
        {"FONTMEND.TMP", "mine"}},
       7,
       "FONTMEND: error 58; C:\\WFNBOSS.EXE not restored",
       true},
  });
}

// --patch against Enter at the full-screen prompt on the engine's generated targets (blocks'
// borders, back-to-back texts, growth at the end, tiny files): the same end and the same folder;
// --check says patchable exactly where they patch, and --restore undoes each patch.
TEST(FolderCommands, PatchIsTheFullScreenRunsPatchAndRestoreUndoesIt) {
  const std::string unique = testsupport::ModelRules()[1].search;
  std::vector<std::string> targets;
  for (std::uint64_t seed = 1; seed <= 8; ++seed) {
    // Everything follows from the seed, so a failing target can be made again from its number.
    // Seed 2 gives 300 + 209458 % 40000 = 9758 bytes and two copies of each rule. Seeds 4 and 8
    // give no copies, and seed 7 plants no signatures, which provides targets that should be
    // refused.
    testsupport::SampleOptions options{
        .size = 300 + static_cast<std::int64_t>(seed * 104729 % 40000),
        .seed = seed,
        .plantSignatures = seed != 7,
        .copiesOfEachRule = static_cast<int>(seed % 4),
        .plants = {}};
    // Two copies back to back, starting 12 bytes before offset 16384 in a longer target. In a
    // shorter one the remainder keeps the start inside: for 9758 bytes it is 6626 - 12 = 6614.
    options.plants.push_back({unique + unique, 16384 % options.size - 12});
    const std::string& last = testsupport::ModelRules()[seed % 3].search;
    if (seed % 2 == 0) {
      // The start is one byte later than the last place where the text fits whole within
      // options.size. A text of 10 bytes in 9758 starts at 9749, where 9748 would be the last full
      // fit. The even seeds 2, 4, 6 and 8 take rules 2, 1, 0 and 2, so each rule is tried here.
      options.plants.push_back({last, options.size - static_cast<std::int64_t>(last.size()) + 1});
    }
    targets.push_back(testsupport::MakeSampleTarget(options));
  }
  // A target that is one search text and nothing else.
  targets.push_back(unique);
  int patched = 0;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    SCOPED_TRACE("target " + std::to_string(i));
    const std::string& original = targets[i];

    testsupport::TempFolder screenFolder;
    screenFolder.Write("WFNBOSS.EXE", original);
    platform::PosixHostCalls host;
    platform::PosixDosFiles screenFiles(host, screenFolder.Path());
    platform::TextScreen screen;
    // Enter accepts the directory the prompt offers, which is the one StartDir builds for --patch,
    // so both runs work on the same DOS path.
    testsupport::ScriptedKeyboard keyboard({screen::kEnter, screen::kEsc});
    testsupport::FakeClock clock;
    testsupport::RecordingDisplay display;
    Machine machine{screen, keyboard, clock, display, screenFiles, ""};
    const int screenStatus = MainSequence(machine).Run().status;

    testsupport::TempFolder folder;
    folder.Write("WFNBOSS.EXE", original);
    // The check runs in the folder that is patched next, so anything it left behind would show in
    // the comparison with the screen run's folder.
    const FolderEnd check = RunIn(folder, Command::kCheck);
    const FolderEnd patch = RunIn(folder, Command::kPatch);
    // Compared for refused targets as well: both runs must leave the same names and bytes whether
    // they patch or not.
    EXPECT_EQ(Read(folder), Read(screenFolder));
    // Only done or not done is compared, not the status numbers themselves.
    EXPECT_EQ(patch.status == 0, screenStatus == 0) << patch.line;
    EXPECT_EQ(check.status == 0, screenStatus == 0) << check.line;
    if (patch.status != 0) continue;
    ++patched;
    // The screen run and --patch could agree on a wrong result, so the bytes are also held against
    // the test's own model.
    EXPECT_EQ(folder.Read("WFNBOSS.EXE"), testsupport::ModelRun(original).target);
    EXPECT_EQ(RunIn(folder, Command::kCheck).status, 3);
    EXPECT_EQ(RunIn(folder, Command::kRestore).status, 0);
    // The whole map is compared, so a backup or a work file left over fails here even when the
    // target's bytes are right.
    EXPECT_EQ(Read(folder), (Files{{"WFNBOSS.EXE", original}}));
  }
  // Keeps the loop from passing without proving anything: of the nine targets at least four must
  // be patched and at least one refused.
  EXPECT_GE(patched, 4);
  EXPECT_LT(patched, static_cast<int>(targets.size()));
}

// A termination signal, answered between file steps, ends the run with 128 + N and a line that
// says what became of the file.
TEST(FolderCommands, ASignalEndsARunWithALineOfWhatItLeft) {
  // Makes a callback that throws at its step-th call and at no other. The count lives in the
  // callback, so each signalAt starts from 0. PatchFolder hands its steps a reference to the same
  // callback, so its own call and theirs are counted together.
  const auto signalAt = [](int step) {
    return [step, calls = 0]() mutable {
      if (++calls == step) throw program::ProgramEnd{128 + 15, {}};
    };
  };
  {
    testsupport::TempFolder folder;
    folder.Write("WFNBOSS.EXE", SampleOriginal());
    platform::PosixHostCalls host;
    platform::PosixDosFiles files(host, folder.Path());
    // The first call comes at the latest right after the folder is held, before the target is
    // probed, so the folder must be as it was.
    const FolderEnd end = PatchFolder(files, signalAt(1));
    EXPECT_EQ(end.status, 143);
    EXPECT_EQ(end.line, "FONTMEND: terminated; WFNBOSS.EXE not patched");
    EXPECT_TRUE(end.isError);
    EXPECT_EQ(Read(folder), (Files{{"WFNBOSS.EXE", SampleOriginal()}}));
  }
  {
    testsupport::TempFolder folder;
    folder.Write("WFNBOSS.EXE", SampleOriginal());
    platform::PosixHostCalls host;
    platform::PosixDosFiles files(host, folder.Path());
    // The last step: after the install's renames and flush.
    const FolderEnd end = PatchFolder(files, signalAt(7));
    // The status is the signal's, 128 + 15, although the patch is complete; only the line tells
    // that. The 7 counts calls of the callback, so it has to change when a file step is added or
    // removed before this one.
    EXPECT_EQ(end.status, 143);
    EXPECT_EQ(end.line,
              "FONTMEND: terminated; C:\\WFNBOSS.EXE patched, the old version renamed "
              "C:\\$FNBOSS.EXE");
    EXPECT_EQ(Read(folder),
              (Files{{"WFNBOSS.EXE", SamplePatched()}, {"$FNBOSS.EXE", SampleOriginal()}}));
  }
  {
    testsupport::TempFolder folder;
    folder.Write("WFNBOSS.EXE", SamplePatched());
    folder.Write("$FNBOSS.EXE", SampleOriginal());
    platform::PosixHostCalls host;
    platform::PosixDosFiles files(host, folder.Path());
    // The first call in RestoreFolder comes after the bytes are compared and before any rename, so
    // a signal there can still leave both files under their names.
    const FolderEnd end = RestoreFolder(files, signalAt(1));
    EXPECT_EQ(end.status, 143);
    EXPECT_EQ(end.line, "FONTMEND: terminated; C:\\WFNBOSS.EXE not restored");
    EXPECT_EQ(Read(folder),
              (Files{{"WFNBOSS.EXE", SamplePatched()}, {"$FNBOSS.EXE", SampleOriginal()}}));
  }
  {
    testsupport::TempFolder folder;
    folder.Write("WFNBOSS.EXE", SamplePatched());
    folder.Write("$FNBOSS.EXE", SampleOriginal());
    platform::PosixHostCalls host;
    platform::PosixDosFiles files(host, folder.Path());
    // After the renames: the signal is answered with the line that the original is back.
    const FolderEnd end = RestoreFolder(files, signalAt(2));
    EXPECT_EQ(end.status, 143);
    EXPECT_EQ(end.line, "FONTMEND: terminated; C:\\WFNBOSS.EXE restored from C:\\$FNBOSS.EXE");
    // By the second call the patched copy has been deleted and the channels closed, so the
    // original alone is left.
    EXPECT_EQ(Read(folder), (Files{{"WFNBOSS.EXE", SampleOriginal()}}));
  }
}

}  // namespace
}  // namespace driver
