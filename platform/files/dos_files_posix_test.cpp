/*
 * Checks how DOS names reach files in a host folder, what each operation does there, and when the
 * folder is listed. The fixture stacks a temporary folder, real host calls and the file services;
 * tests prepare the folder directly, ask through DOS names, then compare host paths or look at the
 * folder again. One suite runs twice, with the usual crowding threshold and with 0, and expects
 * equal answers. Two tests put a wrapper between the services and the host, which counts calls and
 * can make a chosen one fail.
 */
#include "platform/files/dos_files_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <random>

#include "tests/support/faulty_host_calls.h"
#include "tests/support/host_path.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

// What Where gives for a missing folder. A path it finds comes back empty or starting with a
// slash, so this text cannot be mistaken for one.
const std::string kPathRefusal =
    "refusal " + std::to_string(static_cast<int>(program::FileError::kPathNotFound));

class DosFilesTest : public ::testing::Test {
 protected:
  // Drive C: gets its folder with a trailing slash here, while other tests pass the bare path;
  // both forms must lead to the same files.
  explicit DosFilesTest(std::int64_t crowdedFolderBytes = kCrowdedFolderBytes)
      : files{host, {{'C', folder.Path() + "/"}}, crowdedFolderBytes} {}

  // The host path a DOS name stands for, relative to drive C:'s folder, or the refusal.
  std::string Where(const std::string& dosName) {
    NameResult name = CompleteName(dosName);
    EXPECT_EQ(name.error, program::kNoError) << dosName;
    std::string path;
    program::FileError result = testsupport::HostPathOf(files, folder.Path(), name.name, path);
    if (result != program::FileError::kNone)
      return "refusal " + std::to_string(static_cast<int>(result));
    // rfind at position 0 can only match at the start, so this is a prefix test, and the cut below
    // relies on it.
    EXPECT_EQ(path.rfind(folder.Path(), 0), 0u) << path;
    return path.substr(folder.Path().size());
  }
  program::FileError Open(const std::string& dosName, Access access, FileHandle& handle) {
    return files.Open(CompleteName(dosName).name, access, handle);
  }
  program::FileError Open(const std::string& dosName, Access access) {
    FileHandle handle{};
    program::FileError result = Open(dosName, access, handle);
    if (result == program::FileError::kNone) files.Close(handle);
    return result;
  }

  // The order matters: files opens folder's path through host, so both must be built before it.
  // Destruction runs the other way, so the services end before the calls and the folder they use.
  testsupport::TempFolder folder;
  PosixHostCalls host;
  PosixDosFiles files;
};

// In twice, README. sorts first, E (0x45) before e (0x65), but it is no 8.3 name as it stands and
// is passed over. Readme then beats readme, R (0x52) before r (0x72). A missing last part still
// gives a path, so that a new file can be made there, while a missing folder is a refusal.
TEST_F(DosFilesTest, LooksNamesUpCaseInsensitivelyExactMatchFirst) {
  folder.Write("FONTS/A.TXT", "upper");
  folder.Write("fonts/a.txt", "lower");
  folder.Write("Mixed/Sub/wfnboss.exe", "x");
  folder.Write("twice/Readme", "1");
  folder.Write("twice/README.", "not 8.3 as it stands");
  folder.Write("twice/readme", "2");
  const std::pair<const char*, std::string> cases[] = {
      {"C:\\FONTS\\A.TXT", "/FONTS/A.TXT"},
      {"fonts\\a.txt", "/FONTS/A.TXT"},  // the DOS name is upper case: that is the exact one
      {"MIXED\\SUB\\WFNBOSS.EXE", "/Mixed/Sub/wfnboss.exe"},
      {"TWICE\\README", "/twice/Readme"},    // no exact match: the first in byte order
      {"MIXED\\NEW.TXT", "/Mixed/NEW.TXT"},  // not there yet: the name as written
      {"C:\\", ""},
      {"NOWHERE\\A.TXT", kPathRefusal},
      {"FONTS\\A.TXT\\B", kPathRefusal},  // a file where a folder is expected
  };
  for (const auto& [dosName, hostPath] : cases) {
    SCOPED_TRACE(dosName);
    EXPECT_EQ(Where(dosName), hostPath);
  }
  // The current directory starts at the root of C:, which is written as an empty path and not as a
  // backslash.
  EXPECT_EQ(files.CurrentDirectory().drive, 'C');
  EXPECT_EQ(files.CurrentDirectory().path, "");
}

