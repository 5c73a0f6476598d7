/*
 * Checks name completion, the naming of host entries and wildcard matching through tables of
 * inputs and expected answers, with no file access. Most completion tables run through one helper
 * on the overload that knows drive C: alone; the test with a second drive passes its own table and
 * loops by itself. Expected errors are written as plain numbers, so a renumbering of the error
 * constants shows up here too.
 */
#include "platform/files/dos_names.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

struct NameCase {
  std::string name;
  std::string fullName;  // empty when refused
  // 0 when completed, 64 for a name against the rules, 68 for a relative name on a missing drive,
  // 76 for an absolute one there.
  int error;
};

// A refused row expects an empty text because a refusal resets the whole name, even when some
// components were already collected. The root still gives "C:\", so the two cannot be confused.
void ExpectNames(const std::vector<NameCase>& cases, bool allowWildcards) {
  for (const NameCase& c : cases) {
    SCOPED_TRACE("name \"" + c.name + "\"");
    NameResult result = CompleteName(c.name, allowWildcards);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.name.text, c.fullName);
  }
}

// Dots are resolved component by component: in "\FONTS\.\A\..\B.TXT" the "." is skipped, A is
// added and taken off again by "..", and B.TXT lands beside it in FONTS.
TEST(CompleteNameTest, CompletesOnDriveCFromItsRoot) {
  ExpectNames(
      {
          {"wfnboss.exe", "C:\\WFNBOSS.EXE", 0},
          {"C:WFNBOSS.EXE", "C:\\WFNBOSS.EXE", 0},
          {"c:\\fonts\\wfnboss.exe", "C:\\FONTS\\WFNBOSS.EXE", 0},
          {"C:/fonts/Mixed/x.y", "C:\\FONTS\\MIXED\\X.Y", 0},
          {"\\FONTS\\.\\A\\..\\B.TXT", "C:\\FONTS\\B.TXT", 0},
          {"C:\\\\FONTS\\\\A\\", "C:\\FONTS\\A", 0},  // empty components are skipped
          {"", "C:\\", 0},
          {"C:", "C:\\", 0},
          {".", "C:\\", 0},
          {"FONTS\\..", "C:\\", 0},
          {"FOO.", "C:\\FOO", 0},  // an empty extension is no extension
          {"VERYLONGNAME.TEXT", "C:\\VERYLONG.TEX", 0},
          {"LONGDIRECTORY\\A", "C:\\LONGDIRE\\A", 0},
          {"$FNBOSS.EXE", "C:\\$FNBOSS.EXE", 0},
          {"\x8e\x84.\x99", "C:\\\x8e\x84.\x99", 0},  // CP437 letters stay as they are
          {"A~1!@#$%.^&(", "C:\\A~1!@#$%.^&(", 0},
      },
      false);
}

// Whatever stands before a colon in second place is looked up as a drive, hence 68 for "1:FONTS".
// The separator after the colon decides between 68 and 76.
TEST(CompleteNameTest, OnlyDriveCExists) {
  ExpectNames(
      {
          {"D:X", "", 68},
          {"d:", "", 68},
          {"1:FONTS", "", 68},
          {"D:\\X", "", 76},
          {"z:/x", "", 76},
      },
      false);
}

TEST(CompleteNameTest, CompletesOnTheDrivesOfTheTableFromEachOnesCurrentDirectory) {
  // The current drive first; D: stands in \FONTS\WFN.
  const DriveTable drives{{'C', ""}, {'D', "FONTS\\WFN"}};
  // "D:..\X" is completed as "\FONTS\WFN\..\X", which drops WFN. Three ".." use up both folders
  // and then climb above the root.
  const std::vector<NameCase> cases = {
      {"wfnboss.exe", "C:\\WFNBOSS.EXE", 0},
      {"d:wfnboss.exe", "D:\\FONTS\\WFN\\WFNBOSS.EXE", 0},
      {"D:..\\X", "D:\\FONTS\\X", 0},
      {"d:\\x", "D:\\X", 0},
      {"D:", "D:\\FONTS\\WFN", 0},
      {"D:..\\..\\..", "", 64},
      {"E:X", "", 68},
      {"E:\\X", "", 76},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE("name \"" + c.name + "\"");
    NameResult result = CompleteName(c.name, drives);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.name.text, c.fullName);
    // A refused name falls back to the default drive C and its expected text is empty, so there is
    // no letter to compare.
    if (c.error == 0) {
      EXPECT_EQ(result.name.drive, c.fullName[0]);
    }
  }
}

