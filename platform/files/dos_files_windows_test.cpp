// The DOS file services on Windows' own drives, on real folders (under Wine here).
#include "platform/files/dos_files_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include "platform/wide_text_windows.h"
#include "tests/support/current_temp_folder_windows.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

using testsupport::CurrentTempFolder;

// Runs the services in a temporary folder that is the process's current directory, so a bare file
// name means a file in it. folder must stay declared before files: the services take the current
// directory and open the drive roots once, when they are built, and they are destroyed before the
// folder goes.
class WindowsDosFilesTest : public ::testing::Test {
 protected:
  // Completes against the drives the services report, so that a relative name lands in the
  // temporary folder. A refusal is recorded with EXPECT because ASSERT cannot be used in a
  // function that returns a value; the test goes on with whatever name came back.
  FullName Name(const std::string& name, bool wildcards = false) {
    const NameResult result = CompleteName(name, files.Drives(), wildcards);
    EXPECT_EQ(result.error, program::kNoError) << name;
    return result.name;
  }

  CurrentTempFolder folder;
  WindowsDosFiles files;
};

TEST_F(WindowsDosFilesTest, TheCurrentDriveAndDirectoryComeFirstInDosNames) {
  const DriveTable drives = files.Drives();
  ASSERT_FALSE(drives.empty());
  const std::string dosPath = folder.DosPath();  // "C:\USERS\ROOT\TEMP\FM00002A"
  // A drive's path has neither the letter nor a leading backslash, so both are put back before
  // comparing: C and USERS\ROOT give C:\USERS\ROOT.
  EXPECT_EQ(std::string(1, drives.front().drive) + ":\\" + drives.front().path, dosPath);
  // Bit 0 stands for A:, so C: is 1 << 2 = 4. Each reported drive must have its bit set, and the
  // number of set bits must equal the number of drives, so none is left out unless another is
  // reported twice.
  const DWORD letters = GetLogicalDrives();
  for (const DosCurrentDirectory& drive : drives) {
    EXPECT_NE(letters & (1u << (drive.drive - 'A')), 0u) << drive.drive;
  }
  EXPECT_EQ(static_cast<std::size_t>(__builtin_popcount(letters)), drives.size());
  // A relative name is on the current drive, from its current directory.
  folder.Write("WFNBOSS.EXE", "x");
  FileHandle handle{};
  ASSERT_EQ(files.Open(Name("WFNBOSS.EXE"), Access::kReadOnly, handle), program::FileError::kNone);
  EXPECT_EQ(files.Close(handle), program::FileError::kNone);
}

TEST_F(WindowsDosFilesTest, LongNamesAnswerToTheVolumesShortNames) {
  fs::create_directory(folder.Path("Corel Draw Fonts"));
  folder.Write("Corel Draw Fonts/WFNBOSS.EXE", "in a long folder");
  folder.Write("LongFileName.txt", "long");
  folder.Write("readme.txt", "short");
  wchar_t shortFolder[MAX_PATH] = {};
  // The form of a short name is up to the volume, so the test asks Windows for it instead of
  // writing down a guess such as CORELD~1.
  GetShortPathNameW(folder.Path("Corel Draw Fonts").c_str(), shortFolder, MAX_PATH);
  const std::string shortName = Narrow(fs::path(shortFolder).filename().wstring());
  std::string dosFolder = shortName;
  // toupper accepts only values that fit an unsigned char, or EOF, so a byte above 0x7F must not
  // reach it as a negative number.
  for (char& c : dosFolder) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  ASSERT_NE(dosFolder, "CORELDRAWFONTS");

  FileHandle handle{};
  ASSERT_EQ(files.Open(Name(dosFolder + "\\WFNBOSS.EXE"), Access::kReadOnly, handle),
            program::FileError::kNone);
  EXPECT_EQ(files.Close(handle), program::FileError::kNone);
  std::vector<FileMatch> matches;
  ASSERT_EQ(files.FindFiles(Name("*.TXT", true), matches), program::FileError::kNone);
  std::vector<std::string> names;
  for (const FileMatch& match : matches) names.push_back(match.name.components.back());
  // Sorting makes the checks independent of the listing's order. The exact short form of
  // LongFileName.txt is the volume's choice, so only its extension and the fact that it is not the
  // long name are checked.
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[1], "README.TXT");
  EXPECT_NE(names[0], "LONGFILENAME.TXT");
  EXPECT_EQ(names[0].substr(names[0].size() - 4), ".TXT");
}

