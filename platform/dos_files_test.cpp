/*
 * Puts DosFiles to work on a temporary host folder and checks how DOS names map to host entries
 * and which operations are refused. Each test writes its host entries first, completes DOS text
 * with CompleteName and passes the result on. Failures come back as negative errno values, while a
 * successful open gives a descriptor that the test must close. Effects on the host are read back
 * through the temporary folder itself.
 */
#include "platform/dos_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <random>

#include "tests/support/temp_folder.h"

namespace platform {
namespace {

class DosFilesTest : public ::testing::Test {
 protected:
  // The host path a DOS name stands for, relative to drive C:'s folder, or the errno.
  std::string Where(const std::string& dosName) {
    NameResult name = CompleteName(dosName);
    EXPECT_EQ(name.error, kNoError) << dosName;
    std::string path;
    int result = files.HostPath(name.name, path);
    // Turns the negative result round, so -ENOTDIR reads "errno 20", its number on Linux. A path
    // begins with "/" or is empty, so the two cannot be confused.
    if (result < 0) return "errno " + std::to_string(-result);
    EXPECT_EQ(path.rfind(folder.Path(), 0), 0u) << path;
    return path.substr(folder.Path().size());
  }
  int Open(const std::string& dosName, Access access) {
    return files.Open(CompleteName(dosName).name, access);
  }

