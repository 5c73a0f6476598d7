/*
 * Checks the name table against real temporary folders and against name lists in memory. The
 * fixture writes entries, lists them through PosixFileHost and compares the resulting pairs. The
 * remaining tests use the table as the reference: the shortcuts that avoid it, ExactHostName,
 * FindHostName and OwnNameSpellings, must lead to the same host entry.
 */
#include "platform/name_table.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "platform/file_host_posix.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

class NameTableTest : public ::testing::Test {
 protected:
  // The table of the test's folder as it is now, its kinds by stat.
  NameTable Table() {
    NameTable table;
    HostFolder held{};
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and this method has
    // to return a table.
    EXPECT_EQ(files.OpenDrive('C', held), FileError::kNone);
    EXPECT_EQ(NameTable::OfFolder(files, held, table), FileError::kNone);
    // The table keeps names and no handle, so the folder can be closed before the table is used.
    files.CloseFolder(held);
    return table;
  }

  // The order of these members matters: files is built from host and from the folder's path, so
  // both must come before it.
  testsupport::TempFolder folder;
  PosixHostCalls host;
  PosixFileHost files{host, {{'C', folder.Path()}}};
};

// Needs a file system that tells upper from lower case and accepts names that are not UTF-8.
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
  // A link counts as what it points to: the one to a folder gets an alias, the dangling one has no
  // kind to find and gets none.
  ASSERT_EQ(symlink("Corel Draw 3", (folder / "link to folder").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (folder / "dangling link").c_str()), 0);

  const NameTable table = Table();
  std::map<std::string, std::string> named;
  for (const NamedEntry& entry : table.Entries()) named[entry.hostName] = entry.dosName;
  // Names valid in DOS are given out before any alias. So "coreld~1" holds CORELD~1 first, and
  // "Corel Draw 3", which loses its blanks and is cut to CORELD, moves on to ~2. A byte that is
  // not UTF-8 becomes "_": two of them and "bad" make __BAD~1.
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
  EXPECT_EQ(named, expected);

  for (const auto& [hostName, dosName] : expected) {
    SCOPED_TRACE(hostName);
    const std::string* dos = table.DosNameOf(hostName);
    // DosNameOf returns null for an entry without a DOS name, which the expected table writes as
    // "".
    EXPECT_EQ(dos ? *dos : "", dosName);
    if (dosName.empty()) continue;
    const std::string* host = table.HostNameOf(dosName);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(*host, hostName);
  }
  // The folder uses up CORELD~1 and CORELD~2, so ~3 is the first number that was not given.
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
  // Byte order puts "O" before "W" and "W" before "w". ".x.exe" has no DOS name, so no pattern
  // finds it.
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
  for (const char* name :
       {"WFNBOSS.EXE", "wfnboss.exe", "Wfnboss.exe", "WFNBOS~1.EXE", "Corel Draw 3", "CORELD~2",
        "coreld~1", "M\xc3\xbcLLER.TXT", "m\xc3\xbcller.txt"}) {
    folder.Write(name, "");
  }
  const NameTable table = Table();
  int exact = 0;
  for (const NamedEntry& entry : table.Entries()) {
    const std::string hostName = ExactHostName(entry.dosName);
    // Skips a DOS name that no entry is spelled as: CORELD~1 belongs to "coreld~1", and the alias
    // of "Corel Draw 3" is CORELD~3, since both lower numbers are real names here.
    if (!folder.Exists(hostName)) continue;
    ++exact;
    SCOPED_TRACE(entry.dosName);
    ASSERT_NE(table.HostNameOf(entry.dosName), nullptr);
    EXPECT_EQ(*table.HostNameOf(entry.dosName), hostName);
  }
  // The count keeps the test from passing with every entry skipped.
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
  // Counts the calls to kindOf, each of which would cost a look at the host in a real folder.
  int kindsAsked = 0;
  const KindOf kindOf = [&](const std::string& hostName) {
    ++kindsAsked;
    return hostName == "a pipe" || hostName == "FIFO" ? EntryKind::kOther : EntryKind::kFile;
  };
  const NameTable table(hostNames, kindOf);
  // Names to try beside those of the table: one that is missing, an alias number not given, a
  // hidden name without its dot, a name with a blank, and one that "A.b" and "a.b" compete for.
  std::vector<std::string> dosNames = {"NOPE.TXT", "WFNBOS~9.EXE", "HIDDEN", "A PIPE", "A.B"};
  for (const NamedEntry& entry : table.Entries()) {
    if (!entry.dosName.empty()) dosNames.push_back(entry.dosName);
  }
  for (const std::string& dosName : dosNames) {
    SCOPED_TRACE(dosName);
    const std::string* expected = table.HostNameOf(dosName);
    // Building the table and the earlier rounds asked for kinds too, so the count starts afresh
    // for each name.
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
  // Without a letter from A to Z there is one spelling, the name itself.
  EXPECT_EQ(OwnNameSpellings("$1.~").size(), 1u);
  const std::vector<std::string> all = OwnNameSpellings("FONTMEND.TMP");
  // FONTMEND.TMP has 11 letters, and 2^11 is 2048.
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
    // The spellings are tried in order and the first one held wins. For "A.B" the folder lacks A.B
    // but has the second spelling, "A.b", so the search ends before "a.b".
    for (const std::string& spelling : OwnNameSpellings(dosName)) {
      if (std::find(hostNames.begin(), hostNames.end(), spelling) != hostNames.end()) {
        first = spelling;
        break;
      }
    }
    EXPECT_EQ(first, expected ? std::optional<std::string>(*expected) : std::nullopt);
  }
}

TEST_F(NameTableTest, AFolderThatCannotBeListedGivesTheHostsError) {
  folder.Write("file", "");
  // Starts with an entry, so that the empty table at the end shows that OfFolder cleared it.
  NameTable table({"left over"}, [](const std::string&) { return EntryKind::kFile; });
  // An open file, not a folder, so the handle is valid but listing it fails.
  const int file = ::open((folder / "file").c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(NameTable::OfFolder(files, static_cast<HostFolder>(file), table),
            FileError::kPathNotFound);
  EXPECT_TRUE(table.Entries().empty());
  ::close(file);
}

}  // namespace
}  // namespace platform