// The attribute protects the bytes and the file itself, not its name: opening for writing,
// replacing and deleting are refused, while a rename goes through and keeps the bytes.
TEST_F(WindowsDosFilesTest, TheReadOnlyAttributeRefusesWritesAndDeletesButNotARename) {
  folder.Write("LOCKED.EXE", "kept");
  folder.MakeReadOnly("LOCKED.EXE");
  FileHandle handle{};
  EXPECT_EQ(files.Open(Name("LOCKED.EXE"), Access::kWriteOnly, handle),
            program::FileError::kAccessDenied);
  EXPECT_EQ(files.Open(Name("LOCKED.EXE"), Access::kReadWrite, handle),
            program::FileError::kAccessDenied);
  // CreateNew replaces an ordinary file that has the name, so without this refusal the locked
  // bytes would be lost here.
  EXPECT_EQ(files.CreateNew(Name("LOCKED.EXE"), handle), program::FileError::kAccessDenied);
  std::vector<FileMatch> matches;
  ASSERT_EQ(files.FindFiles(Name("LOCKED.EXE"), matches), program::FileError::kNone);
  ASSERT_EQ(matches.size(), 1u);
  // The match carries the attribute, so a caller can tell before it tries to delete.
  EXPECT_TRUE(matches[0].readOnly);
  EXPECT_EQ(files.Delete(matches[0]), program::FileError::kAccessDenied);
  EXPECT_EQ(folder.Read("LOCKED.EXE"), "kept");
  EXPECT_EQ(files.Rename(Name("LOCKED.EXE"), Name("MOVED.EXE")), program::FileError::kNone);
  EXPECT_EQ(folder.Read("MOVED.EXE"), "kept");

  folder.Write("Open Me Long.exe", "writable");  // found and deleted by its short name
  ASSERT_EQ(files.FindFiles(Name("OPEN*.EXE", true), matches), program::FileError::kNone);
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_FALSE(matches[0].readOnly);
  EXPECT_EQ(files.Delete(matches[0]), program::FileError::kNone);
  EXPECT_FALSE(fs::exists(folder.Path("Open Me Long.exe")));
}

// A target that differs only in case counts as taken. The refusal must leave both files with their
// bytes, and a missing source is told apart from a taken target by kNotFound.
TEST_F(WindowsDosFilesTest, RenamesNeverReplaceAFile) {
  folder.Write("FROM.EXE", "from");
  folder.Write("to.exe", "to");  // another case is the same name
  EXPECT_EQ(files.Rename(Name("FROM.EXE"), Name("TO.EXE")), program::FileError::kExists);
  EXPECT_EQ(folder.Read("FROM.EXE"), "from");
  EXPECT_EQ(folder.Read("to.exe"), "to");
  EXPECT_EQ(files.Rename(Name("NONE.EXE"), Name("NEW.EXE")), program::FileError::kNotFound);
}