// A folder whose names need aliases: long names, blanks, several dots, forbidden characters,
// names without a CP437 form, a real name that looks like an alias, case twins; listed for a
// name that is not there as written, or crowded (each spelling looked at).
class AliasFolderTest : public DosFilesTest, public ::testing::WithParamInterface<std::int64_t> {
 protected:
  // DosFilesTest is built before the parameter base, but GetParam is static in GoogleTest, so it
  // can already be called here.
  AliasFolderTest() : DosFilesTest(GetParam()) {}
  void SetUp() override {
    folder.Write("Corel Draw 3/WFNBOSS.EXE", "target");
    folder.Write("Corel Draw 3/Read Me.txt", "read me");
    folder.Write("fonts.backup.d/A.TXT", "x");
    folder.Write("verylongname.txt", "long");
    folder.Write("VERYLO~1.TXT", "a real name");
    // The plus sign is not allowed in a DOS name: it becomes an underscore, and the changed name
    // gets a number, A_B~1.
    folder.Write("a+b", "x");
    folder.Write("\xff.txt", "not UTF-8");
    folder.Write("\xc3\xa4.txt", "an a-umlaut");
    folder.Write("\xe2\x82\xac.txt", "a euro sign, which CP437 lacks");
    folder.Write("WFNBOSS.EXE", "upper");
    // The four bytes of twin against the five of upper let a later test tell the two files apart
    // by length alone.
    folder.Write("wfnboss.exe", "twin");
  }
};

// The real VERYLO~1.TXT keeps its name, so verylongname.txt moves on to VERYLO~2.TXT. The euro
// sign and the lone byte 0xFF both shorten to an underscore; 0xE2 sorts before 0xFF, which gives
// them ~1 and ~2. A long name typed in full is no alias: VERYLONGNAME.TXT is cut to VERYLONG.TXT,
// which no entry has.
TEST_P(AliasFolderTest, EveryHostNameAnswersToItsOneDosName) {
  const std::pair<const char*, std::string> cases[] = {
      {"CORELD~1\\WFNBOSS.EXE", "/Corel Draw 3/WFNBOSS.EXE"},
      {"c:\\coreld~1\\readme~1.txt", "/Corel Draw 3/Read Me.txt"},
      {"FONTSB~1.D\\A.TXT", "/fonts.backup.d/A.TXT"},
      {"VERYLO~1.TXT", "/VERYLO~1.TXT"},  // the real name; the alias skips it
      {"VERYLO~2.TXT", "/verylongname.txt"},
      {"VERYLONGNAME.TXT", "/VERYLONG.TXT"},  // cut to 8.3, and not there: as written
      {"A_B~1", "/a+b"},
      {"_~1.TXT", "/\xe2\x82\xac.txt"},  // numbered in host byte order
      {"_~2.TXT", "/\xff.txt"},
      {"\x84.TXT", "/\xc3\xa4.txt"},
      {"WFNBOSS.EXE", "/WFNBOSS.EXE"},  // of twins the upper-case one keeps the name
      {"WFNBOS~1.EXE", "/wfnboss.exe"},
      {"CORELD~1\\NEW.TXT", "/Corel Draw 3/NEW.TXT"},
      {"CORELD~2\\WFNBOSS.EXE", kPathRefusal},
      {"CORELDRA\\WFNBOSS.EXE", kPathRefusal},  // only the alias names the folder
  };
  for (const auto& [dosName, hostPath] : cases) {
    SCOPED_TRACE(dosName);
    EXPECT_EQ(Where(dosName), hostPath);
  }
  // Matches come in the byte order of the host names, not of the DOS names: a+b stands between
  // WFNBOSS.EXE and verylongname.txt. The two folders are left out, and *.* also takes A_B~1,
  // which has no extension.
  std::vector<FileMatch> matches;
  ASSERT_EQ(files.FindFiles(CompleteName("*.*", true).name, matches), program::FileError::kNone);
  std::string names;
  for (const FileMatch& match : matches) names += match.name.text + " ";
  EXPECT_EQ(names,
            "C:\\VERYLO~1.TXT C:\\WFNBOSS.EXE C:\\A_B~1 C:\\VERYLO~2.TXT C:\\WFNBOS~1.EXE "
            "C:\\\x84.TXT C:\\_~1.TXT C:\\_~2.TXT ");
  // The count goes by the folded name, not by aliases: wfnboss.exe counts although it is reached
  // as WFNBOS~1.EXE. From a 2 a caller can tell that the name is ambiguous.
  int count = 0;
  ASSERT_EQ(files.HostNamesOf(CompleteName("WFNBOSS.EXE").name, count), program::FileError::kNone);
  EXPECT_EQ(count, 2);  // both claim the name as their own
}

