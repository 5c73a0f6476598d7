/*
 * Tests GiveDosNames with whole folders at a time, on paper rather than on disk: host names and
 * their kinds go in, the DOS names come out. Kinds stands in for the host by answering kind
 * questions from a map, and Named runs the naming and checks rules that hold for any folder before
 * handing the result back as a map. A test therefore states only its expected pairs and gets the
 * order, uniqueness and 8.3 checks along with them. Similar makes the long runs of look-alike
 * names that push alias numbers past one digit.
 */
#include "platform/files/short_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "platform/files/dos_names.h"

namespace platform {
namespace {

// Every name a file, but those listed with another kind.
KindOf Kinds(std::map<std::string, EntryKind> others = {}) {
  // The lambda owns the map by move, so the returned KindOf stays usable after the argument is
  // gone. find, unlike operator[], adds no entry for a name that isn't listed.
  return [others = std::move(others)](const std::string& hostName) {
    auto found = others.find(hostName);
    return found == others.end() ? EntryKind::kFile : found->second;
  };
}

// The DOS name given to each host name ("" for none), with the rules every result keeps: sorted
// by host name, each DOS name once and a valid 8.3 name as it stands.
std::map<std::string, std::string> Named(const std::vector<std::string>& hostNames,
                                         const KindOf& kindOf = Kinds()) {
  std::vector<NamedEntry> entries = GiveDosNames(hostNames, kindOf);
  EXPECT_TRUE(std::is_sorted(
      entries.begin(), entries.end(),
      [](const NamedEntry& a, const NamedEntry& b) { return a.hostName < b.hostName; }));
  std::map<std::string, std::string> named;
  std::set<std::string> dosNames;
  for (const NamedEntry& entry : entries) {
    named[entry.hostName] = entry.dosName;
    if (entry.dosName.empty()) continue;
    // Names without a DOS name were skipped above, since several entries may share the empty one.
    // Here insert reports a repeat through its second member.
    EXPECT_TRUE(dosNames.insert(entry.dosName).second) << "given twice: " << entry.dosName;
    // Running a given name through DosNameOfEntry must return it unchanged, which shows both that
    // it is valid 8.3 and that its a-z are already in upper case.
    EXPECT_EQ(DosNameOfEntry(entry.dosName), entry.dosName) << "not 8.3: " << entry.dosName;
  }
  // The map folds equal host names into one key, so a smaller map would mean that one host name
  // came back in two entries.
  EXPECT_EQ(named.size(), entries.size());
  return named;
}

// One folder for the table below. dosNames must list every host name, those without a DOS name
// too, because the whole map is compared.
struct FolderCase {
  const char* what;
  std::vector<std::string> hostNames;
  std::map<std::string, std::string> dosNames;   // of each host name; "" for none
  std::map<std::string, EntryKind> others = {};  // kinds other than kFile
};

TEST(GiveDosNamesTest, NamesEachFileAndFolderOnce) {
  // Two strings trace the less obvious rules. In q?*."|" the only dot splits the stem q?* from the
  // extension "|", and each forbidden character turns into one _, giving Q__~1.___. In the last
  // case ABCDEX and ABCDEF count separately up to ~9, but ~10 leaves room for five letters only,
  // so both want ABCDE~10: the first takes it and the second moves on to ABCDE~11. Literals are
  // split after \x9f and \xe1 because the letter e that follows is a hex digit and would be read
  // as part of the escape.
  const FolderCase cases[] = {
      {"own 8.3 names, upper-cased",
       {"wfnboss.exe", "README", "a.b", "M\xc3\xbcller.txt"},
       {{"wfnboss.exe", "WFNBOSS.EXE"},
        {"README", "README"},
        {"a.b", "A.B"},
        {"M\xc3\xbcller.txt", "M\x81LLER.TXT"}}},  // only a-z change case
      {"long names",
       {"MyFonts.backup", "fonts-old", "report.html", "Verylongname"},
       {{"MyFonts.backup", "MYFONT~1.BAC"},
        {"fonts-old", "FONTS-~1"},
        {"report.html", "REPORT~1.HTM"},
        {"Verylongname", "VERYLO~1"}}},
      {"blanks are dropped",
       {"Corel Draw 3", "My File.txt", "a b", "file.t x t", "   .txt", "a.txt "},
       {{"Corel Draw 3", "CORELD~1"},
        {"My File.txt", "MYFILE~1.TXT"},
        {"a b", "AB~1"},
        {"file.t x t", "FILE~1.TXT"},
        {"   .txt", "~1.TXT"},
        {"a.txt ", "A~1.TXT"}}},
      {"all dots but the last are dropped",
       {"archive.tar.gz", "v1.2.3", "a..b", "name.", "x.y.z."},
       {{"archive.tar.gz", "ARCHIV~1.GZ"},
        {"v1.2.3", "V12~1.3"},
        {"a..b", "A~1.B"},
        {"name.", "NAME~1"},
        {"x.y.z.", "XYZ~1"}}},
      {"characters a DOS name may not hold become _",
       {"a+b[c].txt", "x;y=z", "tab\there", "q?*.\"|\"", "colon:x", "back\\slash"},
       {{"a+b[c].txt", "A_B_C_~1.TXT"},
        {"x;y=z", "X_Y_Z~1"},
        {"tab\there", "TAB_HE~1"},
        {"q?*.\"|\"", "Q__~1.___"},
        {"colon:x", "COLON_~1"},
        {"back\\slash", "BACK_S~1"}}},
      {"characters without a CP437 form become _, one for each",
       {"\xe6\x97\xa5\xe6\x9c\xac.txt", "\xe2\x82\xacuro",
        "Stra\xc3\x9f"
        "e lang.doc"},
       {{"\xe6\x97\xa5\xe6\x9c\xac.txt", "__~1.TXT"},
        {"\xe2\x82\xacuro", "_URO~1"},
        {"Stra\xc3\x9f"
         "e lang.doc",
         "STRA\xe1"
         "E~1.DOC"}}},  // the sharp s has one
      {"a real name that looks like an alias is skipped",
       {"CORELD~1", "Corel Draw 3", "coreld~2", "Corel Draw 4"},
       {{"CORELD~1", "CORELD~1"},
        {"Corel Draw 3", "CORELD~3"},
        {"coreld~2", "CORELD~2"},
        {"Corel Draw 4", "CORELD~4"}}},
      {"case-only twins: the upper-case one keeps the name",
       {"wfnboss.exe", "WFNBOSS.EXE", "WFNBOS~1.EXE"},
       {{"WFNBOSS.EXE", "WFNBOSS.EXE"},
        {"WFNBOS~1.EXE", "WFNBOS~1.EXE"},
        {"wfnboss.exe", "WFNBOS~2.EXE"}}},
      {"case-only twins, none in upper case: the first in byte order keeps it",
       {"wfnboss.EXE", "Wfnboss.exe", "wfnBoss.exe"},
       {{"Wfnboss.exe", "WFNBOSS.EXE"},
        {"wfnBoss.exe", "WFNBOS~1.EXE"},
        {"wfnboss.EXE", "WFNBOS~2.EXE"}}},
      {"hidden names get no DOS name",
       {".profile", ".WFNBOSS.EXE", ".x", "..."},
       {{".profile", ""}, {".WFNBOSS.EXE", ""}, {".x", ""}, {"...", ""}}},
      {"folders get aliases; other kinds keep only an own 8.3 name",
       {"Old Fonts", "a pipe", "PIPE", "dev.ice"},
       {{"Old Fonts", "OLDFON~1"}, {"a pipe", ""}, {"PIPE", "PIPE"}, {"dev.ice", "DEV.ICE"}},
       {{"Old Fonts", EntryKind::kFolder},
        {"a pipe", EntryKind::kOther},
        {"PIPE", EntryKind::kOther},
        {"dev.ice", EntryKind::kOther}}},
      {"stems that part after 5 characters share the numbers from ~10",
       {"abcdeX 1", "abcdeX 10", "abcdeX 2", "abcdeX 3", "abcdeX 4",  "abcdeX 5", "abcdeX 6",
        "abcdeX 7", "abcdeX 8",  "abcdeX 9", "abcdef 1", "abcdef 10", "abcdef 2", "abcdef 3",
        "abcdef 4", "abcdef 5",  "abcdef 6", "abcdef 7", "abcdef 8",  "abcdef 9"},
       {{"abcdeX 1", "ABCDEX~1"}, {"abcdeX 10", "ABCDEX~2"}, {"abcdeX 2", "ABCDEX~3"},
        {"abcdeX 3", "ABCDEX~4"}, {"abcdeX 4", "ABCDEX~5"},  {"abcdeX 5", "ABCDEX~6"},
        {"abcdeX 6", "ABCDEX~7"}, {"abcdeX 7", "ABCDEX~8"},  {"abcdeX 8", "ABCDEX~9"},
        {"abcdeX 9", "ABCDE~10"}, {"abcdef 1", "ABCDEF~1"},  {"abcdef 10", "ABCDEF~2"},
        {"abcdef 2", "ABCDEF~3"}, {"abcdef 3", "ABCDEF~4"},  {"abcdef 4", "ABCDEF~5"},
        {"abcdef 5", "ABCDEF~6"}, {"abcdef 6", "ABCDEF~7"},  {"abcdef 7", "ABCDEF~8"},
        {"abcdef 8", "ABCDEF~9"}, {"abcdef 9", "ABCDE~11"}}},  // "X" sorts before "f"
  };
  for (const FolderCase& c : cases) {
    // Adds the case's description to any failure message, including those of the checks inside
    // Named.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Named(c.hostNames, Kinds(c.others)), c.dosNames);
  }
}

// n long names that all shorten to the same stem, numbered the way they sort.
std::vector<std::string> Similar(int n) {
  // The number is padded to four digits, as in "Long file name 0007.text", so that byte order
  // equals number order and name i gets alias ~i while no other name interferes. n must stay below
  // 10000: with five digits 4 - size wraps around to a huge count.
  std::vector<std::string> names;
  for (int i = 1; i <= n; ++i) {
    std::string number = std::to_string(i);
    names.push_back("Long file name " + std::string(4 - number.size(), '0') + number + ".text");
  }
  return names;
}

TEST(GiveDosNamesTest, NumbersPastNineCutTheStemFurther) {
  // 1200 names reach aliases of one to four digits. The stem is LONGFI, and "~" with the number
  // takes its room from the 8 characters: ~10 leaves 5 (LONGF), ~100 leaves 4 (LONG), ~1000 leaves
  // 3 (LON).
  std::map<std::string, std::string> named = Named(Similar(1200));
  const std::pair<int, const char*> expected[] = {
      {1, "LONGFI~1.TEX"},  {9, "LONGFI~9.TEX"},   {10, "LONGF~10.TEX"},
      {99, "LONGF~99.TEX"}, {100, "LONG~100.TEX"}, {1000, "LON~1000.TEX"},
  };
  // The last of Similar(number) is the name carrying that number. A name missing from the result
  // would read as "" here and fail the comparison.
  for (const auto& [number, alias] : expected) EXPECT_EQ(named[Similar(number).back()], alias);
}

TEST(GiveDosNamesTest, TheListingOrderDoesNotMatter) {
  std::vector<std::string> names = Similar(30);
  // Each extra could expose a dependence on order: twins competing for one name, a real name
  // sitting in the middle of the alias numbers, another long name and a plain valid one.
  for (std::string extra : {"WFNBOSS.EXE", "wfnboss.exe", "LONGFI~3.TEX", "Old Fonts", "a.b"}) {
    names.push_back(extra);
  }
  const std::map<std::string, std::string> sorted = Named(names);
  // A fixed seed gives the same random sequence in each run, so a failing shuffle can be repeated.
  std::mt19937 random(9);
  for (int shuffle = 0; shuffle < 5; ++shuffle) {
    std::shuffle(names.begin(), names.end(), random);
    EXPECT_EQ(Named(names), sorted);
  }
  EXPECT_EQ(sorted.at(Similar(3).back()), "LONGFI~4.TEX");  // ~3 is a real name
}

TEST(GiveDosNamesTest, AsksTheKindOnlyOfNamesThatNeedAnAlias) {
  std::vector<std::string> asked;
  // In byte order these are .hidden, A.TXT, B.TXT, Long name, b.txt. B.TXT comes before b.txt and
  // takes the name, so b.txt needs an alias and is asked about, after Long name. The hidden name
  // is passed over without a question.
  GiveDosNames({"A.TXT", "b.txt", "B.TXT", "Long name", ".hidden"},
               [&](const std::string& hostName) {
                 asked.push_back(hostName);
                 return EntryKind::kFile;
               });
  EXPECT_EQ(asked, (std::vector<std::string>{"Long name", "b.txt"}));

  // Kinds a listing told are taken as they are; only the rest are asked.
  asked.clear();
  const std::vector<NamedEntry> named = GiveDosNames(
      std::vector<ListedHostName>{{"Long pipe", EntryKind::kOther},
                                  {"Long file", EntryKind::kFile},
                                  {"Long link", std::nullopt},
                                  {"Long folder", EntryKind::kFolder},
                                  {"Long file", EntryKind::kFile}},  // listed twice: named once
      [&](const std::string& hostName) {
        // The answer differs from the kinds listed for the files, and every call is recorded, so a
        // question about an already known kind would show up in asked.
        asked.push_back(hostName);
        return EntryKind::kFolder;
      });
  EXPECT_EQ(asked, (std::vector<std::string>{"Long link"}));
  // The stems LONGFI, LONGFO and LONGLI differ within six characters, so each starts at ~1. The
  // pipe has no valid 8.3 name of its own and, being kOther, gets no alias.
  EXPECT_EQ(named, (std::vector<NamedEntry>{{"Long file", "LONGFI~1"},
                                            {"Long folder", "LONGFO~1"},
                                            {"Long link", "LONGLI~1"},
                                            {"Long pipe", ""}}));
}

}  // namespace
}  // namespace platform