TEST_F(WindowsDosFilesTest, TheWorkFileIsAlwaysNewAndItsBytesReachTheDisk) {
  folder.Write("FONTMEND.TMP", "a stale work file, longer than the new one");
  // Taken before the old file is replaced, to be compared with the new file of the same name
  // further down.
  FileIdentity stale{};
  ASSERT_EQ(files.IdentifyName(Name("FONTMEND.TMP"), stale), program::FileError::kNone);
  FileHandle work{};
  ASSERT_EQ(files.CreateNew(Name("FONTMEND.TMP"), work), program::FileError::kNone);
  std::int64_t length = -1;
  ASSERT_EQ(files.Length(work, length), program::FileError::kNone);
  // The stale text is longer than the seven bytes written next, so a file merely overwritten would
  // keep its tail; length 0 shows that it starts empty.
  EXPECT_EQ(length, 0);
  std::size_t count = 0;
  EXPECT_EQ(files.Write(work, 0, "patched", 7, count), program::FileError::kNone);
  EXPECT_EQ(count, 7u);
  // Offsets count from the start of the file: two bytes at 2 turn patched into paTChed. The read
  // from 1 then gives the six bytes aTChed, although 16 were asked for.
  EXPECT_EQ(files.Write(work, 2, "TC", 2, count), program::FileError::kNone);
  char data[16] = {};
  EXPECT_EQ(files.Read(work, 1, data, sizeof data, count), program::FileError::kNone);
  EXPECT_EQ(std::string(data, count), "aTChed");
  // A read at offset 7, the file's length, succeeds with a count of 0, which tells the end from an
  // error.
  EXPECT_EQ(files.Read(work, 7, data, sizeof data, count), program::FileError::kNone);
  EXPECT_EQ(count, 0u);  // the end of the file
  EXPECT_EQ(files.Flush(work), program::FileError::kNone);
  FileIdentity fresh{};
  ASSERT_EQ(files.Identify(work, fresh), program::FileError::kNone);
  // The new file has the old one's name and folder but must not pass for it, or a caller could
  // take a replaced file for an unchanged one.
  EXPECT_FALSE(SameUnchangedFile(stale, fresh));
  EXPECT_EQ(files.Close(work), program::FileError::kNone);
  EXPECT_EQ(folder.Read("FONTMEND.TMP"), "paTChed");
  EXPECT_EQ(files.FlushFolder(Name("FONTMEND.TMP")), program::FileError::kNone);
}

// kNotFound means that the folder is there and the last part is not; kPathNotFound means that the
// walk stopped earlier, at a folder or at the drive. The two must not be mixed, since only the
// first leaves a place where the file could be created.
TEST_F(WindowsDosFilesTest, MissingNamesFoldersAndDrivesAreRefusedByMeaning) {
  fs::create_directory(folder.Path("SUB"));
  FileHandle handle{};
  EXPECT_EQ(files.Open(Name("NONE.EXE"), Access::kReadOnly, handle), program::FileError::kNotFound);
  EXPECT_EQ(files.Open(Name("NOWHERE\\NONE.EXE"), Access::kReadOnly, handle),
            program::FileError::kPathNotFound);
  EXPECT_EQ(files.Open(Name("SUB"), Access::kReadOnly, handle), program::FileError::kIsFolder);
  std::vector<FileMatch> matches;
  EXPECT_EQ(files.FindFiles(Name("NOWHERE\\*.*", true), matches),
            program::FileError::kPathNotFound);
  EXPECT_EQ(files.Create(Name("NOWHERE\\NEW.TXT")), program::FileError::kPathNotFound);
  // A drive letter Windows does not have.
  const DWORD letters = GetLogicalDrives();
  // Tries the first free letter and stops; for D the mask is 1 << 3 = 8. The name is put together
  // by hand, so it reaches the services without being completed against the drive table. Where no
  // letter is free, nothing is checked.
  for (char letter = 'B'; letter <= 'Y'; ++letter) {
    if ((letters & (1u << (letter - 'A'))) != 0) continue;
    FullName elsewhere{letter, std::string(1, letter) + ":\\A.EXE", {"A.EXE"}};
    EXPECT_EQ(files.Open(elsewhere, Access::kReadOnly, handle), program::FileError::kPathNotFound);
    break;
  }
  // Starting from -1 shows that the 0 comes from the call. That no file has the name is an answer
  // here, not an error.
  int count = -1;
  EXPECT_EQ(files.HostNamesOf(Name("NONE.EXE"), count), program::FileError::kNone);
  EXPECT_EQ(count, 0);
}

