/*
 * Two table-driven tests hold the folder checks to their contract from both sides. A row gives a
 * set of files and the message part expected, or an empty string for a state that must pass. The
 * loop writes the files into a temporary folder, hands its path and the bytes from before the run
 * to the check, and compares the sentence that comes back. Rows that must fail matter as much as
 * the others, since a check that returned an empty string for everything would pass the rest.
 */
#include "tests/support/folder_promise.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/temp_folder.h"

namespace faults {
namespace {

// The check must see every way the folder can break the promise, or the fault loops prove
// nothing; and it must let every state the program may leave pass.
TEST(CheckPromise, TellsTheAllowedStatesFromTheBrokenOnes) {
  // The lengths matter: original and theirs are both 14 bytes, so a check that compared sizes
  // alone would miss a replaced backup, while patched has 21 and its first 7 bytes make the
  // half-written target.
  const std::string original = "original bytes";
  const std::string patched = "patched bytes, longer";
  const std::string theirs = "someone's file";
  const struct {
    const char* name;
    std::map<std::string, std::string> files;
    // True puts theirs into FolderBefore::backup, so the same $FNBOSS.EXE can be right in one row
    // and wrong in another: an empty one passes as a probe, but not where someone's bytes stood
    // before.
    bool backupBefore;
    const char* problem;  // a part of the message, or empty when the state is allowed
  } cases[] = {
      {"untouched", {{"WFNBOSS.EXE", original}}, false, ""},
      {"mid-copy", {{"WFNBOSS.EXE", original}, {"FONTMEND.TMP", "orig"}}, false, ""},
      {"probe of the backup name", {{"WFNBOSS.EXE", original}, {"$FNBOSS.EXE", ""}}, false, ""},
      {"between the renames", {{"$FNBOSS.EXE", original}, {"FONTMEND.TMP", patched}}, false, ""},
      {"patched", {{"$FNBOSS.EXE", original}, {"WFNBOSS.EXE", patched}}, false, ""},
      {"both names on the original",
       {{"$FNBOSS.EXE", original}, {"WFNBOSS.EXE", original}},
       false,
       ""},
      {"someone's backup kept", {{"WFNBOSS.EXE", original}, {"$FNBOSS.EXE", theirs}}, true, ""},
      {"lost", {{"FONTMEND.TMP", patched}}, false, "the original bytes are under neither"},
      {"target half-written",
       {{"$FNBOSS.EXE", original}, {"WFNBOSS.EXE", "patched"}},
       false,
       "WFNBOSS.EXE holds 7 bytes"},
      {"probe of a missing target",
       {{"$FNBOSS.EXE", original}, {"FONTMEND.TMP", patched}, {"WFNBOSS.EXE", ""}},
       false,
       ""},
      {"target emptied", {{"WFNBOSS.EXE", ""}}, false, "WFNBOSS.EXE holds 0 bytes"},
      {"backup half-written",
       {{"WFNBOSS.EXE", original}, {"$FNBOSS.EXE", "orig"}},
       false,
       "$FNBOSS.EXE holds 4 bytes"},
      {"someone's backup emptied",
       {{"WFNBOSS.EXE", original}, {"$FNBOSS.EXE", ""}},
       true,
       "that was there before now holds 0 bytes"},
      {"someone's backup replaced",
       {{"$FNBOSS.EXE", original}, {"WFNBOSS.EXE", patched}},
       true,
       "that was there before now holds"},
      {"someone's backup gone", {{"WFNBOSS.EXE", original}}, true, "that was there before is gone"},
      {"another file made",
       {{"WFNBOSS.EXE", original}, {"FONTMEND.BAK", ""}},
       false,
       "a file FONTMEND.BAK was made"},
      {"a name in other case",
       {{"WFNBOSS.EXE", original}, {"fontmend.tmp", ""}},
       false,
       "a file fontmend.tmp was made"},
  };
  // The folder object lives for one pass of the loop, so a row starts from its own files and not
  // from those of the row before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempFolder folder;
    for (const auto& [name, bytes] : c.files) folder.Write(name, bytes);
    FolderBefore before{original, patched, std::nullopt};
    if (c.backupBefore) before.backup = theirs;
    const std::string problem = CheckPromise(folder.Path(), before);
    // An allowed state needs its own branch: searching for an empty string succeeds at position 0
    // of any message, so the find below would let a false alarm through.
    if (*c.problem == '\0') {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
  }
}

// The allowed rows follow a restore step by step: the patched target moves to FONTMEND.TMP, the
// original moves back to WFNBOSS.EXE, then the work file goes. No row allows an empty file, unlike
// the table above.
TEST(CheckRestorePromise, TellsTheStatesARestoreMayLeaveFromTheBrokenOnes) {
  const std::string original = "original bytes";
  const std::string patched = "patched bytes, longer";
  const struct {
    const char* name;
    std::map<std::string, std::string> files;
    const char* problem;  // a part of the message, or empty when the state is allowed
  } cases[] = {
      {"untouched", {{"WFNBOSS.EXE", patched}, {"$FNBOSS.EXE", original}}, ""},
      {"between the renames", {{"FONTMEND.TMP", patched}, {"$FNBOSS.EXE", original}}, ""},
      {"before the delete", {{"WFNBOSS.EXE", original}, {"FONTMEND.TMP", patched}}, ""},
      {"restored", {{"WFNBOSS.EXE", original}}, ""},
      {"lost", {{"FONTMEND.TMP", patched}}, "the original bytes are under neither"},
      {"target changed",
       {{"WFNBOSS.EXE", "x"}, {"$FNBOSS.EXE", original}},
       "WFNBOSS.EXE holds 1 bytes"},
      {"backup changed",
       {{"WFNBOSS.EXE", original}, {"$FNBOSS.EXE", "x"}},
       "$FNBOSS.EXE holds 1 bytes"},
      {"work file not the patched copy",
       {{"WFNBOSS.EXE", original}, {"FONTMEND.TMP", original}},
       "FONTMEND.TMP holds"},
      {"another file made", {{"WFNBOSS.EXE", original}, {"X", ""}}, "a file X was made"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempFolder folder;
    for (const auto& [name, bytes] : c.files) folder.Write(name, bytes);
    // The backup is the original here, because a restore starts with those bytes under
    // $FNBOSS.EXE.
    const std::string problem = CheckRestorePromise(folder.Path(), {original, patched, original});
    if (*c.problem == '\0') {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
  }
}

}  // namespace
}  // namespace faults
