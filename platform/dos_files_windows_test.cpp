// The DOS file services on Windows' own drives, on real folders (under Wine here).
#include "platform/dos_files_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/wide_text_windows.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// A fresh folder with an 8.3 name under the temporary folder, made the current directory while
// the test runs (the file services take the current directories when they start); removed with
// everything in it.
class CurrentTempFolder {
 public:
  // Makes the folder, then remembers the old current directory before entering the new one, so
  // that the destructor can go back.
  CurrentTempFolder() {
    // Tests run in parallel, each in a process of its own.
    wchar_t name[16];
    // The low 24 bits of the process id print as six hex digits, so the name is always eight
    // characters: id 42 gives FM00002A. Without the mask a larger id could outgrow an 8.3 name.
    swprintf(name, 16, L"FM%06lX", GetCurrentProcessId() & 0xFFFFFF);
    path_ = fs::temp_directory_path() / name;
    // create_directory answers false for a folder that already exists; throwing then keeps
    // leftover files of an earlier run out of the test.
    if (!fs::create_directory(path_)) throw std::runtime_error("a stale " + path_.string());
    previous_ = fs::current_path();
    fs::current_path(path_);
  }
  ~CurrentTempFolder() {
    std::error_code ignored;
    // The current directory must leave the folder first: Windows does not remove a folder that is
    // a process's current directory.
    fs::current_path(previous_, ignored);
    // Windows refuses to delete a read-only file, so the attributes are reset throughout the tree
    // before remove_all; otherwise a file from MakeReadOnly would keep the folder alive.
    for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
      SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    fs::remove_all(path_, ignored);
  }
  fs::path Path(const std::string& name = "") const { return name.empty() ? path_ : path_ / name; }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void MakeReadOnly(const std::string& name) const {
    SetFileAttributesW(Path(name).c_str(), FILE_ATTRIBUTE_READONLY);
  }
  // The folder as DOS names it: the volume's short names, in upper case.
  std::string DosPath() const {
    wchar_t shortPath[MAX_PATH] = {};
    const DWORD length = GetShortPathNameW(path_.c_str(), shortPath, MAX_PATH);
    // The length returned leaves out the closing null; a failed call returns 0 and so gives an
    // empty string.
    std::string text = Narrow(std::wstring(shortPath, length));
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 0x7F can be.
    for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
  }

 private:
  fs::path path_;
  fs::path previous_;
};

class WindowsDosFilesTest : public ::testing::Test {
 protected:
  // Completes a name against the drives that files took at its start, so a bare name lands in the
  // temporary folder. Pass true for wildcards when the name is a pattern. A completion error fails
  // the test but does not stop it.
  FullName Name(const std::string& name, bool wildcards = false) {
    const NameResult result = CompleteName(name, files.Drives(), wildcards);
    EXPECT_EQ(result.error, kNoError) << name;
    return result.name;
  }

  // The order of these two matters: folder is built first, so that files finds it as the current
  // directory, and is destroyed last, after files has gone.
  CurrentTempFolder folder;
  WindowsDosFiles files;
};

TEST_F(WindowsDosFilesTest, TheCurrentDriveAndDirectoryComeFirstInDosNames) {
  const DriveTable drives = files.Drives();
  ASSERT_FALSE(drives.empty());
  const std::string dosPath = folder.DosPath();  // "C:\USERS\ROOT\TEMP\FM00002A"
  // The path is kept without drive or leading backslash, so both are put back before comparing.
  EXPECT_EQ(std::string(1, drives.front().drive) + ":\\" + drives.front().path, dosPath);
  const DWORD letters = GetLogicalDrives();
  for (const DosCurrentDirectory& drive : drives) {
    // Bit 0 of the mask stands for A, so drive C is tested with 1 << 2, which is 4.
    EXPECT_NE(letters & (1u << (drive.drive - 'A')), 0u) << drive.drive;
  }
  // The loop shows that no drive is invented; the equal count shows that none is left out.
  EXPECT_EQ(static_cast<std::size_t>(__builtin_popcount(letters)), drives.size());
  // A relative name is on the current drive, from its current directory.
  folder.Write("WFNBOSS.EXE", "x");
  FileHandle handle{};
  ASSERT_EQ(files.Open(Name("WFNBOSS.EXE"), Access::kReadOnly, handle), FileError::kNone);
  EXPECT_EQ(files.Close(handle), FileError::kNone);
}