// Create makes an empty file where there is none and leaves an existing one alone, unlike
// CreateNew, which starts afresh. Using one for the other would lose bytes that belong to somebody
// else.
TEST_F(WindowsDosFilesTest, CreateNeverEmptiesAFileThatIsThere) {
  folder.Write("WFNBOSS.EXE", "someone's");
  EXPECT_EQ(files.Create(Name("WFNBOSS.EXE")), program::FileError::kNone);
  EXPECT_EQ(folder.Read("WFNBOSS.EXE"), "someone's");
  EXPECT_EQ(files.Create(Name("$FNBOSS.EXE")), program::FileError::kNone);
  EXPECT_TRUE(fs::exists(folder.Path("$FNBOSS.EXE")));
  EXPECT_EQ(fs::file_size(folder.Path("$FNBOSS.EXE")), 0u);
}

// The work file is never written through a link that holds its name: the link goes, the file
// it leads to keeps its bytes; a writing open of the link is refused.
TEST_F(WindowsDosFilesTest, ALinkAtTheWorkFilesNameIsReplacedNeverWrittenThrough) {
  folder.Write("SOMEONE.DAT", "someone's");
  constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  // Making a symbolic link can need a right or a setting that the machine lacks; the test is then
  // skipped, not failed.
  if (!CreateSymbolicLinkW(folder.Path("FONTMEND.TMP").c_str(), folder.Path("SOMEONE.DAT").c_str(),
                           kUnprivileged)) {
    GTEST_SKIP() << "no symbolic link here: error " << GetLastError();
  }
  // Refused (Windows: a reparse point; Wine does not list its links at all: not found).
  FileHandle handle{};
  EXPECT_NE(files.Open(Name("FONTMEND.TMP"), Access::kReadWrite, handle),
            program::FileError::kNone);
  ASSERT_EQ(files.CreateNew(Name("FONTMEND.TMP"), handle), program::FileError::kNone);
  std::size_t count = 0;
  EXPECT_EQ(files.Write(handle, 0, "ours", 4, count), program::FileError::kNone);
  EXPECT_EQ(files.Close(handle), program::FileError::kNone);
  // The name must now be an ordinary file. A failed call returns a value with all bits set, the
  // reparse bit among them, so a missing file does not pass either.
  EXPECT_EQ(GetFileAttributesW(folder.Path("FONTMEND.TMP").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT,
            0u);
  EXPECT_EQ(folder.Read("FONTMEND.TMP"), "ours");
  // Had the work file been opened through the link, this file would have been emptied or would now
  // begin with ours.
  EXPECT_EQ(folder.Read("SOMEONE.DAT"), "someone's");
}

// No alias takes a name that another entry has as written or from the volume, whichever of
// them the listing gives first.
// A folder held is the folder every later name in it reaches: it cannot be renamed or removed
// while held, and where Windows lets its parent be renamed (Wine does), a folder made at the
// old path is never reached.
TEST_F(WindowsDosFilesTest, AHeldFolderIsTheOneReachedWhateverThePathLeadsToLater) {
  fs::create_directories(folder.Path("OUTER/FONTS"));
  folder.Write("OUTER/FONTS/WFNBOSS.EXE", "held");
  // The argument names a file, and it is the folder of that file which is held. The path is walked
  // now, and later names in the folder start from what was found.
  ASSERT_EQ(files.HoldFolderOf(Name("OUTER\\FONTS\\WFNBOSS.EXE")), program::FileError::kNone);
  EXPECT_FALSE(
      MoveFileExW(folder.Path("OUTER/FONTS").c_str(), folder.Path("OUTER/MOVED").c_str(), 0));
  EXPECT_FALSE(RemoveDirectoryW(folder.Path("OUTER/FONTS").c_str()));
  // Where the parent can be moved, a second OUTER/FONTS takes the old path, with other contents.
  // Where it cannot, the checks below hold as well, since OTHER.EXE is then not made at all.
  if (MoveFileExW(folder.Path("OUTER").c_str(), folder.Path("GONE").c_str(), 0)) {
    fs::create_directories(folder.Path("OUTER/FONTS"));
    folder.Write("OUTER/FONTS/WFNBOSS.EXE", "impostor");
    folder.Write("OUTER/FONTS/OTHER.EXE", "impostor");
  }
  FileHandle handle{};
  // If the second folder was made, the path now leads there. Reading held and not impostor shows
  // that the name was looked up from the folder kept open.
  ASSERT_EQ(files.Open(Name("OUTER\\FONTS\\WFNBOSS.EXE"), Access::kReadWrite, handle),
            program::FileError::kNone);
  char data[16] = {};
  std::size_t count = 0;
  EXPECT_EQ(files.Read(handle, 0, data, sizeof data, count), program::FileError::kNone);
  EXPECT_EQ(std::string(data, count), "held");
  EXPECT_EQ(files.Close(handle), program::FileError::kNone);
  // OTHER.EXE is at most in the second folder, so finding it would mean that the path had been
  // walked again.
  EXPECT_EQ(files.Open(Name("OUTER\\FONTS\\OTHER.EXE"), Access::kReadOnly, handle),
            program::FileError::kNotFound);
  ASSERT_EQ(files.CreateNew(Name("OUTER\\FONTS\\FONTMEND.TMP"), handle), program::FileError::kNone);
  EXPECT_EQ(files.Close(handle), program::FileError::kNone);
  std::vector<FileMatch> matches;
  // The two matches are the first file and the work file just made, so creating and listing use
  // the held folder as well.
  ASSERT_EQ(files.FindFiles(Name("OUTER\\FONTS\\*.*", true), matches), program::FileError::kNone);
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[0].name.components.back(), "FONTMEND.TMP");
  EXPECT_EQ(matches[1].name.components.back(), "WFNBOSS.EXE");

  // Holding another folder lets the first one go.
  ASSERT_EQ(files.HoldFolderOf(Name("WFNBOSS.EXE")), program::FileError::kNone);
  // The first folder is now under GONE or still under OUTER. The same kind of move that was
  // refused above must succeed once the folder is let go.
  const fs::path held =
      fs::exists(folder.Path("GONE")) ? folder.Path("GONE") : folder.Path("OUTER");
  EXPECT_TRUE(MoveFileExW((held / "FONTS").c_str(), (held / "MOVED").c_str(), 0));
}