TEST_P(AliasFolderTest, EachOperationReachesTheFileThroughItsAlias) {
  // Wildcards are allowed in each name, so that one helper serves the pattern further down as well
  // as the plain names.
  const auto name = [](const char* text) { return CompleteName(text, true).name; };
  FileHandle handle{};
  ASSERT_EQ(files.Open(name("CORELD~1\\README~1.TXT"), Access::kReadOnly, handle),
            program::FileError::kNone);
  char bytes[16] = {};
  std::size_t count = 0;
  // The read asks for 16 bytes and gets the 7 that are there; a short count is a success.
  EXPECT_EQ(files.Read(handle, 0, bytes, sizeof bytes, count), program::FileError::kNone);
  EXPECT_EQ(std::string(bytes, count), "read me");
  EXPECT_EQ(files.Close(handle), program::FileError::kNone);

  // What the program makes has the name as written, in the aliased folder.
  EXPECT_EQ(files.Create(name("coreld~1\\new.txt")), program::FileError::kNone);
  ASSERT_EQ(files.CreateNew(name("CORELD~1\\FONTMEND.TMP"), handle), program::FileError::kNone);
  EXPECT_EQ(files.Close(handle), program::FileError::kNone);
  EXPECT_EQ(files.Rename(name("CORELD~1\\README~1.TXT"), name("CORELD~1\\README.TXT")),
            program::FileError::kNone);
  // An alias counts as a taken name: VERYLO~2.TXT stands for verylongname.txt, so the rename is
  // refused and README.TXT stays where it was.
  EXPECT_EQ(files.Rename(name("CORELD~1\\README.TXT"), name("VERYLO~2.TXT")),
            program::FileError::kExists);
  EXPECT_EQ(folder.Listing("Corel Draw 3"), "FONTMEND.TMP NEW.TXT README.TXT WFNBOSS.EXE");
  EXPECT_EQ(folder.Read("Corel Draw 3/README.TXT"), "read me");

  std::vector<FileMatch> matches;
  ASSERT_EQ(files.FindFiles(name("VERYLO~?.TXT"), matches), program::FileError::kNone);
  ASSERT_EQ(matches.size(), 2u);
  // V sorts before v, so index 0 is the real VERYLO~1.TXT and index 1 the alias of
  // verylongname.txt; deleting that match must remove the long-named file.
  EXPECT_EQ(files.Delete(matches[1]), program::FileError::kNone);
  EXPECT_FALSE(folder.Exists("verylongname.txt"));
  EXPECT_TRUE(folder.Exists("VERYLO~1.TXT"));
  FileIdentity identity;
  EXPECT_EQ(files.IdentifyName(name("WFNBOS~1.EXE"), identity), program::FileError::kNone);
  EXPECT_EQ(identity.length, 4);  // "twin"
  EXPECT_EQ(files.FlushFolder(name("CORELD~1\\WFNBOSS.EXE")), program::FileError::kNone);
}