  // Members are built in this order and destroyed in reverse, so the folder and the host calls are
  // there for as long as files uses them.
  testsupport::TempFolder folder;
  PosixHostCalls host;
  DosFiles files{host, folder.Path() + "/"};
};

TEST_F(DosFilesTest, LooksNamesUpCaseInsensitivelyExactMatchFirst) {
  folder.Write("FONTS/A.TXT", "upper");
  folder.Write("fonts/a.txt", "lower");
  folder.Write("Mixed/Sub/wfnboss.exe", "x");
  folder.Write("twice/Readme", "1");
  folder.Write("twice/README.", "not 8.3 as it stands");
  folder.Write("twice/readme", "2");
  // Among Readme and readme the capital wins, 'R' being 0x52 and 'r' 0x72. Both lookups of a.txt
  // reach the upper-case file, however the DOS name was typed.
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\FONTS\\A.TXT", "/FONTS/A.TXT"},
      {"fonts\\a.txt", "/FONTS/A.TXT"},  // the DOS name is upper case: that is the exact one
      {"MIXED\\SUB\\WFNBOSS.EXE", "/Mixed/Sub/wfnboss.exe"},
      {"TWICE\\README", "/twice/Readme"},  // no exact match: the first in byte order
      {"MIXED\\NEW.TXT", "/Mixed/NEW.TXT"},  // not there yet: the name as written
      {"C:\\", ""},
      {"NOWHERE\\A.TXT", "errno 20"},
      {"FONTS\\A.TXT\\B", "errno 20"},  // a file where a folder is expected
  };
  for (const auto& [dosName, hostPath] : cases) {
    SCOPED_TRACE(dosName);
    EXPECT_EQ(Where(dosName), hostPath);
  }
  // The lookups above went through several folders, and none of them may move the current
  // directory from the root of C:.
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
  // The name is cut to VERYLONG.TXT before the lookup, so the longer host name is not found by its
  // first eight letters.
  EXPECT_EQ(Where("VERYLONGNAME.TXT"), "/VERYLONG.TXT");
  EXPECT_EQ(Where("FONTS.BACKUP\\A.TXT"), "errno 20");  // FONTS.BAC is not there
  EXPECT_EQ(Where("\x84.TXT"), "/\xc3\xa4.txt");
  std::vector<FileMatch> matches;
  ASSERT_EQ(files.FindFiles(CompleteName("*.*", true).name, matches), 0);
  ASSERT_EQ(matches.size(), 1u);
  // The extension is given in upper case, but the umlaut stays 0x84 and does not become its
  // capital, 0x8E.
  EXPECT_EQ(matches[0].fullName, "C:\\\x84.TXT");
  EXPECT_EQ(Open("A\\B", Access::kReadOnly), -ENOTDIR);
}

TEST_F(DosFilesTest, CreatesFilesUnderTheirDosNameAndNeverEmptiesOne) {
  folder.MakeFolder("fonts");
  folder.Write("KEEP.TXT", "kept");
  // The folder is found as "fonts" and keeps its spelling, while the new file takes the upper-case
  // DOS name, NEW.TMP.
  EXPECT_EQ(files.Create(CompleteName("fonts\\new.tmp").name), 0);
  EXPECT_EQ(files.Create(CompleteName("\x8e.TXT").name), 0);
  // Creating over an existing file answers 0 as well, so the result alone cannot show that the
  // content survived; the last check reads it.
  EXPECT_EQ(files.Create(CompleteName("keep.txt").name), 0);
  EXPECT_EQ(folder.Listing("fonts"), "NEW.TMP");
  EXPECT_EQ(folder.Listing(), "KEEP.TXT fonts \xc3\x84.TXT");
  EXPECT_EQ(folder.Read("KEEP.TXT"), "kept");
}

TEST_F(DosFilesTest, NoNameLeadsOutOfTheDriveFolder) {
  folder.Write("INSIDE/A.TXT", "x");
  std::mt19937 random(437);
  const std::string pieces[] = {"..", ".", "\\", "/", "A", "INSIDE", "A.TXT", "C:", ":", "*"};
  for (int i = 0; i < 2000; ++i) {
    std::string name;
    for (int n = random() % 8; n >= 0; --n) name += pieces[random() % std::size(pieces)];
    NameResult completed = CompleteName(name, true);
    // Many random joins are no valid DOS name, and others lead through folders that do not exist.
    // Both kinds are skipped, as they yield no path to check.
    if (completed.error != kNoError) continue;
    std::string path;
    if (files.HostPath(completed.name, path) < 0) continue;
    ASSERT_EQ(path.rfind(folder.Path(), 0), 0u) << name;
    // Needed beside the prefix check, which a path such as the drive folder followed by "/../A"
    // would still pass.
    ASSERT_EQ(path.find("/.."), std::string::npos) << name;
  }
}

TEST_F(DosFilesTest, OpensOnlyOrdinaryFilesAndHonoursTheReadOnlyAttribute) {
  folder.Write("RO.TXT", "r");
  folder.MakeReadOnly("RO.TXT");
  folder.MakeFolder("DIR");
  // A FIFO has a name like a file's but is not an ordinary file; both directions must be refused
  // with EACCES rather than wait for a partner.
  ASSERT_EQ(mkfifo((folder / "PIPE").c_str(), 0644), 0);
  struct Case {
    const char* name;
    Access access;
    int result;  // 0: opens
  };
  const Case cases[] = {
      {"RO.TXT", Access::kReadOnly, 0},         {"RO.TXT", Access::kReadWrite, -EACCES},
      {"RO.TXT", Access::kWriteOnly, -EACCES},  {"DIR", Access::kReadOnly, -EISDIR},
      {"C:\\", Access::kReadOnly, -EISDIR},      {"PIPE", Access::kReadOnly, -EACCES},
      {"PIPE", Access::kWriteOnly, -EACCES},     {"MISSING", Access::kReadOnly, -ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int handle = Open(c.name, c.access);
    if (c.result == 0) {
      // The descriptor's number is not known beforehand, so success is tested as zero or more; a
      // refusal must match its errno exactly.
      EXPECT_GE(handle, 0);
      EXPECT_EQ(files.Close(handle), 0);
    } else {
      EXPECT_EQ(handle, c.result);
    }
  }
}

TEST_F(DosFilesTest, FindFilesGivesOneFileForEachDosName) {
  folder.Write("a.tmp", "lower");
  folder.Write("A.TMP", "upper");
  folder.Write("b.tmp", "b");
  folder.MakeFolder("C.TMP");
  std::vector<FileMatch> matches;
  ASSERT_EQ(files.FindFiles(CompleteName("*.TMP", true).name, matches), 0);
  // The two spellings of A.TMP count once and the folder C.TMP not at all, which leaves A.TMP and
  // B.TMP.
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[0].fullName, "C:\\A.TMP");
  // The full name would be the same for either spelling; the host path shows that the upper-case
  // entry was taken.
  EXPECT_EQ(matches[0].hostPath, folder / "A.TMP");
  EXPECT_EQ(matches[1].fullName, "C:\\B.TMP");
  // A missing folder is an error of its own, not a search that finds nothing.
  EXPECT_EQ(files.FindFiles(CompleteName("NOWHERE\\*.*", true).name, matches), -ENOTDIR);
}

}  // namespace
}  // namespace platform