// A walk refused is held too: the folder made afterwards is not reached until another is held.
TEST_F(WindowsDosFilesTest, AHeldRefusalAnswersForItsFolder) {
  EXPECT_EQ(files.HoldFolderOf(Name("LATER\\WFNBOSS.EXE")), program::FileError::kPathNotFound);
  fs::create_directory(folder.Path("LATER"));
  folder.Write("LATER/WFNBOSS.EXE", "x");
  folder.Write("HERE.EXE", "x");
  FileHandle handle{};
  // The folder exists by now, but the refusal still answers for it, so a series of operations on
  // one folder gets one consistent answer.
  EXPECT_EQ(files.Open(Name("LATER\\WFNBOSS.EXE"), Access::kReadOnly, handle),
            program::FileError::kPathNotFound);
  EXPECT_EQ(files.Create(Name("LATER\\NEW.EXE")), program::FileError::kPathNotFound);
  // The refusal stands for its own folder alone; names elsewhere are looked up as usual.
  ASSERT_EQ(files.Open(Name("HERE.EXE"), Access::kReadOnly, handle), program::FileError::kNone);
  EXPECT_EQ(files.Close(handle), program::FileError::kNone);
  // Holding the folder again walks the path anew, and this time the result replaces the refusal.
  ASSERT_EQ(files.HoldFolderOf(Name("LATER\\WFNBOSS.EXE")), program::FileError::kNone);
  ASSERT_EQ(files.Open(Name("LATER\\WFNBOSS.EXE"), Access::kReadOnly, handle),
            program::FileError::kNone);
  EXPECT_EQ(files.Close(handle), program::FileError::kNone);
}