// The expectations do not depend on the parameter, so listing the folder and trying the spellings
// must agree on each name.
INSTANTIATE_TEST_SUITE_P(ListedOrCrowded, AliasFolderTest,
                         ::testing::Values(kCrowdedFolderBytes, std::int64_t{0}));

TEST_F(DosFilesTest, ANameThereAsWrittenIsFoundWithoutAListingAndAnyOtherWithOne) {
  folder.Write("WFNBOSS.EXE", "x");
  folder.Write("lower.txt", "x");
  FaultyHostCalls counted(host);
  PosixDosFiles countedFiles(counted, folder.Path());
  PosixDosFiles crowdedFiles(counted, {{'C', folder.Path()}}, 0);
  std::string path;
  const struct {
    const char* name;
    std::string hostName;
    int listings;
    int crowdedListings;  // and in a crowded folder
  } cases[] = {{"WFNBOSS.EXE", "WFNBOSS.EXE", 0, 0},
               {"LOWER.TXT", "lower.txt", 1, 0},
               {"MISSING.TXT", "MISSING.TXT", 1, 0},
               {"LOWER~1.TXT", "LOWER~1.TXT", 1, 1}};  // a "~" name may be an alias
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (PosixDosFiles* files : {&countedFiles, &crowdedFiles}) {
      // The counter runs on across the cases and both services, so only the difference from here
      // tells what this lookup cost.
      const int before = counted.Count(HostCall::kListDirectory);
      ASSERT_EQ(testsupport::HostPathOf(*files, folder.Path(), CompleteName(c.name).name, path),
                program::FileError::kNone);
      EXPECT_EQ(path, folder / c.hostName);
      EXPECT_EQ(counted.Count(HostCall::kListDirectory) - before,
                files == &crowdedFiles ? c.crowdedListings : c.listings);
    }
  }
  // Each operation sees the folder as it is now: nothing is kept from one to the next.
  folder.Write("MISSING.TXT", "now there");
  ASSERT_EQ(
      testsupport::HostPathOf(countedFiles, folder.Path(), CompleteName("missing.txt").name, path),
      program::FileError::kNone);
  EXPECT_EQ(path, folder / "MISSING.TXT");
}

// Ten letters in two cases each give 2 to the 10th = 1024 spellings. Both host files are among
// them, and wFNBOSS.EXE comes first because F sorts before f, so spellings and listing must give
// the same answer.
TEST_F(DosFilesTest, ACrowdedFolderWhoseSpellingCannotBeLookedAtIsListedInstead) {
  folder.Write("wFNBOSS.EXE", "the one");
  folder.Write("wfnboss.exe", "a twin");
  FaultyHostCalls faulty(host);
  PosixDosFiles crowded(faulty, {{'C', folder.Path()}}, 0);
  const FullName target = CompleteName("WFNBOSS.EXE").name;
  // A failing look at the name as written only passes the question on to the spellings; one
  // at a spelling (the 2nd look is the name as written again; of the 1024, wFNBOSS.EXE is the
  // 513th) leaves the answer to one listing.
  for (int nth : {1, 2, 300, 513}) {
    SCOPED_TRACE(nth);
    faulty.ClearFailures();
    // The call to fail is counted from the wrapper's start, so the calls already made are added:
    // after 40 of them, nth 2 fails call 42.
    faulty.FailNth(HostCall::kLstat, faulty.Count(HostCall::kLstat) + nth, EIO);
    const int listings = faulty.Count(HostCall::kListDirectory);
    std::string path;
    ASSERT_EQ(testsupport::HostPathOf(crowded, folder.Path(), target, path),
              program::FileError::kNone);
    EXPECT_EQ(path, folder / "wFNBOSS.EXE");
    EXPECT_EQ(faulty.Count(HostCall::kListDirectory) - listings, nth == 1 ? 0 : 1);
  }
  faulty.ClearFailures();
  int count = 0;
  ASSERT_EQ(crowded.HostNamesOf(target, count), program::FileError::kNone);
  EXPECT_EQ(count, 2);
  // Counting must go on past the first hit. The 700th look lies after wFNBOSS.EXE and before the
  // all-lower-case wfnboss.exe, so stopping there would report 1; the full count is still 2.
  faulty.FailNth(HostCall::kLstat, faulty.Count(HostCall::kLstat) + 700, EIO);
  ASSERT_EQ(crowded.HostNamesOf(target, count), program::FileError::kNone);
  EXPECT_EQ(count, 2);
}