TEST_F(WindowsDosFilesTest, LongNamesAnswerToTheVolumesShortNames) {
  fs::create_directory(folder.Path("Corel Draw Fonts"));
  folder.Write("Corel Draw Fonts/WFNBOSS.EXE", "in a long folder");
  folder.Write("LongFileName.txt", "long");
  folder.Write("readme.txt", "short");
  wchar_t shortFolder[MAX_PATH] = {};
  // The short name is asked of the volume instead of being written here, since the number after
  // the tilde depends on what the folder already holds.
  GetShortPathNameW(folder.Path("Corel Draw Fonts").c_str(), shortFolder, MAX_PATH);
  const std::string shortName = Narrow(fs::path(shortFolder).filename().wstring());
  std::string dosFolder = shortName;
  for (char& c : dosFolder) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  ASSERT_NE(dosFolder, "CORELDRAWFONTS");

  FileHandle handle{};
  ASSERT_EQ(files.Open(Name(dosFolder + "\\WFNBOSS.EXE"), Access::kReadOnly, handle),
            FileError::kNone);
  EXPECT_EQ(files.Close(handle), FileError::kNone);
  std::vector<FileMatch> matches;
  ASSERT_EQ(files.FindFiles(Name("*.TXT", true), matches), FileError::kNone);
  std::vector<std::string> names;
  for (const FileMatch& match : matches) names.push_back(match.name.components.back());
  // Sorted so that the checks do not depend on the order of the folder: the alias beginning with L
  // comes before README.TXT.
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[1], "README.TXT");
  EXPECT_NE(names[0], "LONGFILENAME.TXT");
  EXPECT_EQ(names[0].substr(names[0].size() - 4), ".TXT");
}

TEST(WindowsNameEntriesTest, ShortNameElseOwnNameElseAnAlias) {
  // Builds a folder entry by hand, so that NameEntries can be tested without a volume. An empty
  // alternate stands for an entry without a short name.
  auto found = [](const wchar_t* name, const wchar_t* alternate, DWORD attributes) {
    WIN32_FIND_DATAW data{};
    wcscpy(data.cFileName, name);
    wcscpy(data.cAlternateFileName, alternate);
    data.dwFileAttributes = attributes;
    return data;
  };
  const std::vector<WindowsEntry> entries = NameEntries({
      found(L".", L"", FILE_ATTRIBUTE_DIRECTORY),
      found(L"..", L"", FILE_ATTRIBUTE_DIRECTORY),
      found(L"Corel Draw", L"CORELD~2", FILE_ATTRIBUTE_DIRECTORY),  // the volume's own
      found(L"readme.txt", L"", FILE_ATTRIBUTE_NORMAL),
      found(L"LongFileName.txt", L"", FILE_ATTRIBUTE_NORMAL),  // a volume without short names
      found(L"Caf\u00e9.txt", L"", FILE_ATTRIBUTE_NORMAL),
  });
  // Six entries go in and four come out: "." and ".." are dropped, and the rest keep their order.
  ASSERT_EQ(entries.size(), 4u);
  // The number 2 stays although no CORELD~1 is in the list: a volume's short name is taken as it
  // is, not made again.
  EXPECT_EQ(entries[0].dosName, "CORELD~2");
  EXPECT_EQ(entries[1].dosName, "README.TXT");
  // The first six letters, a tilde and the first free number, with the extension kept:
  // LONGFI~1.TXT.
  EXPECT_EQ(entries[2].dosName, "LONGFI~1.TXT");
  // U+00E9 is 0x82 in CP437, and it stays as it is because only a-z are put in upper case.
  EXPECT_EQ(entries[3].dosName, "CAF\x82.TXT");
}

