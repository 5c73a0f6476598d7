/*
 * Checks which host entry a DOS name reaches, and with what answer, by running the file services
 * on temporary host folders. A test first lays out host entries, then turns DOS text into a full
 * name with CompleteName and hands that to the file system. Outcomes are compared as FileError
 * values, as host paths from HostPath, or by looking into the temporary folder directly. The
 * fixture is built anew for each test, so entries made by one do not reach another.
 */
#include "platform/dos_files_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <random>

#include "tests/support/temp_folder.h"

namespace platform {
namespace {

// Built the same way as the text Where returns for a refusal, so one table column can hold both
// paths and refusals. It cannot pass for a path, since those are empty or begin with "/".
const std::string kPathRefusal =
    "refusal " + std::to_string(static_cast<int>(FileError::kPathNotFound));

class DosFilesTest : public ::testing::Test {
 protected:
  // The host path a DOS name stands for, relative to drive C:'s folder, or the refusal.
  std::string Where(const std::string& dosName) {
    NameResult name = CompleteName(dosName);
    EXPECT_EQ(name.error, kNoError) << dosName;
    std::string path;
    FileError result = files.HostPath(name.name, path);
    if (result != FileError::kNone) return "refusal " + std::to_string(static_cast<int>(result));
    // Searching backwards from position 0 can match only at the very start, so 0 means that the
    // path begins with the drive's folder.
    EXPECT_EQ(path.rfind(folder.Path(), 0), 0u) << path;
    return path.substr(folder.Path().size());
  }
  FileError Open(const std::string& dosName, Access access, FileHandle& handle) {
    return files.Open(CompleteName(dosName).name, access, handle);
  }
  FileError Open(const std::string& dosName, Access access) {
    FileHandle handle{};
    FileError result = Open(dosName, access, handle);
    if (result == FileError::kNone) files.Close(handle);
    return result;
  }

  // The order of these three matters: files keeps a reference to host and opens folder's path when
  // built, so both must exist before it and outlive it.
  testsupport::TempFolder folder;
  PosixHostCalls host;
  PosixDosFiles files{host, folder.Path() + "/"};
};

// "README." would come before "Readme" in byte order ('E' is 0x45, 'e' is 0x65), so the answer
// "/twice/Readme" also shows that the name with the trailing dot is passed over.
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
      {"TWICE\\README", "/twice/Readme"},  // no exact match: the first in byte order
      {"MIXED\\NEW.TXT", "/Mixed/NEW.TXT"},  // not there yet: the name as written
      {"C:\\", ""},
      {"NOWHERE\\A.TXT", kPathRefusal},
      {"FONTS\\A.TXT\\B", kPathRefusal},  // a file where a folder is expected
  };
  for (const auto& [dosName, hostPath] : cases) {
    SCOPED_TRACE(dosName);
    EXPECT_EQ(Where(dosName), hostPath);
  }
  EXPECT_EQ(files.CurrentDirectory().drive, 'C');
  EXPECT_EQ(files.CurrentDirectory().path, "");
}

TEST_F(DosFilesTest, HostNamesThatAreNot83CanNeverBeNamed) {
  folder.Write("Old Fonts/A.TXT", "x");
  folder.Write("fonts.backup.d/A.TXT", "x");
  folder.Write("verylongname.txt", "x");
  folder.Write("a\\b", "x");
  folder.Write("\xff.txt", "not UTF-8");
  folder.Write("\xc3\xa4.txt", "an a-umlaut");
  folder.Write("\xe2\x82\xac.txt", "a euro sign, which CP437 lacks");
  // Completing the name cuts it to eight characters and three. No entry answers to VERYLONG.TXT,
  // so the path is the one a new file would get, not that of verylongname.txt.
  EXPECT_EQ(Where("VERYLONGNAME.TXT"), "/VERYLONG.TXT");
  EXPECT_EQ(Where("FONTS.BACKUP\\A.TXT"), kPathRefusal);  // FONTS.BAC is not there
  // Byte 0x84 is the small a-umlaut in CP437, and the host name holds the same letter as the UTF-8
  // bytes C3 A4.
  EXPECT_EQ(Where("\x84.TXT"), "/\xc3\xa4.txt");
  std::vector<FileMatch> matches;
  ASSERT_EQ(files.FindFiles(CompleteName("*.*", true).name, matches), FileError::kNone);
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0].name.text, "C:\\\x84.TXT");
  // The backslash always separates here: the name asks for B in a folder A, which does not exist,
  // and the host file whose name contains a backslash does not answer.
  EXPECT_EQ(Open("A\\B", Access::kReadOnly), FileError::kPathNotFound);
}

TEST_F(DosFilesTest, CreatesFilesUnderTheirDosNameAndNeverEmptiesOne) {
  folder.MakeFolder("fonts");
  folder.Write("KEEP.TXT", "kept");
  EXPECT_EQ(files.Create(CompleteName("fonts\\new.tmp").name), FileError::kNone);
  EXPECT_EQ(files.Create(CompleteName("\x8e.TXT").name), FileError::kNone);
  // The file is already there as KEEP.TXT. Create still succeeds, and the content read back at the
  // end shows that it was not truncated.
  EXPECT_EQ(files.Create(CompleteName("keep.txt").name), FileError::kNone);
  EXPECT_EQ(folder.Listing("fonts"), "NEW.TMP");
  // The listing is in byte order: 'K' (0x4B), 'f' (0x66), then 0xC3, the first byte of the capital
  // A-umlaut that CP437 has at 0x8E.
  EXPECT_EQ(folder.Listing(), "KEEP.TXT fonts \xc3\x84.TXT");
  EXPECT_EQ(folder.Read("KEEP.TXT"), "kept");
}