// The file held is the file renamed and deleted: the name goes, the handle stays open.
TEST_F(WindowsDosFilesTest, TheFileHeldIsTheFileRenamedAndDeleted) {
  folder.Write("Long Original Name.exe", "original");
  ASSERT_EQ(files.HoldFolderOf(Name("WFNBOSS.EXE")), program::FileError::kNone);
  std::vector<FileMatch> matches;
  ASSERT_EQ(files.FindFiles(Name("LONG*.EXE", true), matches), program::FileError::kNone);
  ASSERT_EQ(matches.size(), 1u);
  const FullName original = matches[0].name;  // by the volume's short name
  FileHandle handle{};
  ASSERT_EQ(files.Open(original, Access::kReadOnly, handle), program::FileError::kNone);
  // The handle says which file is meant, the first name where it is expected and the second where
  // it goes. The short name is enough to move the entry with the long one.
  ASSERT_EQ(files.RenameHeld(handle, original, Name("$FNBOSS.EXE")), program::FileError::kNone);
  EXPECT_FALSE(fs::exists(folder.Path("Long Original Name.exe")));
  EXPECT_TRUE(fs::exists(folder.Path("$FNBOSS.EXE")));

  ASSERT_EQ(files.DeleteHeld(handle, Name("$FNBOSS.EXE")), program::FileError::kNone);
  char data[16] = {};
  std::size_t count = 0;
  // Deleting takes away the name, not the open file: the handle still reads the old bytes until it
  // is closed.
  EXPECT_EQ(files.Read(handle, 0, data, sizeof data, count), program::FileError::kNone);
  EXPECT_EQ(std::string(data, count), "original");
  EXPECT_EQ(files.Close(handle), program::FileError::kNone);
  // Looked at only after Close, because Windows can keep a deleted file's name in the folder until
  // the last handle is closed.
  EXPECT_FALSE(fs::exists(folder.Path("$FNBOSS.EXE")));
  EXPECT_FALSE(fs::exists(folder.Path("Long Original Name.exe")));

  // The work file too, which is held open for writing.
  ASSERT_EQ(files.CreateNew(Name("FONTMEND.TMP"), handle), program::FileError::kNone);
  EXPECT_EQ(files.Write(handle, 0, "patched", 7, count), program::FileError::kNone);
  ASSERT_EQ(files.RenameHeld(handle, Name("FONTMEND.TMP"), Name("WFNBOSS.EXE")),
            program::FileError::kNone);
  EXPECT_EQ(files.Close(handle), program::FileError::kNone);
  EXPECT_EQ(folder.Read("WFNBOSS.EXE"), "patched");
  EXPECT_FALSE(fs::exists(folder.Path("FONTMEND.TMP")));
}

// What happened to the name since the open, and what each of DeleteHeld and RenameHeld (to
// NEW.EXE) must answer; a refusal changes nothing.
TEST_F(WindowsDosFilesTest, AHeldFileWhoseNameChangedIsNeitherRenamedNorDeleted) {
  struct Case {
    const char* what;
    void (*since)(const CurrentTempFolder& folder);
    program::FileError deleted;
    program::FileError renamed;
  };
  // The last two rows show where the calls differ: a taken NEW.EXE does not matter to a delete,
  // and the read-only attribute stops a delete but not a rename.
  const Case cases[] = {
      {"given to another file",
       [](const CurrentTempFolder& folder) {
         // Windows lets an open file be moved only if its handle shares deletion. Afterwards the
         // handle leads to AWAY.EXE, while the name leads to the new file.
         ASSERT_TRUE(folder.Move("WFNBOSS.EXE", "AWAY.EXE"));
         folder.Write("WFNBOSS.EXE", "another");
       },
       program::FileError::kChanged, program::FileError::kChanged},
      {"gone",
       [](const CurrentTempFolder& folder) { ASSERT_TRUE(folder.Move("WFNBOSS.EXE", "AWAY.EXE")); },
       program::FileError::kChanged, program::FileError::kChanged},
      {"the new name taken", [](const CurrentTempFolder& folder) { folder.Write("new.exe", "x"); },
       program::FileError::kNone, program::FileError::kExists},
      {"read-only", [](const CurrentTempFolder& folder) { folder.MakeReadOnly("WFNBOSS.EXE"); },
       program::FileError::kAccessDenied, program::FileError::kNone},
  };
  // Names and lengths: the file held open is not shared with a reader that shares no deleting.
  auto contents = [&] {
    // A map is ordered by name, so two listings compare equal whatever order the folder gives its
    // entries in.
    std::map<std::string, std::uintmax_t> lengths;
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
      lengths[entry.path().filename().string()] = entry.file_size();
    }
    return lengths;
  };
  for (const Case& row : cases) {
    // Each row starts twice from a fresh folder, since a delete or rename that succeeds would
    // spoil the setup for the other call.
    for (const bool deleting : {true, false}) {
      SCOPED_TRACE(std::string(row.what) + (deleting ? ", deleted" : ", renamed"));
      for (const auto& entry : fs::directory_iterator(folder.Path())) {
        // The read-only row leaves its attribute behind, and Windows refuses to delete such a file
        // until it is cleared.
        SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove(entry.path());
      }
      folder.Write("WFNBOSS.EXE", "held");
      ASSERT_EQ(files.HoldFolderOf(Name("WFNBOSS.EXE")), program::FileError::kNone);
      FileHandle handle{};
      ASSERT_EQ(files.Open(Name("WFNBOSS.EXE"), Access::kReadOnly, handle),
                program::FileError::kNone);
      row.since(folder);
      // Taken after since has run, so that a difference can only come from the call under test.
      const auto before = contents();
      const program::FileError want = deleting ? row.deleted : row.renamed;
      EXPECT_EQ(deleting ? files.DeleteHeld(handle, Name("WFNBOSS.EXE"))
                         : files.RenameHeld(handle, Name("WFNBOSS.EXE"), Name("NEW.EXE")),
                want);
      EXPECT_EQ(files.Close(handle), program::FileError::kNone);
      if (want != program::FileError::kNone) {
        EXPECT_EQ(contents(), before);
      }
    }
  }
}