TEST_F(WindowsDosFilesTest, TheReadOnlyAttributeRefusesWritesAndDeletesButNotARename) {
  folder.Write("LOCKED.EXE", "kept");
  folder.MakeReadOnly("LOCKED.EXE");
  FileHandle handle{};
  EXPECT_EQ(files.Open(Name("LOCKED.EXE"), Access::kWriteOnly, handle), FileError::kAccessDenied);
  EXPECT_EQ(files.Open(Name("LOCKED.EXE"), Access::kReadWrite, handle), FileError::kAccessDenied);
  EXPECT_EQ(files.CreateNew(Name("LOCKED.EXE"), handle), FileError::kAccessDenied);
  std::vector<FileMatch> matches;
  ASSERT_EQ(files.FindFiles(Name("LOCKED.EXE"), matches), FileError::kNone);
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_TRUE(matches[0].readOnly);
  EXPECT_EQ(files.Delete(matches[0]), FileError::kAccessDenied);
  EXPECT_EQ(folder.Read("LOCKED.EXE"), "kept");
  EXPECT_EQ(files.Rename(Name("LOCKED.EXE"), Name("MOVED.EXE")), FileError::kNone);
  EXPECT_EQ(folder.Read("MOVED.EXE"), "kept");

  folder.Write("Open Me Long.exe", "writable");  // found and deleted by its short name
  // The same vector is used again; one match here also shows that FindFiles does not add to the
  // earlier result.
  ASSERT_EQ(files.FindFiles(Name("OPEN*.EXE", true), matches), FileError::kNone);
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_FALSE(matches[0].readOnly);
  EXPECT_EQ(files.Delete(matches[0]), FileError::kNone);
  EXPECT_FALSE(fs::exists(folder.Path("Open Me Long.exe")));
}

TEST_F(WindowsDosFilesTest, RenamesNeverReplaceAFile) {
  folder.Write("FROM.EXE", "from");
  folder.Write("to.exe", "to");  // another case is the same name
  EXPECT_EQ(files.Rename(Name("FROM.EXE"), Name("TO.EXE")), FileError::kExists);
  EXPECT_EQ(folder.Read("FROM.EXE"), "from");
  EXPECT_EQ(folder.Read("to.exe"), "to");
  EXPECT_EQ(files.Rename(Name("NONE.EXE"), Name("NEW.EXE")), FileError::kNotFound);
}

TEST_F(WindowsDosFilesTest, TheWorkFileIsAlwaysNewAndItsBytesReachTheDisk) {
  folder.Write("FONTMEND.TMP", "a stale work file, longer than the new one");
  FileIdentity stale{};
  // Taken before CreateNew, which removes the stale file and with it the name's old identity.
  ASSERT_EQ(files.IdentifyName(Name("FONTMEND.TMP"), stale), FileError::kNone);
  FileHandle work{};
  ASSERT_EQ(files.CreateNew(Name("FONTMEND.TMP"), work), FileError::kNone);
  std::int64_t length = -1;
  ASSERT_EQ(files.Length(work, length), FileError::kNone);
  EXPECT_EQ(length, 0);
  std::size_t count = 0;
  EXPECT_EQ(files.Write(work, 0, "patched", 7, count), FileError::kNone);
  EXPECT_EQ(count, 7u);
  // Overwrites bytes 2 and 3 of "patched", giving "paTChed"; the read from offset 1 then returns
  // its last six bytes, fewer than the 16 asked for.
  EXPECT_EQ(files.Write(work, 2, "TC", 2, count), FileError::kNone);
  char data[16] = {};
  EXPECT_EQ(files.Read(work, 1, data, sizeof data, count), FileError::kNone);
  EXPECT_EQ(std::string(data, count), "aTChed");
  // Offset 7 is the length of the file: reading there succeeds with a count of 0 and is not an
  // error.
  EXPECT_EQ(files.Read(work, 7, data, sizeof data, count), FileError::kNone);
  EXPECT_EQ(count, 0u);  // the end of the file
  EXPECT_EQ(files.Flush(work), FileError::kNone);
  FileIdentity fresh{};
  ASSERT_EQ(files.Identify(work, fresh), FileError::kNone);
  // The lengths alone, 42 and 7, already tell the two apart, even if the volume gave the new file
  // the old number.
  EXPECT_FALSE(SameUnchangedFile(stale, fresh));
  EXPECT_EQ(files.Close(work), FileError::kNone);
  EXPECT_EQ(folder.Read("FONTMEND.TMP"), "paTChed");
  EXPECT_EQ(files.FlushFolder(Name("FONTMEND.TMP")), FileError::kNone);
}