TEST_F(DosFilesTest, CreatesFilesUnderTheirDosNameAndNeverEmptiesOne) {
  folder.MakeFolder("fonts");
  folder.Write("KEEP.TXT", "kept");
  EXPECT_EQ(files.Create(CompleteName("fonts\\new.tmp").name), program::FileError::kNone);
  // 0x8E is the capital A-umlaut in CP437. On the host it becomes the UTF-8 bytes C3 84, which
  // sort after fonts in the listing below.
  EXPECT_EQ(files.Create(CompleteName("\x8e.TXT").name), program::FileError::kNone);
  // Creating a name that is already there succeeds and leaves the bytes alone, so success does not
  // mean that the file is new or empty.
  EXPECT_EQ(files.Create(CompleteName("keep.txt").name), program::FileError::kNone);
  EXPECT_EQ(folder.Listing("fonts"), "NEW.TMP");
  EXPECT_EQ(folder.Listing(), "KEEP.TXT fonts \xc3\x84.TXT");
  EXPECT_EQ(folder.Read("KEEP.TXT"), "kept");
}

TEST_F(DosFilesTest, NoNameLeadsOutOfTheDriveFolder) {
  folder.Write("INSIDE/A.TXT", "x");
  // The fixed seed gives the same 2000 names on each run, so a failure can be repeated.
  std::mt19937 random(437);
  const std::string pieces[] = {"..", ".", "\\", "/", "A", "INSIDE", "A.TXT", "C:", ":", "*"};
  for (int i = 0; i < 2000; ++i) {
    std::string name;
    // The remainder is 0 to 7 and the loop includes 0, so a name has one to eight pieces.
    for (int n = random() % 8; n >= 0; --n) name += pieces[random() % std::size(pieces)];
    NameResult completed = CompleteName(name, true);
    if (completed.error != program::kNoError) continue;
    std::string path;
    if (testsupport::HostPathOf(files, folder.Path(), completed.name, path) !=
        program::FileError::kNone) {
      continue;
    }
    ASSERT_EQ(path.rfind(folder.Path(), 0), 0u) << name;
    // The prefix alone proves little, since folder/../x begins with the folder too; so no part of
    // the path may begin with two dots.
    ASSERT_EQ(path.find("/.."), std::string::npos) << name;
  }
}

