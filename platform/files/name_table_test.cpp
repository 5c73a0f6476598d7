#include "platform/files/name_table.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "platform/files/file_host_posix.h"
#include "platform/files/host_calls_posix.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

class NameTableTest : public ::testing::Test {
 protected:
  // The table of the test's folder as it is now, its kinds by stat.
  NameTable Table() {
    NameTable table;
    HostFolder held{};
    EXPECT_EQ(files.OpenDrive('C', held), program::FileError::kNone);
    EXPECT_EQ(NameTable::OfFolder(files, held, table), program::FileError::kNone);
    files.CloseFolder(held);
    return table;
  }

  testsupport::TempFolder folder;
  PosixHostCalls host;
  PosixFileHost files{host, {{'C', folder.Path()}}};
};

TEST_F(NameTableTest, NamesARealFolderAsTheHostListsIt) {
  folder.Write("WFNBOSS.EXE", "upper");
  folder.Write("wfnboss.exe", "lower");
  folder.MakeFolder("Corel Draw 3");
  folder.Write("coreld~1", "a real name that looks like an alias");
  folder.Write("\xff\xfe bad.txt", "not UTF-8");
  folder.Write("caf\xe9.txt", "Latin-1, not UTF-8");
  folder.Write(".hidden", "");
  ASSERT_EQ(mkfifo((folder / "a pipe").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((folder / "PIPE").c_str(), 0600), 0);
  ASSERT_EQ(symlink("Corel Draw 3", (folder / "link to folder").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (folder / "dangling link").c_str()), 0);

  const NameTable table = Table();
  const std::map<std::string, std::string> expected = {
      {"WFNBOSS.EXE", "WFNBOSS.EXE"},
      {"wfnboss.exe", "WFNBOS~1.EXE"},
      {"Corel Draw 3", "CORELD~2"},
      {"coreld~1", "CORELD~1"},
      {"\xff\xfe bad.txt", "__BAD~1.TXT"},
      {"caf\xe9.txt", "CAF_~1.TXT"},
      {".hidden", ""},
      {"a pipe", ""},    // neither file nor folder, and no 8.3 name of its own
      {"PIPE", "PIPE"},  // its own name still stands, for the file layer to refuse
      {"link to folder", "LINKTO~1"},
      {"dangling link", ""},
  };

  for (const auto& [hostName, dosName] : expected) {
    SCOPED_TRACE(hostName);
    const std::string* dos = table.DosNameOf(hostName);
    EXPECT_EQ(dos ? *dos : "", dosName);
    if (dosName.empty()) continue;
    const std::string* host = table.HostNameOf(dosName);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(*host, hostName);
  }
  EXPECT_EQ(table.HostNameOf("CORELD~3"), nullptr);
  EXPECT_EQ(table.HostNameOf("wfnboss.exe"), nullptr);  // DOS names are upper case
  EXPECT_EQ(table.DosNameOf("not there"), nullptr);
}

TEST_F(NameTableTest, ListsTheEntriesAPatternMatchesInHostOrder) {
  for (const char* name : {"wfnboss.exe", "WFNBOSS.EXE", "Old Fonts.exe", "A.TXT", ".x.exe"}) {
    folder.Write(name, "");
  }
  const NameTable table = Table();
  auto matching = [&](std::string_view pattern) {
    std::string out;
    for (const NamedEntry& entry : table.Matching(pattern)) {
      out += (out.empty() ? "" : " ") + entry.hostName + "=" + entry.dosName;
    }
    return out;
  };
  EXPECT_EQ(matching("*.EXE"),
            "Old Fonts.exe=OLDFON~1.EXE WFNBOSS.EXE=WFNBOSS.EXE "
            "wfnboss.exe=WFNBOS~1.EXE");
  EXPECT_EQ(matching("WFNBOS~?.EXE"), "wfnboss.exe=WFNBOS~1.EXE");
  EXPECT_EQ(matching("?.*"), "A.TXT=A.TXT");
  EXPECT_EQ(matching("*.COM"), "");
}

// The lookup that needs no listing: a host entry named exactly as the DOS name is written is
// the entry the whole table gives for it, twins, aliases and look-alikes around it or not.
TEST_F(NameTableTest, AnEntryNamedExactlyAsWrittenIsTheOneTheTableGives) {
  const char* const names[] = {"WFNBOSS.EXE",  "wfnboss.exe",       "Wfnboss.exe",
                               "WFNBOS~1.EXE", "Corel Draw 3",      "CORELD~2",
                               "coreld~1",     "M\xc3\xbcLLER.TXT", "m\xc3\xbcller.txt"};
  for (const char* name : names) folder.Write(name, "");
  const NameTable table = Table();
  int exact = 0;
  for (const char* name : names) {
    const std::string* dosName = table.DosNameOf(name);
    ASSERT_NE(dosName, nullptr) << name;
    const std::string hostName = ExactHostName(*dosName);
    if (!folder.Exists(hostName)) continue;
    ++exact;
    SCOPED_TRACE(*dosName);
    ASSERT_NE(table.HostNameOf(*dosName), nullptr);
    EXPECT_EQ(*table.HostNameOf(*dosName), hostName);
  }
  EXPECT_EQ(exact, 4);  // WFNBOSS.EXE, WFNBOS~1.EXE, CORELD~2 and MüLLER.TXT
}

TEST(FindHostNameTest, GivesWhatTheWholeTableGives) {
  std::string doubleBars;  // eight U+2550, three bytes each: the longest UTF-8 of an 8.3 stem
  for (int i = 0; i < 8; ++i) doubleBars += "\xe2\x95\x90";
  std::vector<std::string> hostNames = {"WFNBOSS.EXE",
                                        "wfnboss.exe",
                                        "Wfnboss.Exe",
                                        "WFNBOS~1.EXE",
                                        "wfnbos~2.exe",
                                        "a.b",
                                        "A.b",
                                        "M\xc3\xbcller.txt",
                                        "M\xc3\x9cLLER.TXT",
                                        "Corel Draw 3",
                                        ".hidden",
                                        "README",
                                        "readme.",
                                        "\xff\xfe",
                                        "long name with blanks.text",
                                        "a pipe",
                                        "FIFO"};
  hostNames.push_back(doubleBars);
  int kindsAsked = 0;
  const KindOf kindOf = [&](const std::string& hostName) {
    ++kindsAsked;
    return hostName == "a pipe" || hostName == "FIFO" ? EntryKind::kOther : EntryKind::kFile;
  };
  const NameTable table(hostNames, kindOf);
  std::vector<std::string> dosNames = {"NOPE.TXT", "WFNBOS~9.EXE", "HIDDEN", "A PIPE", "A.B"};
  for (const std::string& hostName : hostNames) {
    if (const std::string* dosName = table.DosNameOf(hostName)) dosNames.push_back(*dosName);
  }
  for (const std::string& dosName : dosNames) {
    SCOPED_TRACE(dosName);
    const std::string* expected = table.HostNameOf(dosName);
    kindsAsked = 0;
    EXPECT_EQ(FindHostName(hostNames, dosName, kindOf),
              expected ? std::optional<std::string>(*expected) : std::nullopt);
    if (dosName.find('~') == std::string::npos) {
      EXPECT_EQ(kindsAsked, 0);
    }
  }
}

TEST(OwnNameSpellingsTest, TheFirstSpellingAFolderHoldsIsTheEntryItsTableGives) {
  const std::vector<std::string> spellings = OwnNameSpellings("A1.\x9a");  // \x9a: U+00DC
  EXPECT_EQ(spellings, (std::vector<std::string>{"A1.\xc3\x9c", "a1.\xc3\x9c"}));
  EXPECT_EQ(OwnNameSpellings("$1.~").size(), 1u);
  const std::vector<std::string> all = OwnNameSpellings("FONTMEND.TMP");
  EXPECT_EQ(all.size(), 2048u);
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  EXPECT_TRUE(std::all_of(all.begin(), all.end(), [](const std::string& name) {
    return IsOwnDosName(name, "FONTMEND.TMP");
  }));

  const std::vector<std::string> hostNames = {
      "WFNBOSS.EXE", "wfnboss.exe",       "Wfnboss.Exe", "a.b",         "A.b",
      "readme",      "M\xc3\xbcller.txt", "README.",     "Corel Draw 3"};
  const NameTable table(hostNames, [](const std::string&) { return EntryKind::kFile; });
  for (const char* dosName : {"WFNBOSS.EXE", "A.B", "README", "M\x81LLER.TXT", "NOPE"}) {
    SCOPED_TRACE(dosName);
    const std::string* expected = table.HostNameOf(dosName);
    std::optional<std::string> first;
    for (const std::string& spelling : OwnNameSpellings(dosName)) {
      if (std::find(hostNames.begin(), hostNames.end(), spelling) != hostNames.end()) {
        first = spelling;
        break;
      }
    }
    EXPECT_EQ(first, expected ? std::optional<std::string>(*expected) : std::nullopt);
  }
}

// A volume that keeps short names of its own: each entry's valid short name is its DOS name
// unless an entry has it as written or an entry listed before took it; no alias takes a name that
// an entry has either way, whichever the listing gives first.
TEST(NameTableOfListingTest, TheVolumesShortNamesFirstThenOwnNamesThenAliases) {
  struct Listed {
    const char* name;
    const char* volumeShortName;
    const char* dosName;  // the DOS name it must get
  };
  const std::vector<std::vector<Listed>> folders = {
      {{"LongFileName.txt", "", "LONGFI~2.TXT"}, {"LONGFI~1.TXT", "", "LONGFI~1.TXT"}},
      {{"LONGFI~1.TXT", "", "LONGFI~1.TXT"}, {"LongFileName.txt", "", "LONGFI~2.TXT"}},
      {{"Corel Draft", "", "CORELD~2"}, {"Corel Draw", "CORELD~1", "CORELD~1"}},
      {{"Corel Draw", "CORELD~1", "CORELD~1"}, {"Corel Draft", "", "CORELD~2"}},
      // The volume's name beats an alias the rule would give first.
      {{"Corel Draw", "CORELD~2", "CORELD~2"}, {"Corel Draft", "", "CORELD~1"}},
      // A name as written keeps it against a short name that is the same.
      {{"Corel Draw", "CORELD~1", "CORELD~2"}, {"CORELD~1", "", "CORELD~1"}},
      // Of two entries with the same short name, the first listed has it.
      {{"Corel Draw", "CORELD~1", "CORELD~1"}, {"Corel Drawn", "CORELD~1", "CORELD~2"}},
      {{"Corel Drawn", "CORELD~1", "CORELD~1"}, {"Corel Draw", "CORELD~1", "CORELD~2"}},
      // A short name that is no valid 8.3 name is none.
      {{"Corel Draw", "COREL DRAW", "CORELD~1"},
       {"long name.text", "LONGNA~1.TEXT", "LONGNA~1.TEX"}},
      {{"readme.txt", "README.TXT", "README.TXT"},
       {"Caf\xc3\xa9 Noir.txt", "CAF\xc3\x89NO~1.TXT", "CAF\x90NO~1.TXT"}},
      {{"lower case", "lower~1", "LOWER~1"}, {"LOWERC~1", "", "LOWERC~1"}},
  };
  for (const std::vector<Listed>& folder : folders) {
    std::vector<ListedName> listing;
    for (const Listed& entry : folder) listing.push_back({entry.name, entry.volumeShortName});
    const NameTable table =
        NameTable::OfListing(listing, [](const std::string&) { return EntryKind::kFile; });
    for (const Listed& entry : folder) {
      SCOPED_TRACE(entry.name);
      const std::string* dosName = table.DosNameOf(entry.name);
      ASSERT_NE(dosName, nullptr);
      EXPECT_EQ(*dosName, entry.dosName);
      const std::string* hostName = table.HostNameOf(entry.dosName);
      ASSERT_NE(hostName, nullptr);
      EXPECT_EQ(*hostName, entry.name);
    }
  }
}

// Without short names the table is the table of the names listed; kinds are asked of host names,
// and only of the entries that need an alias.
TEST(NameTableOfListingTest, WithoutShortNamesItIsTheTableOfTheNames) {
  const std::vector<std::string> hostNames = {
      "WFNBOSS.EXE", "wfnboss.exe", "WFNBOS~1.EXE", "Corel Draw 3", "coreld~1",         ".hidden",
      "a pipe",      "PIPE",        "\xff\xfe",     "readme.",      "M\xc3\xbcller.txt"};
  const KindOf kindOf = [](const std::string& hostName) {
    return hostName == "a pipe" || hostName == "PIPE" ? EntryKind::kOther : EntryKind::kFile;
  };
  std::vector<ListedName> listing;
  for (const std::string& name : hostNames) listing.push_back({name, ""});
  const NameTable ofListing = NameTable::OfListing(listing, kindOf);
  const NameTable ofNames(hostNames, kindOf);
  for (const std::string& hostName : hostNames) {
    SCOPED_TRACE(hostName);
    const std::string* listed = ofListing.DosNameOf(hostName);
    const std::string* named = ofNames.DosNameOf(hostName);
    EXPECT_EQ(listed ? *listed : "<none>", named ? *named : "<none>");
  }

  listing.push_back({"Corel Draw 4", "CORELD~9"});
  std::vector<std::string> asked;
  const NameTable table = NameTable::OfListing(listing, [&](const std::string& hostName) {
    asked.push_back(hostName);
    return kindOf(hostName);
  });
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"Corel Draw 3", "a pipe", "readme.", "wfnboss.exe",
                                             "\xff\xfe"}));
  ASSERT_NE(table.DosNameOf("Corel Draw 4"), nullptr);
  EXPECT_EQ(*table.DosNameOf("Corel Draw 4"), "CORELD~9");
}

TEST_F(NameTableTest, AFolderThatCannotBeListedGivesTheHostsError) {
  folder.Write("file", "");
  NameTable table({"left over"}, [](const std::string&) { return EntryKind::kFile; });
  ASSERT_NE(table.HostNameOf("LEFTOV~1"), nullptr);
  const int file = ::open((folder / "file").c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(NameTable::OfFolder(files, static_cast<HostFolder>(file), table),
            program::FileError::kPathNotFound);
  EXPECT_EQ(table.HostNameOf("LEFTOV~1"), nullptr);
  EXPECT_EQ(table.DosNameOf("left over"), nullptr);
  ::close(file);
}

}  // namespace
}  // namespace platform
