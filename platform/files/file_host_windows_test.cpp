// The Windows host's calls on Windows' own drives, on real folders (under Wine here).
#include "platform/files/file_host_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/files/name_table.h"
#include "platform/wide_text_windows.h"
#include "tests/support/current_temp_folder_windows.h"
#include "tests/support/file_host_contract.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Runs the Windows host on real folders below a temporary folder that is the process's current
// directory. Tests set up files through the folder helper, std::filesystem or Win32, act through
// the host, and check the result from the other side again, so that the host is not its own only
// witness. Folders reached through Open are walked by handle from the drive's root and stay held
// until the destructor body closes them, which runs while the host and the temporary folder still
// exist. Further down, an adapter presents one folder as a whole drive, and the contract shared by
// the hosts runs on that.
class WindowsFileHostTest : public ::testing::Test {
 protected:
  ~WindowsFileHostTest() override {
    for (HostFolder held : folders_) host.CloseFolder(held);
  }

  // The folder at relative below the test's folder, walked from its drive's root by host names;
  // closed when the test ends.
  HostFolder Open(const fs::path& relative = "") {
    // An empty relative takes the test folder's path as it is, because joining an empty path would
    // add a trailing separator and with it an empty last component.
    const fs::path path = relative.empty() ? folder.Path() : folder.Path() / relative;
    HostFolder at{};
    // The first character of the path must be a drive letter. The test folder therefore has to lie
    // on a lettered drive, not on a share.
    EXPECT_EQ(host.OpenDrive(static_cast<char>(towupper(path.wstring()[0])), at),
              program::FileError::kNone);
    // Every folder on the way is kept, not just the last. Open("OUTER/FONTS") thus holds OUTER and
    // the test folder as well until the test ends.
    folders_.push_back(at);
    // relative_path() leaves out "C:" and the backslash after it, which OpenDrive has dealt with
    // already, so each component is one name for one OpenFolder call.
    for (const fs::path& component : path.relative_path()) {
      if (component.empty()) continue;
      HostFolder next{};
      EXPECT_EQ(host.OpenFolder(at, Narrow(component.wstring()), next), program::FileError::kNone)
          << component;
      folders_.push_back(next);
      at = next;
    }
    return at;
  }
  // Without follow, a link is described itself. A failed look is reported but does not stop the
  // test, and the entry then comes back as it was built.
  HostEntry Look(HostFolder in, const std::string& name, bool follow = false) {
    HostEntry entry;
    EXPECT_EQ(host.LookAt(in, name, follow, entry), program::FileError::kNone) << name;
    return entry;
  }
  // One read from offset 0 into 64 bytes: enough for the few letters these tests write, while a
  // longer file would come back cut.
  std::string ReadAll(FileHandle file) {
    char data[64] = {};
    std::size_t count = 0;
    EXPECT_EQ(host.Read(file, 0, data, sizeof data, count), program::FileError::kNone);
    return std::string(data, count);
  }

  // The order of these two matters. The host takes the current directory once, when it is built,
  // so the temporary folder must have become current before that. On the way out the host goes
  // first, before the folder it worked in.
  testsupport::CurrentTempFolder folder;
  WindowsFileHost host;

 private:
  std::vector<HostFolder> folders_;
};

TEST_F(WindowsFileHostTest, TheCurrentDriveAndDirectoryComeFirstInDosNames) {
  const DriveTable drives = host.Drives();
  ASSERT_FALSE(drives.empty());
  // The table keeps the path without drive, colon and first backslash, so these are put back
  // before comparing with a full DOS path.
  EXPECT_EQ(std::string(1, drives.front().drive) + ":\\" + drives.front().path, folder.DosPath());
  const DWORD letters = GetLogicalDrives();
  for (const DosCurrentDirectory& drive : drives) {
    // Bit 0 stands for A, so C is tested with 1 << 2, which is 4.
    EXPECT_NE(letters & (1u << (drive.drive - 'A')), 0u) << drive.drive;
  }
  // As many entries as set bits, together with the check above, means that no lettered drive is
  // left out. A share on a borrowed letter would add one more, but the current directory here is
  // on a lettered drive.
  EXPECT_EQ(static_cast<std::size_t>(__builtin_popcount(letters)), drives.size());

  HostFolder root{};
  // One letter that Windows leaves free is enough. Where B to Y are all in use, nothing is checked
  // here.
  for (char letter = 'B'; letter <= 'Y'; ++letter) {
    if ((letters & (1u << (letter - 'A'))) != 0) continue;
    EXPECT_EQ(host.OpenDrive(letter, root), program::FileError::kPathNotFound) << letter;
    break;
  }
}