TEST_F(DosFilesTest, OpensOnlyOrdinaryFilesAndHonoursTheReadOnlyAttribute) {
  folder.Write("RO.TXT", "r");
  folder.MakeReadOnly("RO.TXT");
  folder.MakeFolder("DIR");
  // A plain blocking open of a pipe waits until the other end is opened. Nobody opens it here, so
  // the PIPE rows also show that the services answer without waiting.
  ASSERT_EQ(mkfifo((folder / "PIPE").c_str(), 0644), 0);
  struct Case {
    const char* name;
    Access access;
    program::FileError result;
  };
  // A folder is told apart from other things that are not ordinary files: kIsFolder for DIR and
  // the root, kAccessDenied for the pipe.
  const Case cases[] = {
      {"RO.TXT", Access::kReadOnly, program::FileError::kNone},
      {"RO.TXT", Access::kReadWrite, program::FileError::kAccessDenied},
      {"RO.TXT", Access::kWriteOnly, program::FileError::kAccessDenied},
      {"DIR", Access::kReadOnly, program::FileError::kIsFolder},
      {"C:\\", Access::kReadOnly, program::FileError::kIsFolder},
      {"PIPE", Access::kReadOnly, program::FileError::kAccessDenied},
      {"PIPE", Access::kWriteOnly, program::FileError::kAccessDenied},
      {"MISSING", Access::kReadOnly, program::FileError::kNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileHandle handle{};
    ASSERT_EQ(Open(c.name, c.access, handle), c.result);
    if (c.result == program::FileError::kNone) {
      EXPECT_EQ(files.Close(handle), program::FileError::kNone);
    }
  }
}

TEST_F(DosFilesTest, FindFilesGivesEachOrdinaryFileOnceUnderItsDosName) {
  folder.Write("a.tmp", "lower");
  folder.Write("A.TMP", "upper");
  folder.Write("b.tmp", "b");
  folder.MakeFolder("C.TMP");
  std::vector<FileMatch> matches;
  ASSERT_EQ(files.FindFiles(CompleteName("*.TMP", true).name, matches), program::FileError::kNone);
  const std::pair<const char*, const char*> expected[] = {
      {"C:\\A.TMP", "A.TMP"}, {"C:\\A~1.TMP", "a.tmp"}, {"C:\\B.TMP", "b.tmp"}};
  ASSERT_EQ(matches.size(), std::size(expected));
  // Each name found must lead back to the host file it came from; otherwise a caller could list
  // one twin and open the other.
  for (std::size_t i = 0; i < matches.size(); ++i) {
    EXPECT_EQ(matches[i].name.text, expected[i].first);
    std::string path;
    ASSERT_EQ(testsupport::HostPathOf(files, folder.Path(), matches[i].name, path),
              program::FileError::kNone);
    EXPECT_EQ(path, folder / expected[i].second);
  }
  // The vector still holds three matches, and they must be replaced, not added to. The plain name
  // finds A.TMP alone, since its twin goes by A~1.TMP.
  ASSERT_EQ(files.FindFiles(CompleteName("a.tmp", true).name, matches), program::FileError::kNone);
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0].name.text, "C:\\A.TMP");
  // No match is a success with an empty list, whereas a missing folder is an error, so a caller
  // has to look at both.
  EXPECT_EQ(files.FindFiles(CompleteName("C.TMP").name, matches), program::FileError::kNone);
  EXPECT_TRUE(matches.empty());  // a folder never matches
  EXPECT_EQ(files.FindFiles(CompleteName("NOWHERE\\*.*", true).name, matches),
            program::FileError::kPathNotFound);
}

TEST(PosixDosFilesDrivesTest, EachDriveOfTheTableIsItsOwnFolder) {
  testsupport::TempFolder c;
  testsupport::TempFolder d;
  c.Write("A.TXT", "on C");
  d.Write("fonts/A.TXT", "on D");
  PosixHostCalls host;
  PosixDosFiles files(host, {{'C', c.Path()}, {'D', d.Path() + "/"}});
  const DriveTable drives = files.Drives();
  ASSERT_EQ(drives.size(), 2u);
  EXPECT_EQ(files.CurrentDirectory().drive, 'C');
  EXPECT_EQ(drives[1].drive, 'D');

  // Completed against the drive table, a name without a letter goes to the first drive, C:, and a
  // letter picks its own entry.
  const auto name = [&](const char* text) { return CompleteName(text, drives).name; };
  std::string path;
  ASSERT_EQ(testsupport::HostPathOf(files, d.Path(), name("d:\\fonts\\a.txt"), path),
            program::FileError::kNone);
  EXPECT_EQ(path, d / "fonts/A.TXT");
  ASSERT_EQ(testsupport::HostPathOf(files, c.Path(), name("A.TXT"), path),
            program::FileError::kNone);
  EXPECT_EQ(path, c / "A.TXT");
  // A rename stays on its drive.
  EXPECT_EQ(files.Rename(name("A.TXT"), name("D:\\B.TXT")), program::FileError::kAcrossDrives);
  // Within one drive a rename may also move the file to another folder, here from fonts up to the
  // root of D:.
  EXPECT_EQ(files.Rename(name("D:\\FONTS\\A.TXT"), name("D:\\B.TXT")), program::FileError::kNone);
  EXPECT_EQ(d.Read("B.TXT"), "on D");
  EXPECT_EQ(c.Read("A.TXT"), "on C");
}

}  // namespace
}  // namespace platform