TEST_F(DosFilesTest, NoNameLeadsOutOfTheDriveFolder) {
  folder.Write("INSIDE/A.TXT", "x");
  // A fixed seed gives the same names on each run, so a failure can be repeated.
  std::mt19937 random(437);
  const std::string pieces[] = {"..", ".", "\\", "/", "A", "INSIDE", "A.TXT", "C:", ":", "*"};
  for (int i = 0; i < 2000; ++i) {
    std::string name;
    // Joins one to eight pieces: a draw of 0 gives one, a draw of 7 gives eight. The counter must
    // be signed, or the test against 0 would never end the loop.
    for (int n = random() % 8; n >= 0; --n) name += pieces[random() % std::size(pieces)];
    NameResult completed = CompleteName(name, true);
    if (completed.error != kNoError) continue;
    std::string path;
    if (files.HostPath(completed.name, path) != FileError::kNone) continue;
    ASSERT_EQ(path.rfind(folder.Path(), 0), 0u) << name;
    // The prefix check alone would accept a path that starts with the drive's folder and then
    // climbs out through "/..".
    ASSERT_EQ(path.find("/.."), std::string::npos) << name;
  }
}

TEST_F(DosFilesTest, OpensOnlyOrdinaryFilesAndHonoursTheReadOnlyAttribute) {
  folder.Write("RO.TXT", "r");
  folder.MakeReadOnly("RO.TXT");
  folder.MakeFolder("DIR");
  // A plain blocking open of a FIFO waits for its other end, which nobody opens here, so the
  // refusals below must come without such a wait.
  ASSERT_EQ(mkfifo((folder / "PIPE").c_str(), 0644), 0);
  struct Case {
    const char* name;
    Access access;
    FileError result;
  };
  const Case cases[] = {
      {"RO.TXT", Access::kReadOnly, FileError::kNone},
      {"RO.TXT", Access::kReadWrite, FileError::kAccessDenied},
      {"RO.TXT", Access::kWriteOnly, FileError::kAccessDenied},
      {"DIR", Access::kReadOnly, FileError::kIsFolder},
      {"C:\\", Access::kReadOnly, FileError::kIsFolder},
      {"PIPE", Access::kReadOnly, FileError::kAccessDenied},
      {"PIPE", Access::kWriteOnly, FileError::kAccessDenied},
      {"MISSING", Access::kReadOnly, FileError::kNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileHandle handle{};
    // This has to stop the test on a mismatch: going on would pass Close a handle that was never
    // opened.
    ASSERT_EQ(Open(c.name, c.access, handle), c.result);
    if (c.result == FileError::kNone) {
      EXPECT_EQ(files.Close(handle), FileError::kNone);
    }
  }
}

TEST_F(DosFilesTest, FindFilesGivesOneFileForEachDosName) {
  folder.Write("a.tmp", "lower");
  folder.Write("A.TMP", "upper");
  folder.Write("b.tmp", "b");
  folder.MakeFolder("C.TMP");
  std::vector<FileMatch> matches;
  ASSERT_EQ(files.FindFiles(CompleteName("*.TMP", true).name, matches), FileError::kNone);
  // Four entries fit the pattern, but a.tmp and A.TMP share one DOS name and C.TMP is a folder,
  // which leaves two.
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[0].name.text, "C:\\A.TMP");
  std::string path;
  // The DOS name reads the same for a.tmp and A.TMP, so the host path is what tells that the exact
  // spelling won.
  ASSERT_EQ(files.HostPath(matches[0].name, path), FileError::kNone);
  EXPECT_EQ(path, folder / "A.TMP");
  EXPECT_EQ(matches[1].name.text, "C:\\B.TMP");
  EXPECT_EQ(files.FindFiles(CompleteName("NOWHERE\\*.*", true).name, matches), FileError::kPathNotFound);
}

TEST(PosixDosFilesDrivesTest, EachDriveOfTheTableIsItsOwnFolder) {
  testsupport::TempFolder c;
  testsupport::TempFolder d;
  c.Write("A.TXT", "on C");
  d.Write("fonts/A.TXT", "on D");
  PosixHostCalls host;
  // One folder is given without a slash at its end and one with it; both must lead to paths with a
  // single separator.
  PosixDosFiles files(host, {{'C', c.Path()}, {'D', d.Path() + "/"}});
  const DriveTable drives = files.Drives();
  ASSERT_EQ(drives.size(), 2u);
  EXPECT_EQ(files.CurrentDirectory().drive, 'C');
  EXPECT_EQ(drives[1].drive, 'D');

  // Completes against the drive table, so that D: is known and a name without a letter goes to C:,
  // the first drive.
  const auto name = [&](const char* text) { return CompleteName(text, drives).name; };
  std::string path;
  ASSERT_EQ(files.HostPath(name("d:\\fonts\\a.txt"), path), FileError::kNone);
  EXPECT_EQ(path, d / "fonts/A.TXT");
  ASSERT_EQ(files.HostPath(name("A.TXT"), path), FileError::kNone);
  EXPECT_EQ(path, c / "A.TXT");
  // A rename stays on its drive.
  EXPECT_EQ(files.Rename(name("A.TXT"), name("D:\\B.TXT")), FileError::kAcrossDrives);
  EXPECT_EQ(files.Rename(name("D:\\FONTS\\A.TXT"), name("D:\\B.TXT")), FileError::kNone);
  EXPECT_EQ(d.Read("B.TXT"), "on D");
  // The refused rename to D: must have left its source in place.
  EXPECT_EQ(c.Read("A.TXT"), "on C");
}

}  // namespace
}  // namespace platform