// In ":X" the colon comes first, so no drive is split off and it is refused as a character; in
// "C:X:Y" the second colon is. The explicit length 3 keeps the zero byte, without which the name
// would be a valid "A".
TEST(CompleteNameTest, RefusesWhatCannotBeADosName) {
  std::vector<NameCase> cases = {
      {"..", "", 64},        {"C:\\..\\X", "", 64}, {"A\\..\\..\\B", "", 64},
      {"A.B.C", "", 64},     {".PROFILE", "", 64},  {"...", "", 64},
      {"A\\.X\\B", "", 64},  {"A B", "", 64},       {":X", "", 64},
      {"C:X:Y", "", 64},     {"*.EXE", "", 64},     {"WFN?OSS.EXE", "", 64},
      {"FONTS*\\A", "", 64}, {"A\tB", "", 64},      {std::string("A\0B", 3), "", 64},
  };
  // Each character sits inside a name that is otherwise valid 8.3, so it alone can cause the
  // refusal.
  for (char c : std::string("\"+,;<=>[]|\x01\x1f")) {
    cases.push_back({std::string("AB") + c + "D.TXT", "", 64});
  }
  ExpectNames(cases, false);
}

// The limit applies after cutting to 8.3: eight components of 8 and seven separators make 71,
// "C:\" makes 74, and "\ABCD" reaches 79.
TEST(CompleteNameTest, RefusesAFullNameLongerThan79Characters) {
  std::string eight = "ABCDEFGH";
  std::string path = eight;
  for (int i = 0; i < 7; ++i) path += "\\" + eight;  // "C:\" + 71 characters
  ExpectNames(
      {
          {path + "\\ABCD", "C:\\" + path + "\\ABCD", 0},  // 79
          {path + "\\ABCDE", "", 64},                      // 80
          {path + "\\" + std::string(300, 'L'), "", 64},   // cut to 8: still too long
          {std::string(300, 'L') + ".TXT", "C:\\LLLLLLLL.TXT", 0},
      },
      false);
}

TEST(CompleteNameTest, WildcardsPassWhereAllowed) {
  ExpectNames(
      {
          {"*.tmp", "C:\\*.TMP", 0},
          {"fonts\\w?n*.*", "C:\\FONTS\\W?N*.*", 0},
          {"D*\\X", "C:\\D*\\X", 0},  // finds nothing, but is a name
          {"A;*", "", 64},
      },
      true);
}

TEST(CompleteNameTest, GivesTheComponents) {
  EXPECT_EQ(CompleteName("c:/fonts/../fonts/wfn/boss.exe").name.components,
            (std::vector<std::string>{"FONTS", "WFN", "BOSS.EXE"}));
  EXPECT_TRUE(CompleteName("C:\\").name.components.empty());
}

// "foo." is cut to FOO, which differs from the upper-cased "FOO.", so it gets no name. Separators
// are not split here; they are refused like other forbidden characters.
TEST(DosNameOfEntryTest, NamesOnlyHostNamesThatAreAlready83) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"wfnboss.exe", "WFNBOSS.EXE"},
      {"README", "README"},
      {"x.y", "X.Y"},
      {"Old Fonts", std::nullopt},
      {"fonts.backup.d", std::nullopt},
      {".hidden", std::nullopt},
      {"verylongname.txt", std::nullopt},
      {"name.text", std::nullopt},
      {"foo.", std::nullopt},
      {"a;b", std::nullopt},
      {"a\\b", std::nullopt},
      {"a:b", std::nullopt},
      {"a*", std::nullopt},
      {".", std::nullopt},
      {"..", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [host, dos] : cases) {
    SCOPED_TRACE(host);
    EXPECT_EQ(DosNameOfEntry(host), dos);
  }
}

TEST(MatchesPatternTest, MatchesAsDosDoes) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.*", "A.TXT", true},
      {"*.*", "README", true},
      {"*", "README", true},
      {"*", "A.TXT", false},  // * fills the name part only
      {"A*", "ABC", true},
      {"?.TMP", "A.TMP", true},
      {"?.TMP", "AB.TMP", false},
      {"??.TMP", "A.TMP", true},  // ? also stands for none
      {"A*.T?P", "ABC.TMP", true},
      {"*.T", "A.TXT", false},
      {"AB*CD.X", "ABZZ.X", true},  // what follows * in its part is ignored
      {"WFNBOSS.EXE", "WFNBOSS.EXE", true},
      {"WFNBOSS.EXE", "WFNBOSS.EX", false},
      {"*.", "README", true},
      {"*.", "A.B", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " against " + c.name);
    EXPECT_EQ(MatchesPattern(c.pattern, c.name), c.matches);
  }
}

}  // namespace
}  // namespace platform