// A write changes the identity even when it keeps the length and the last write time is put
// back, as a copy that keeps the times does.
TEST_F(WindowsDosFilesTest, AWriteChangesTheIdentityWhateverTheLastWriteTime) {
  folder.Write("WFNBOSS.EXE", "original");
  FileHandle handle{};
  ASSERT_EQ(files.Open(Name("WFNBOSS.EXE"), Access::kReadWrite, handle), program::FileError::kNone);
  // The file is identified once by handle and once by name. The two must agree, or a file just
  // opened would already look changed.
  FileIdentity before{};
  ASSERT_EQ(files.Identify(handle, before), program::FileError::kNone);
  FileIdentity named{};
  ASSERT_EQ(files.IdentifyName(Name("WFNBOSS.EXE"), named), program::FileError::kNone);
  EXPECT_TRUE(SameUnchangedFile(before, named));
  // Attributes alone: no sharing asked of the open file.
  HANDLE times =
      CreateFileW(folder.Path("WFNBOSS.EXE").c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                  0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(times, INVALID_HANDLE_VALUE);
  FILETIME written{};
  ASSERT_TRUE(GetFileTime(times, nullptr, nullptr, &written));
  Sleep(20);  // past the host clock's tick, which the change time counts in
  std::size_t count = 0;
  // original and ORIGINAL are both eight bytes long, so the length does not give the write away.
  ASSERT_EQ(files.Write(handle, 0, "ORIGINAL", 8, count), program::FileError::kNone);
  ASSERT_TRUE(SetFileTime(times, nullptr, nullptr, &written));
  FILETIME now{};
  // Read back to make sure that the old time really stands; otherwise the identities could differ
  // by the last write time alone, and the test would prove nothing.
  ASSERT_TRUE(GetFileTime(times, nullptr, nullptr, &now));
  EXPECT_EQ(CompareFileTime(&now, &written), 0);
  CloseHandle(times);
  FileIdentity after{};
  ASSERT_EQ(files.Identify(handle, after), program::FileError::kNone);
  EXPECT_EQ(after.length, before.length);
  EXPECT_FALSE(SameUnchangedFile(before, after));
  // Asking by name must give the identity as it is after the write, not the one found by the
  // earlier call.
  ASSERT_EQ(files.IdentifyName(Name("WFNBOSS.EXE"), named), program::FileError::kNone);
  EXPECT_TRUE(SameUnchangedFile(after, named));
  EXPECT_EQ(files.Close(handle), program::FileError::kNone);
}

}  // namespace
}  // namespace platform