// The full paths the host takes, split into the root its calls open in the \\?\ form and the
// components below it; a share keeps its server and name in its root.
TEST(WindowsHostPaths, APathIsItsRootInTheLongFormAndTheComponentsBelow) {
  struct Case {
    std::wstring path;
    bool splits;
    std::wstring root;
    wchar_t letter;
    std::vector<std::wstring> components;
  };
  // The accepted rows cover a bare root, a lower-case letter that becomes upper case, forward,
  // doubled and trailing separators that add no empty component, and paths already in the long
  // form. The refused ones are a server without a share, a pipe, a volume named by its identifier,
  // and paths relative to a folder or to a drive's current directory.
  const std::vector<Case> cases = {
      {L"C:\\", true, L"\\\\?\\C:\\", L'C', {}},
      {L"d:\\Corel\\WFN", true, L"\\\\?\\D:\\", L'D', {L"Corel", L"WFN"}},
      {L"E:/games//old/", true, L"\\\\?\\E:\\", L'E', {L"games", L"old"}},
      {L"\\\\?\\C:\\Very\\Deep", true, L"\\\\?\\C:\\", L'C', {L"Very", L"Deep"}},
      {L"\\\\server\\games\\corel\\wfn",
       true,
       L"\\\\?\\UNC\\server\\games\\",
       0,
       {L"corel", L"wfn"}},
      {L"\\\\?\\UNC\\server\\games", true, L"\\\\?\\UNC\\server\\games\\", 0, {}},
      {L"\\\\server", false, L"", 0, {}},
      {L"\\\\.\\pipe\\name", false, L"", 0, {}},
      {L"\\\\?\\Volume{0}\\x", false, L"", 0, {}},
      {L"relative\\path", false, L"", 0, {}},
      {L"C:relative", false, L"", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.path));
    const std::optional<HostRootPath> split = SplitHostPath(c.path);
    // Must stop the row when it fails: the comparisons below read through the optional.
    ASSERT_EQ(split.has_value(), c.splits);
    if (!split) continue;
    EXPECT_EQ(split->root, c.root);
    EXPECT_EQ(split->letter, c.letter);
    EXPECT_EQ(split->components, c.components);
  }
}

TEST(WindowsHostPaths, AShareStandsOnTheFirstLetterFromCThatWindowsLeavesFree) {
  // Builds a mask shaped like that of GetLogicalDrives: "CD" gives 4 | 8 = 12, for which the
  // answer is E.
  const auto bits = [](const std::string& letters) {
    DWORD mask = 0;
    for (char letter : letters) mask |= 1u << (letter - 'A');
    return mask;
  };
  EXPECT_EQ(FreeDriveLetter(bits("CD")), 'E');
  // B is free here too, but the search starts at C, and C is taken, so D is the answer.
  EXPECT_EQ(FreeDriveLetter(bits("ACZ")), 'D');
  EXPECT_EQ(FreeDriveLetter(bits("")), 'C');
  // C to Z are all taken. A and B are free and still not offered, hence 0.
  EXPECT_EQ(FreeDriveLetter(bits("CDEFGHIJKLMNOPQRSTUVWXYZ")), 0);
}

// A current directory on a share without a letter is offered on a free letter, not as a silent
// C:\; where the share cannot be reached (Wine has none), at its root.
TEST_F(WindowsFileHostTest, AShareAsTheCurrentDirectoryComesFirstOnAFreeLetter) {
  // A server name that is not expected to resolve. Building the host must succeed all the same and
  // still give the share its letter.
  const WindowsFileHost there(L"\\\\fontmend-nohost\\games\\corel");
  const DriveTable drives = there.Drives();
  const char letter = FreeDriveLetter(GetLogicalDrives());
  // The test needs a free letter from C on. With none, there would be nothing for the share to
  // stand on.
  ASSERT_NE(letter, 0);
  ASSERT_FALSE(drives.empty());
  EXPECT_EQ(drives.front().drive, letter);
  // The folder "corel" cannot be opened, so the walk falls back to the share's root, which is the
  // empty path.
  EXPECT_EQ(drives.front().path, "");
  // The share's entry comes on top of the lettered drives, which is all that the fixture's own
  // host lists.
  EXPECT_EQ(drives.size(), host.Drives().size() + 1);
  HostFolder root{};
  // The letter is known, yet its root cannot be reached. Only failure is asked for, since which
  // error comes back depends on how the network answers.
  EXPECT_NE(WindowsFileHost(L"\\\\fontmend-nohost\\games").OpenDrive(letter, root),
            program::FileError::kNone);
}