TEST_F(WindowsDosFilesTest, MissingNamesFoldersAndDrivesAreRefusedByMeaning) {
  fs::create_directory(folder.Path("SUB"));
  FileHandle handle{};
  EXPECT_EQ(files.Open(Name("NONE.EXE"), Access::kReadOnly, handle), FileError::kNotFound);
  // A missing folder on the way and a missing last name are told apart: kPathNotFound here,
  // kNotFound above.
  EXPECT_EQ(files.Open(Name("NOWHERE\\NONE.EXE"), Access::kReadOnly, handle),
            FileError::kPathNotFound);
  EXPECT_EQ(files.Open(Name("SUB"), Access::kReadOnly, handle), FileError::kIsFolder);
  std::vector<FileMatch> matches;
  EXPECT_EQ(files.FindFiles(Name("NOWHERE\\*.*", true), matches), FileError::kPathNotFound);
  EXPECT_EQ(files.Create(Name("NOWHERE\\NEW.TXT")), FileError::kPathNotFound);
  // A drive letter Windows does not have.
  const DWORD letters = GetLogicalDrives();
  // Tries the first free letter from B to Y only; when all are taken, nothing is checked.
  for (char letter = 'B'; letter <= 'Y'; ++letter) {
    if ((letters & (1u << (letter - 'A'))) != 0) continue;
    FullName elsewhere{letter, std::string(1, letter) + ":\\A.EXE", {"A.EXE"}};
    EXPECT_EQ(files.Open(elsewhere, Access::kReadOnly, handle), FileError::kPathNotFound);
    break;
  }
  // Starts at -1, so that the 0 expected below must have been written by the call.
  int count = -1;
  EXPECT_EQ(files.HostNamesOf(Name("NONE.EXE"), count), FileError::kNone);
  EXPECT_EQ(count, 0);
}

TEST_F(WindowsDosFilesTest, CreateNeverEmptiesAFileThatIsThere) {
  folder.Write("WFNBOSS.EXE", "someone's");
  EXPECT_EQ(files.Create(Name("WFNBOSS.EXE")), FileError::kNone);
  EXPECT_EQ(folder.Read("WFNBOSS.EXE"), "someone's");
  EXPECT_EQ(files.Create(Name("$FNBOSS.EXE")), FileError::kNone);
  EXPECT_TRUE(fs::exists(folder.Path("$FNBOSS.EXE")));
  EXPECT_EQ(fs::file_size(folder.Path("$FNBOSS.EXE")), 0u);
}

// The work file is never written through a link that holds its name: the link goes, the file
// it leads to keeps its bytes; a writing open of the link is refused.
TEST_F(WindowsDosFilesTest, ALinkAtTheWorkFilesNameIsReplacedNeverWrittenThrough) {
  folder.Write("SOMEONE.DAT", "someone's");
  constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  if (!CreateSymbolicLinkW(folder.Path("FONTMEND.TMP").c_str(), folder.Path("SOMEONE.DAT").c_str(),
                           kUnprivileged)) {
    GTEST_SKIP() << "no symbolic link here: error " << GetLastError();
  }
  // Refused (Windows: a reparse point; Wine does not list its links at all: not found).
  FileHandle handle{};
  EXPECT_NE(files.Open(Name("FONTMEND.TMP"), Access::kReadWrite, handle), FileError::kNone);
  ASSERT_EQ(files.CreateNew(Name("FONTMEND.TMP"), handle), FileError::kNone);
  std::size_t count = 0;
  EXPECT_EQ(files.Write(handle, 0, "ours", 4, count), FileError::kNone);
  EXPECT_EQ(files.Close(handle), FileError::kNone);
  // GetFileAttributesW describes a link itself, not its target, so a link left in place would show
  // the bit. A missing file would fail too, since its error value has every bit set.
  EXPECT_EQ(GetFileAttributesW(folder.Path("FONTMEND.TMP").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT,
            0u);
  EXPECT_EQ(folder.Read("FONTMEND.TMP"), "ours");
  EXPECT_EQ(folder.Read("SOMEONE.DAT"), "someone's");
}

}  // namespace
}  // namespace platform