// Deeper than MAX_PATH (260 characters): the current directory is named, its folders opened and
// a file made, written, renamed, listed and deleted in the deepest, all through the \\?\ form
// and handles.
TEST_F(WindowsFileHostTest, AFolderDeeperThanMaxPathIsNamedAndWorkedIn) {
  // With this prefix CreateDirectoryW accepts paths beyond MAX_PATH, which the loop below needs
  // before the host is involved at all.
  std::wstring deep = L"\\\\?\\" + folder.Path().wstring();
  std::vector<std::string> components;
  for (int level = 1; level <= 10; ++level) {
    // Each name is 27 characters, the tenth 28. With their separators the ten add 9 * 28 + 29 =
    // 281, so the path passes 260 wherever the temporary folder lies. The spaces keep the names
    // from being DOS names themselves.
    const std::string name = "Font folder number " + std::to_string(level) + " of ten";
    components.push_back(name);
    deep += L"\\" + Widen(name);
    ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr)) << GetLastError();
  }
  // The four characters of the prefix are not counted.
  ASSERT_GT(deep.size() - 4, 260u);

  const WindowsFileHost there(deep);
  const DosCurrentDirectory current = there.Drives().front();
  // Drops the drive, colon and backslash, since the table's path has none of them.
  const std::string start = folder.DosPath().substr(3);
  ASSERT_TRUE(current.path.starts_with(start + "\\")) << current.path;
  const std::string below = current.path.substr(start.size() + 1);
  // Nine separators between ten names: every level is there, and the walk did not give up and fall
  // back to the root.
  EXPECT_EQ(std::count(below.begin(), below.end(), '\\'), 9) << below;
  EXPECT_EQ(below.find(' '), std::string::npos) << below;  // DOS names, not the long ones

  HostFolder at = Open();
  std::vector<HostFolder> walked;
  for (const std::string& name : components) {
    HostFolder next{};
    ASSERT_EQ(host.OpenFolder(at, name, next), program::FileError::kNone) << name;
    // Kept in a list of its own rather than the fixture's, because these folders must be closed
    // before the test removes them, not when it ends.
    walked.push_back(at = next);
  }
  FileHandle file{};
  ASSERT_EQ(host.CreateExclusive(at, "FONTMEND.TMP", &file), program::FileError::kNone);
  std::size_t count = 0;
  EXPECT_EQ(host.Write(file, 0, "patched", 7, count), program::FileError::kNone);
  // Renamed while still open for writing, so the handle has to keep working for the Close that
  // follows.
  EXPECT_EQ(host.RenameHeld(file, at, "FONTMEND.TMP", at, "WFNBOSS.EXE"),
            program::FileError::kNone);
  EXPECT_EQ(host.Close(file), program::FileError::kNone);
  std::vector<ListedName> names;
  ASSERT_EQ(host.List(at, names), program::FileError::kNone);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].name, "WFNBOSS.EXE");
  EXPECT_EQ(Look(at, "WFNBOSS.EXE").identity.length, 7);
  // Asked of Windows by the full long path, which shows that the folder reached by handles is the
  // one at that path.
  EXPECT_NE(GetFileAttributesW((deep + L"\\WFNBOSS.EXE").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(host.Delete(at, "WFNBOSS.EXE"), program::FileError::kNone);
  EXPECT_EQ(GetFileAttributesW((deep + L"\\WFNBOSS.EXE").c_str()), INVALID_FILE_ATTRIBUTES);
  // A held folder does not share its deletion, so RemoveDirectoryW below would fail while any of
  // these is open.
  for (HostFolder held : walked) host.CloseFolder(held);
  // The folders go from the deepest up: the test folder's removal walks no path that long.
  for (std::size_t level = components.size(); level > 0; --level) {
    EXPECT_TRUE(RemoveDirectoryW(deep.c_str())) << GetLastError();
    // Cuts the last component off, so that the next pass removes the parent. After ten passes the
    // test folder's own path is left.
    deep.resize(deep.rfind(L'\\'));
  }
}

// A current directory below a long name is named by the volume's short name, also where the
// path the process keeps spells it in another case.
TEST_F(WindowsFileHostTest, TheCurrentDirectoryBelowALongNameIsNamedByItsShortName) {
  fs::create_directories(folder.Path("Corel Draw Fonts/Sub"));
  const fs::path within = folder.Path("corel draw fonts/Sub");
  fs::current_path(within);
  // Built after the change of directory on purpose: the fixture's host took its current directory
  // earlier and does not notice the new one.
  const WindowsFileHost there;
  const DosCurrentDirectory current = there.Drives().front();
  const std::string expected =
      testsupport::CurrentTempFolder::DosPathOf(folder.Path("Corel Draw Fonts/Sub"));
  // Makes sure that the volume gave the long name a short one. Without a tilde in the expected
  // path, the comparison would say nothing about short names.
  ASSERT_NE(expected.find('~'), std::string::npos);
  EXPECT_EQ(std::string(1, current.drive) + ":\\" + current.path, expected);
}

// A folder held cannot be renamed or removed; where Windows lets its parent be renamed (Wine
// does), the folder held is the one reached, never a folder made at the old path.
TEST_F(WindowsFileHostTest, AFolderHeldIsTheOneReachedWhateverThePathLeadsToLater) {
  fs::create_directories(folder.Path("OUTER/FONTS"));
  folder.Write("OUTER/FONTS/WFNBOSS.EXE", "held");
  // Open holds OUTER on the way as well, so the rename of OUTER tried below meets a held folder
  // too.
  const HostFolder fonts = Open("OUTER/FONTS");
  EXPECT_FALSE(folder.Move("OUTER/FONTS", "OUTER/MOVED"));
  EXPECT_FALSE(RemoveDirectoryW(folder.Path("OUTER/FONTS").c_str()));
  // Both outcomes are accepted. Where the move works, a second tree with the same names is put at
  // the old path, so that a host going by path would find the wrong files.
  if (folder.Move("OUTER", "GONE")) {
    fs::create_directories(folder.Path("OUTER/FONTS"));
    folder.Write("OUTER/FONTS/WFNBOSS.EXE", "impostor");
    folder.Write("OUTER/FONTS/OTHER.EXE", "impostor");
  }
  FileHandle file{};
  ASSERT_EQ(host.OpenFile(fonts, "WFNBOSS.EXE", Access::kReadOnly, file),
            program::FileError::kNone);
  EXPECT_EQ(ReadAll(file), "held");
  EXPECT_EQ(host.Close(file), program::FileError::kNone);
  HostEntry entry;
  // OTHER.EXE exists only in the tree made later, if at all. Finding it would mean that the lookup
  // walked the path again instead of using the handle.
  EXPECT_EQ(host.LookAt(fonts, "OTHER.EXE", false, entry), program::FileError::kNotFound);

  host.CloseFolder(fonts);
  const fs::path held = folder.Exists("GONE") ? folder.Path("GONE") : folder.Path("OUTER");
  // The same kind of rename that was refused above goes through once the folder is closed, so it
  // was the handle that stood in its way.
  EXPECT_TRUE(MoveFileExW((held / "FONTS").c_str(), (held / "MOVED").c_str(), 0));
}

TEST_F(WindowsFileHostTest, OpenFolderRefusesWhatIsNoFolderByMeaning) {
  folder.Write("FILE.TXT", "x");
  fs::create_directory(folder.Path("SUB"));
  const HostFolder here = Open();
  struct Case {
    const char* name;
    program::FileError refusal;
  };
  // A name is one component below the held folder. The empty name, "..", a path with a separator
  // and a stream name count as names that nothing has, so none of them leads out of the folder or
  // into a file's streams. Only a name that exists but is a file gives kPathNotFound.
  for (const Case& row :
       {Case{"NOWHERE", program::FileError::kNotFound},
        Case{"FILE.TXT", program::FileError::kPathNotFound},
        Case{"", program::FileError::kNotFound}, Case{"..", program::FileError::kNotFound},
        Case{"SUB\\..", program::FileError::kNotFound},
        Case{"FILE.TXT:stream", program::FileError::kNotFound}}) {
    HostFolder opened{};
    EXPECT_EQ(host.OpenFolder(here, row.name, opened), row.refusal) << row.name;
  }
  HostFolder sub{};
  ASSERT_EQ(host.OpenFolder(here, "sub", sub),
            program::FileError::kNone);  // without regard to case
  std::vector<ListedName> names;
  EXPECT_EQ(host.List(sub, names), program::FileError::kNone);
  // An empty folder lists nothing at all: its "." and ".." entries are left out.
  EXPECT_TRUE(names.empty());
  // Opened directly and not through Open, so the fixture does not know it and the test must close
  // it.
  host.CloseFolder(sub);
}

// Every entry once, without "." and "..", with the volume's short name in DOS form where the
// volume keeps one; the table of the listing names each entry by a name that reaches it.
TEST_F(WindowsFileHostTest, AListingGivesTheVolumesShortNames) {
  fs::create_directory(folder.Path("Corel Draw Fonts"));
  folder.Write("LongFileName.txt", "long");
  folder.Write("readme.txt", "short");
  folder.Write("Caf\xc3\xa9 au lait.txt", "accented");
  folder.Write("\xe6\x97\xa5\xe6\x9c\xac.txt", "no CP437 form");
  const HostFolder here = Open();
  std::vector<ListedName> listed;
  ASSERT_EQ(host.List(here, listed), program::FileError::kNone);
  std::set<std::string> names;
  for (const ListedName& entry : listed) names.insert(entry.name);
  EXPECT_EQ(names,
            (std::set<std::string>{"Corel Draw Fonts", "LongFileName.txt", "readme.txt",
                                   "Caf\xc3\xa9 au lait.txt", "\xe6\x97\xa5\xe6\x9c\xac.txt"}));
  // The set would hide an entry listed twice, while the sizes differ then.
  EXPECT_EQ(listed.size(), names.size());
  for (const ListedName& entry : listed) {
    SCOPED_TRACE(entry.name);
    // The expected short name is worked out by the test's helper from the full path, apart from
    // the host's listing.
    const std::string shortName =
        fs::path(testsupport::CurrentTempFolder::DosPathOf(folder.Path(entry.name)))
            .filename()
            .string();
    // Empty when the short name has characters that CP437 lacks. Such a name, or one that is no
    // valid DOS name, is not compared with the listing below.
    const std::optional<std::string> own = Utf8ToCp437(shortName);
    if (entry.name == "readme.txt") {
      // A name that fits 8.3 apart from its case may come without a separate short name, so both
      // answers are right here.
      EXPECT_TRUE(entry.volumeShortName.empty() || entry.volumeShortName == "README.TXT");
    } else if (own && OwnDosName(shortName)) {
      EXPECT_EQ(entry.volumeShortName, Cp437ToUtf8(*OwnDosName(shortName)));
    }
  }

  const NameTable table = NameTable::OfListing(listed, KindsOf(host, here));
  for (const ListedName& entry : listed) {
    SCOPED_TRACE(entry.name);
    const std::string* dosName = table.DosNameOf(entry.name);
    // Every entry needs a DOS name, also one for which the volume gave none. The pointer is read
    // below, so a missing name must end the test here.
    ASSERT_NE(dosName, nullptr);
    // Without a short name from the volume, the table makes up its own. Windows does not know that
    // one, so there is nothing to look up.
    if (entry.volumeShortName.empty()) continue;
    EXPECT_EQ(Cp437ToUtf8(*dosName), entry.volumeShortName);
    // Windows looks names up by the volume's short names too.
    EXPECT_EQ(Look(here, entry.volumeShortName).identity.fileNumber,
              Look(here, entry.name).identity.fileNumber);
  }
}

TEST_F(WindowsFileHostTest, LookAtTellsFilesFoldersAndTheReadOnlyAttribute) {
  folder.Write("FILE.TXT", "12345");
  folder.Write("LOCKED.EXE", "kept");
  folder.MakeReadOnly("LOCKED.EXE");
  fs::create_directory(folder.Path("SUB"));
  const HostFolder here = Open();
  const HostEntry file = Look(here, "file.txt");
  EXPECT_EQ(file.kind, HostEntry::Kind::kFile);
  EXPECT_FALSE(file.readOnly);
  EXPECT_EQ(file.identity.length, 5);
  EXPECT_TRUE(Look(here, "LOCKED.EXE").readOnly);
  EXPECT_EQ(Look(here, "SUB").kind, HostEntry::Kind::kFolder);
  HostEntry entry;
  // Following changes nothing for a name that is not there: the answer is still that nothing has
  // it.
  EXPECT_EQ(host.LookAt(here, "NONE.EXE", true, entry), program::FileError::kNotFound);

  const KindOf kinds = KindsOf(host, here);
  EXPECT_EQ(kinds("FILE.TXT"), EntryKind::kFile);
  EXPECT_EQ(kinds("SUB"), EntryKind::kFolder);
  // The kind lookup has no error to return, so a missing name comes out as kOther.
  EXPECT_EQ(kinds("NONE.EXE"), EntryKind::kOther);

  FileHandle open{};
  ASSERT_EQ(host.OpenFile(here, "FILE.TXT", Access::kReadOnly, open), program::FileError::kNone);
  HostEntry identified;
  ASSERT_EQ(host.Identify(open, identified), program::FileError::kNone);
  EXPECT_EQ(identified.kind, HostEntry::Kind::kFile);
  // One identity was taken by handle and the other by name. They must agree for an untouched file,
  // or a file just opened could not be compared with one looked at before.
  EXPECT_TRUE(SameUnchangedFile(identified.identity, file.identity));
  EXPECT_FALSE(SameUnchangedFile(identified.identity, Look(here, "LOCKED.EXE").identity));
  EXPECT_EQ(host.Close(open), program::FileError::kNone);
}

// A symbolic link looked at itself is a link; followed, what it leads to. Its writing open is
// refused; its deletion and renaming take the link, never the file.
TEST_F(WindowsFileHostTest, ALinkIsALinkUnlessFollowedAndNeverWrittenThrough) {
  folder.Write("SOMEONE.DAT", "someone's");
  constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  const BOOL made = CreateSymbolicLinkW(folder.Path("LINK.DAT").c_str(),
                                        folder.Path("SOMEONE.DAT").c_str(), kUnprivileged);
  // Wine 8 answers TRUE and makes nothing.
  const DWORD attributes = GetFileAttributesW(folder.Path("LINK.DAT").c_str());
  // The call's result alone is not enough: the link must be there and must be a reparse point, or
  // the rest would test a plain file or nothing.
  if (!made || attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    GTEST_SKIP() << "no symbolic link here";
  }
  const HostFolder here = Open();
  EXPECT_EQ(Look(here, "LINK.DAT").kind, HostEntry::Kind::kLink);
  const HostEntry followed = Look(here, "LINK.DAT", true);
  EXPECT_EQ(followed.kind, HostEntry::Kind::kFile);
  // The file number shows that following ended at the target itself and not at another plain file.
  EXPECT_EQ(followed.identity.fileNumber, Look(here, "SOMEONE.DAT").identity.fileNumber);
  FileHandle file{};
  EXPECT_EQ(host.OpenFile(here, "LINK.DAT", Access::kReadWrite, file),
            program::FileError::kAccessDenied);
  // Reading through the link is allowed. Only the writing open above is refused.
  ASSERT_EQ(host.OpenFile(here, "LINK.DAT", Access::kReadOnly, file), program::FileError::kNone);
  EXPECT_EQ(ReadAll(file), "someone's");
  EXPECT_EQ(host.Close(file), program::FileError::kNone);
  EXPECT_EQ(host.Rename(here, "LINK.DAT", here, "MOVED.DAT"), program::FileError::kNone);
  EXPECT_EQ(Look(here, "MOVED.DAT").kind, HostEntry::Kind::kLink);
  EXPECT_EQ(host.Delete(here, "MOVED.DAT"), program::FileError::kNone);
  EXPECT_FALSE(folder.Exists("MOVED.DAT"));
  // Checked last, after the link has been renamed and deleted: neither may touch the file it led
  // to.
  EXPECT_EQ(folder.Read("SOMEONE.DAT"), "someone's");
}

TEST_F(WindowsFileHostTest, OpenFileRefusesByMeaning) {
  folder.Write("LOCKED.EXE", "kept");
  folder.MakeReadOnly("LOCKED.EXE");
  fs::create_directory(folder.Path("SUB"));
  const HostFolder here = Open();
  struct Case {
    const char* name;
    Access access;
    program::FileError refusal;
  };
  // A read-only file refuses both kinds of writing open. A folder is told apart from a missing
  // name, and a stream name counts as missing although LOCKED.EXE itself is there.
  for (const Case& row :
       {Case{"LOCKED.EXE", Access::kWriteOnly, program::FileError::kAccessDenied},
        Case{"LOCKED.EXE", Access::kReadWrite, program::FileError::kAccessDenied},
        Case{"SUB", Access::kReadOnly, program::FileError::kIsFolder},
        Case{"NONE.EXE", Access::kReadOnly, program::FileError::kNotFound},
        Case{"LOCKED.EXE:stream", Access::kReadOnly, program::FileError::kNotFound}}) {
    FileHandle file{};
    EXPECT_EQ(host.OpenFile(here, row.name, row.access, file), row.refusal) << row.name;
  }
  FileHandle file{};
  ASSERT_EQ(host.OpenFile(here, "locked.exe", Access::kReadOnly, file), program::FileError::kNone);
  EXPECT_EQ(ReadAll(file), "kept");
  EXPECT_EQ(host.Close(file), program::FileError::kNone);
  // The first Close gave the handle up, so a second one must be answered with an error and must
  // not close something else.
  EXPECT_EQ(host.Close(file), program::FileError::kOther);  // released already
}

// Never over a name that is taken; the file made with a handle is written there and shared for
// reading alone, so nobody writes, renames or deletes it meanwhile.
TEST_F(WindowsFileHostTest, CreateExclusiveNeverTakesANameThatIsThere) {
  folder.Write("WFNBOSS.EXE", "someone's");
  fs::create_directory(folder.Path("SUB"));
  const HostFolder here = Open();
  FileHandle file{};
  // Taken in another case is still taken, because names are compared without regard to case.
  EXPECT_EQ(host.CreateExclusive(here, "wfnboss.exe", &file), program::FileError::kExists);
  // A folder occupies its name just as a file does. With nullptr the caller asks for no handle, so
  // on success the file is made empty and closed at once.
  EXPECT_EQ(host.CreateExclusive(here, "SUB", nullptr), program::FileError::kExists);
  EXPECT_EQ(folder.Read("WFNBOSS.EXE"), "someone's");

  ASSERT_EQ(host.CreateExclusive(here, "$FNBOSS.EXE", nullptr), program::FileError::kNone);
  EXPECT_EQ(fs::file_size(folder.Path("$FNBOSS.EXE")), 0u);
  EXPECT_TRUE(DeleteFileW(folder.Path("$FNBOSS.EXE").c_str()));  // closed again

  ASSERT_EQ(host.CreateExclusive(here, "FONTMEND.TMP", &file), program::FileError::kNone);
  std::size_t count = 0;
  EXPECT_EQ(host.Write(file, 0, "patched", 7, count), program::FileError::kNone);
  EXPECT_EQ(count, 7u);
  // Writes go to the offset given, not to where the last one ended: "TC" at 2 replaces the third
  // and fourth letters of "patched", giving "paTChed".
  EXPECT_EQ(host.Write(file, 2, "TC", 2, count), program::FileError::kNone);
  EXPECT_EQ(ReadAll(file), "paTChed");
  char data[4] = {};
  // Offset 7 is just past the last byte. Reading there succeeds with a count of 0 and is no error.
  EXPECT_EQ(host.Read(file, 7, data, sizeof data, count), program::FileError::kNone);
  EXPECT_EQ(count, 0u);  // the end of the file
  EXPECT_EQ(host.Flush(file), program::FileError::kNone);
  EXPECT_EQ(host.TakeOwnerAndMode(file, FileIdentity{}), program::FileError::kNone);
  // This open shares everything, so a refusal can only come from what the host's own handle does
  // not share.
  EXPECT_EQ(CreateFileW(folder.Path("FONTMEND.TMP").c_str(), GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeleteFileW(folder.Path("FONTMEND.TMP").c_str()));
  EXPECT_FALSE(folder.Move("FONTMEND.TMP", "ELSEWHERE.TMP"));
  EXPECT_EQ(host.Close(file), program::FileError::kNone);
  EXPECT_EQ(folder.Read("FONTMEND.TMP"), "paTChed");
  EXPECT_EQ(host.FlushFolder(here), program::FileError::kNone);
}

TEST_F(WindowsFileHostTest, DeleteRemovesAFileNeverAFolder) {
  folder.Write("GONE.EXE", "x");
  folder.Write("LOCKED.EXE", "kept");
  folder.MakeReadOnly("LOCKED.EXE");
  fs::create_directory(folder.Path("SUB"));
  const HostFolder here = Open();
  EXPECT_EQ(host.Delete(here, "gone.exe"), program::FileError::kNone);
  EXPECT_FALSE(folder.Exists("GONE.EXE"));
  // The second deletion finds nothing, which shows that the first took the name away under its
  // other spelling.
  EXPECT_EQ(host.Delete(here, "GONE.EXE"), program::FileError::kNotFound);
  EXPECT_EQ(host.Delete(here, "SUB"), program::FileError::kIsFolder);
  EXPECT_TRUE(fs::is_directory(folder.Path("SUB")));
  // Windows keeps a read-only file from being deleted.
  EXPECT_EQ(host.Delete(here, "LOCKED.EXE"), program::FileError::kAccessDenied);
  EXPECT_EQ(folder.Read("LOCKED.EXE"), "kept");
}

TEST_F(WindowsFileHostTest, RenamesNeverReplaceAName) {
  folder.Write("FROM.EXE", "from");
  folder.Write("to.exe", "to");
  folder.Write("LOCKED.EXE", "kept");
  folder.MakeReadOnly("LOCKED.EXE");
  fs::create_directory(folder.Path("SUB"));
  const HostFolder here = Open();
  const HostFolder sub = Open("SUB");
  // "TO.EXE" collides with "to.exe". The two reads after it show that a refused rename leaves both
  // files as they were.
  EXPECT_EQ(host.Rename(here, "FROM.EXE", here, "TO.EXE"), program::FileError::kExists);
  EXPECT_EQ(folder.Read("FROM.EXE"), "from");
  EXPECT_EQ(folder.Read("to.exe"), "to");
  EXPECT_EQ(host.Rename(here, "NONE.EXE", here, "NEW.EXE"), program::FileError::kNotFound);
  // The read-only attribute does not stand in the way of a rename, unlike a deletion.
  EXPECT_EQ(host.Rename(here, "LOCKED.EXE", here, "MOVED.EXE"), program::FileError::kNone);
  EXPECT_EQ(folder.Read("MOVED.EXE"), "kept");
  // The target folder is given by its own handle, so a file can move between folders without any
  // path being put together.
  EXPECT_EQ(host.Rename(here, "FROM.EXE", sub, "FROM.EXE"), program::FileError::kNone);
  EXPECT_EQ(folder.Read("SUB/FROM.EXE"), "from");
  EXPECT_FALSE(folder.Exists("FROM.EXE"));
}

// The file held is the file renamed and deleted: its name goes, its handle stays open.
TEST_F(WindowsFileHostTest, TheFileHeldIsTheFileRenamedAndDeleted) {
  folder.Write("Long Original Name.exe", "original");
  folder.Write("TAKEN.EXE", "taken");
  const HostFolder here = Open();
  FileHandle file{};
  ASSERT_EQ(host.OpenFile(here, "Long Original Name.exe", Access::kReadOnly, file),
            program::FileError::kNone);
  HostEntry before;
  ASSERT_EQ(host.Identify(file, before), program::FileError::kNone);
  // Refused because the name is taken in another case. The file must keep its old name and its
  // handle, since the next rename starts from both.
  EXPECT_EQ(host.RenameHeld(file, here, "Long Original Name.exe", here, "taken.exe"),
            program::FileError::kExists);
  // By the handle (Wine: by the name the handle was opened by or last renamed to, so that a file
  // put in its place since is renamed there; the DOS layer checks that before).
  ASSERT_EQ(host.RenameHeld(file, here, "Long Original Name.exe", here, "$FNBOSS.EXE"),
            program::FileError::kNone);
  // Not read through another handle: the one held shares its deletion, a reader of the C
  // library does not.
  EXPECT_TRUE(folder.Exists("$FNBOSS.EXE"));
  EXPECT_FALSE(folder.Exists("Long Original Name.exe"));
  // Only the file number is compared: it says that this is the same file, whatever the rename did
  // to its times.
  EXPECT_EQ(Look(here, "$FNBOSS.EXE").identity.fileNumber, before.identity.fileNumber);

  ASSERT_EQ(host.DeleteHeld(file, here, "$FNBOSS.EXE"), program::FileError::kNone);
  // Deleted but still open, the file can be read to its end through the handle.
  EXPECT_EQ(ReadAll(file), "original");
  EXPECT_EQ(host.Close(file), program::FileError::kNone);
  // Asked only after Close, because on some volumes the name stays until the last handle is
  // closed.
  EXPECT_FALSE(folder.Exists("$FNBOSS.EXE"));

  // The work file too, which is held open for writing and shared for reading alone.
  ASSERT_EQ(host.CreateExclusive(here, "FONTMEND.TMP", &file), program::FileError::kNone);
  std::size_t count = 0;
  EXPECT_EQ(host.Write(file, 0, "patched", 7, count), program::FileError::kNone);
  ASSERT_EQ(host.RenameHeld(file, here, "FONTMEND.TMP", here, "WFNBOSS.EXE"),
            program::FileError::kNone);
  EXPECT_EQ(host.Close(file), program::FileError::kNone);
  EXPECT_EQ(folder.Read("WFNBOSS.EXE"), "patched");
  EXPECT_FALSE(folder.Exists("FONTMEND.TMP"));
}

TEST_F(WindowsFileHostTest, AReadOnlyFileHeldIsRenamedButNotDeleted) {
  folder.Write("WFNBOSS.EXE", "held");
  const HostFolder here = Open();
  FileHandle file{};
  ASSERT_EQ(host.OpenFile(here, "WFNBOSS.EXE", Access::kReadOnly, file), program::FileError::kNone);
  // Made read-only after it was opened, so the refusal below follows the file's attribute at the
  // time of the deletion and not what it was at the open.
  folder.MakeReadOnly("WFNBOSS.EXE");
  EXPECT_EQ(host.DeleteHeld(file, here, "WFNBOSS.EXE"), program::FileError::kAccessDenied);
  // The refused deletion must leave the handle usable and the file unmarked. Otherwise the rename
  // would fail, or the file would be gone after Close.
  EXPECT_EQ(host.RenameHeld(file, here, "WFNBOSS.EXE", here, "NEW.EXE"), program::FileError::kNone);
  EXPECT_EQ(host.Close(file), program::FileError::kNone);
  EXPECT_EQ(folder.Read("NEW.EXE"), "held");
}

// A write changes the identity even when it keeps the length and the last write time is put
// back, as a copy that keeps the times does.
TEST_F(WindowsFileHostTest, AWriteChangesTheIdentityWhateverTheLastWriteTime) {
  folder.Write("WFNBOSS.EXE", "original");
  const HostFolder here = Open();
  FileHandle file{};
  ASSERT_EQ(host.OpenFile(here, "WFNBOSS.EXE", Access::kReadWrite, file),
            program::FileError::kNone);
  HostEntry before;
  ASSERT_EQ(host.Identify(file, before), program::FileError::kNone);
  // The baseline: the handle and the name give the same identity before anything is written.
  EXPECT_TRUE(SameUnchangedFile(before.identity, Look(here, "WFNBOSS.EXE").identity));
  // Attributes alone: no sharing asked of the open file.
  HANDLE times =
      CreateFileW(folder.Path("WFNBOSS.EXE").c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                  0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(times, INVALID_HANDLE_VALUE);
  FILETIME written{};
  // The last write time is saved before the write and put back after it, so that this time cannot
  // be what tells the two states apart.
  ASSERT_TRUE(GetFileTime(times, nullptr, nullptr, &written));
  Sleep(20);  // past the host clock's tick, which the change time counts in
  std::size_t count = 0;
  // Eight bytes over eight bytes: the length stays the same, which leaves the change time as the
  // only part of the identity to differ.
  ASSERT_EQ(host.Write(file, 0, "ORIGINAL", 8, count), program::FileError::kNone);
  ASSERT_TRUE(SetFileTime(times, nullptr, nullptr, &written));
  CloseHandle(times);
  HostEntry after;
  ASSERT_EQ(host.Identify(file, after), program::FileError::kNone);
  EXPECT_EQ(after.identity.length, before.identity.length);
  EXPECT_FALSE(SameUnchangedFile(before.identity, after.identity));
  EXPECT_TRUE(SameUnchangedFile(after.identity, Look(here, "WFNBOSS.EXE", true).identity));
  EXPECT_EQ(host.Close(file), program::FileError::kNone);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// The Windows host with the test's folder as the root of a drive of its own, reached by the
// host's own calls from its real drive's root, so that the contract may empty the drive; every
// other call goes straight to the host.
class FolderAsDrive : public FileHost {
 public:
  // A letter of the adapter's own. It need not match a drive that Windows has, since OpenDrive
  // below translates it.
  static constexpr char kLetter = 'T';
  // The host is kept by reference and must outlive the adapter. The folder must be a full path
  // with a drive letter, because OpenDrive reads its first character.
  FolderAsDrive(FileHost& real, fs::path folder) : real_(real), folder_(std::move(folder)) {}

  DriveTable Drives() const override { return {{kLetter, ""}}; }
  // Walks from the real drive's root to the folder, holding one folder at a time, and hands the
  // last one to the caller, who closes it. The caller's variable is set only on success.
  FileError OpenDrive(char letter, HostFolder& folder) override {
    if (letter != kLetter) return FileError::kPathNotFound;
    HostFolder at{};
    const char realLetter = static_cast<char>(towupper(folder_.wstring()[0]));
    if (const FileError error = real_.OpenDrive(realLetter, at); error != FileError::kNone) {
      return error;
    }
    for (const fs::path& component : folder_.relative_path()) {
      if (component.empty()) continue;
      HostFolder next{};
      const FileError error = real_.OpenFolder(at, Narrow(component.wstring()), next);
      // The parent is closed before the error is looked at, so that a failed step leaves nothing
      // open. The child, once opened, no longer needs its parent.
      real_.CloseFolder(at);
      if (error != FileError::kNone) return error;
      at = next;
    }
    folder = at;
    return FileError::kNone;
  }
  // Handles pass through unchanged here and in the calls below. They belong to the real host, so a
  // folder from OpenDrive can be given to it directly.
  FileError OpenFolder(HostFolder folder, const std::string& name, HostFolder& opened) override {
    return real_.OpenFolder(folder, name, opened);
  }
  void CloseFolder(HostFolder folder) override { real_.CloseFolder(folder); }
  FileError List(HostFolder folder, std::vector<ListedName>& names) override {
    return real_.List(folder, names);
  }
  FileError LookAt(HostFolder folder, const std::string& name, bool follow,
                   HostEntry& entry) override {
    return real_.LookAt(folder, name, follow, entry);
  }
  FileError FolderSize(HostFolder folder, std::int64_t& bytes) override {
    return real_.FolderSize(folder, bytes);
  }
  FileError OpenFile(HostFolder folder, const std::string& name, Access access,
                     FileHandle& file) override {
    return real_.OpenFile(folder, name, access, file);
  }
  FileError CreateExclusive(HostFolder folder, const std::string& name, FileHandle* file) override {
    return real_.CreateExclusive(folder, name, file);
  }
  FileError Delete(HostFolder folder, const std::string& name) override {
    return real_.Delete(folder, name);
  }
  FileError DeleteHeld(FileHandle file, HostFolder folder, const std::string& name) override {
    return real_.DeleteHeld(file, folder, name);
  }
  FileError Rename(HostFolder from, const std::string& fromName, HostFolder to,
                   const std::string& toName) override {
    return real_.Rename(from, fromName, to, toName);
  }
  FileError RenameHeld(FileHandle file, HostFolder from, const std::string& fromName, HostFolder to,
                       const std::string& toName) override {
    return real_.RenameHeld(file, from, fromName, to, toName);
  }
  FileError FlushFolder(HostFolder folder) override { return real_.FlushFolder(folder); }
  FileError Close(FileHandle file) override { return real_.Close(file); }
  FileError Read(FileHandle file, std::int64_t offset, char* data, std::size_t size,
                 std::size_t& count) override {
    return real_.Read(file, offset, data, size, count);
  }
  FileError Write(FileHandle file, std::int64_t offset, const char* data, std::size_t size,
                  std::size_t& count) override {
    return real_.Write(file, offset, data, size, count);
  }
  FileError Identify(FileHandle file, HostEntry& entry) override {
    return real_.Identify(file, entry);
  }
  FileError TakeOwnerAndMode(FileHandle file, const FileIdentity& from) override {
    return real_.TakeOwnerAndMode(file, from);
  }
  FileError Flush(FileHandle file) override { return real_.Flush(file); }
  FileError ShareRange(FileHandle from, FileHandle to, std::int64_t offset, std::int64_t size,
                       std::int64_t& count) override {
    return real_.ShareRange(from, to, offset, size, count);
  }

 private:
  FileHost& real_;
  fs::path folder_;
};

class WindowsHostUnderTest : public testsupport::HostUnderTest {
 public:
  FileHost& Host() override { return drive_; }
  // Empties the same folder each time instead of making a new drive, so folders and files held
  // from an earlier use must be closed first, or their removal fails without a word.
  char FreshDrive() override {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder_.Path(), ignored)) {
      // A read-only file cannot be deleted on Windows, so files that SetReadOnly marked directly
      // in the folder are made normal before their removal.
      SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
      fs::remove_all(entry.path(), ignored);
    }
    return FolderAsDrive::kLetter;
  }
  // Files are made through the test folder and not through the host, so the contract's starting
  // state does not depend on the calls it checks.
  void MakeFile(const std::string& path, const std::string& bytes) override {
    folder_.Write(path, bytes);
  }
  void MakeFolder(const std::string& path) override { fs::create_directories(folder_.Path(path)); }
  // Wine 8 makes no symbolic link or junction; on real Windows this would need the privilege.
  bool MakeLink(const std::string&, const std::string&) override { return false; }
  void SetReadOnly(const std::string& path) override { folder_.MakeReadOnly(path); }
  // These three are fixed answers, not found out from the volume. The last follows from the host
  // holding folders without sharing their deletion.
  bool KeepsShortNames() const override { return true; }
  bool FreesTheNameOfAnOpenFile() const override { return false; }
  bool HeldFoldersMayBeRenamed() const override { return false; }

 private:
  // The order is needed: the adapter refers to the host and takes the folder's path, so both come
  // before it. In reverse, the host is gone before the temporary folder is.
  testsupport::CurrentTempFolder folder_;
  WindowsFileHost host_;
  FolderAsDrive drive_{host_, folder_.Path()};
};

TEST(WindowsFileHostContract, KeepsTheContractOfEveryHost) {
  WindowsHostUnderTest host;
  // What comes back are the parts of the contract that did not run here. They are printed so that
  // a gap is seen in the output, and they do not fail the test.
  for (const std::string& left : testsupport::RunFileHostContract(host)) {
    std::cout << "[ contract ] not run on this host: " << left << "\n";
  }
}

}  // namespace
}  // namespace platform
