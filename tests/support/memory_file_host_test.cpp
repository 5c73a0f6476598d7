/*
 * Tests the in-memory FileHost in two ways. The shared contract table is run through an adapter
 * that makes fixtures directly in a MemoryFileHost, while the calls under test go through a host
 * pointer that can be swapped. A fixture with drive C's root already held then covers what belongs
 * to this host: listing order, link resolution, the change counter, ownership rules and the
 * refusals. Handles are real resources here, so tests close what they open, and some check the
 * held and open counts at the end.
 */
#include "tests/support/memory_file_host.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/faulty_file_host.h"
#include "tests/support/file_host_contract.h"

namespace testsupport {
namespace {

using platform::Access;
using platform::FileHandle;
using platform::HostEntry;
using platform::HostFolder;
using program::FileError;
using Kind = platform::HostEntry::Kind;

// Fixtures are made in memory and not through Host(), so calls that set the scene never reach a
// host placed in front of it.
class MemoryHostUnderTest : public HostUnderTest {
 public:
  MemoryHostUnderTest() { memory.AddDrive('D'); }
  platform::FileHost& Host() override { return *host; }
  char FreshDrive() override {
    // Emptying the drive releases no handle, so one that a contract case forgets still shows in
    // HeldFolders or OpenFiles after later cases have started afresh.
    memory.EmptyDrive('C');
    return 'C';
  }
  char OtherDrive() override {
    memory.EmptyDrive('D');
    return 'D';
  }
  void MakeFile(const std::string& path, const std::string& bytes) override {
    memory.Write(path, bytes);
  }
  void MakeFolder(const std::string& path) override { memory.MakeFolder(path); }
  bool MakeLink(const std::string& path, const std::string& target) override {
    memory.Link(path, target);
    return true;
  }
  void SetReadOnly(const std::string& path) override { memory.SetReadOnly(path); }
  bool HasPosixModes() const override { return true; }

  MemoryFileHost memory;
  // Not owned. It points at memory unless a test puts a wrapper there, and that wrapper must
  // outlive each use of Host().
  platform::FileHost* host = &memory;
};

TEST(MemoryFileHostContract, EveryCaseHoldsAndEverythingOpenedIsReleased) {
  MemoryHostUnderTest under;
  EXPECT_EQ(RunFileHostContract(under), std::vector<std::string>{});
  // The adapter itself holds no folder, so zero is right here, unlike in the fixture below, which
  // keeps the root held.
  EXPECT_EQ(under.memory.HeldFolders(), 0);
  EXPECT_EQ(under.memory.OpenFiles(), 0);
}

// A host that takes a few bytes a call, or none, keeps the contract as well.
TEST(MemoryFileHostContract, HoldsWhereTheHostSharesInPartsOrNotAtAll) {
  for (bool shares : {true, false}) {
    SCOPED_TRACE(shares ? "1000 bytes a call" : "no sharing");
    // A new host for each round, so nothing the first run left behind can affect the second.
    MemoryHostUnderTest under;
    under.memory.sharesRanges = shares;
    // Matters only in the round that shares; with sharesRanges false, ShareRange answers that it
    // cannot before any limit counts.
    under.memory.shareLimit = 1000;
    EXPECT_EQ(RunFileHostContract(under), std::vector<std::string>{});
  }
}

// Through the fault seam with nothing to fail, every case holds just the same, and the table
// makes every kind of call.
TEST(MemoryFileHostContract, HoldsThroughTheFaultSeamWhichSeesEveryKindOfCall) {
  MemoryHostUnderTest under;
  FaultyFileHost faulty(under.memory);
  under.host = &faulty;
  EXPECT_EQ(RunFileHostContract(under), std::vector<std::string>{});
  // The cast needs the call kinds to be numbered from 0 without gaps. A kind that no contract case
  // makes keeps a count of 0 and fails here by name.
  for (int kind = 0; kind < kFileHostCallKinds; ++kind) {
    EXPECT_GT(faulty.Count(static_cast<FileHostCall>(kind)), 0)
        << FileHostCallName(static_cast<FileHostCall>(kind));
  }
  EXPECT_EQ(faulty.Failures(), 0);
  EXPECT_EQ(under.memory.OpenFiles(), 0);
}

class MemoryFileHostTest : public ::testing::Test {
 protected:
  // EXPECT and not ASSERT, because ASSERT returns from the function on failure and a constructor
  // does not allow that.
  MemoryFileHostTest() { EXPECT_EQ(memory.OpenDrive('C', root), FileError::kNone); }
  ~MemoryFileHostTest() override { memory.CloseFolder(root); }

  // Looks at the link itself by default, while LookError follows by default. A default-valued
  // folder handle means the root, so such a handle cannot be looked into as itself.
  HostEntry Look(const std::string& name, bool follow = false, HostFolder in = {}) {
    HostEntry entry;
    entry.kind = Kind::kOther;
    EXPECT_EQ(memory.LookAt(in == HostFolder{} ? root : in, name, follow, entry), FileError::kNone)
        << name;
    return entry;
  }
  FileError LookError(const std::string& name, bool follow = true) {
    HostEntry entry;
    return memory.LookAt(root, name, follow, entry);
  }
  // The caller must close the handle. After a failed open the test goes on with the default-valued
  // handle, the failure being recorded already.
  FileHandle Open(const std::string& name, Access access = Access::kReadWrite) {
    FileHandle file{};
    EXPECT_EQ(memory.OpenFile(root, name, access, file), FileError::kNone) << name;
    return file;
  }

  MemoryFileHost memory;
  HostFolder root{};
};

TEST_F(MemoryFileHostTest, NamesAreExactBytesListedInTheOrderGivenARenamedOneLast) {
  memory.Write("b", "lower");
  memory.Write("B", "upper");
  memory.MakeFolder("a");
  memory.Write("c", "");
  EXPECT_NE(Look("b").identity.fileNumber, Look("B").identity.fileNumber);
  EXPECT_EQ(memory.Read("B"), "upper");
  EXPECT_EQ(LookError("C"), FileError::kNotFound);
  EXPECT_EQ(memory.Rename(root, "b", root, "d"), FileError::kNone);
  // The order given was b, B, a, c; renaming b to d takes it out of first place and puts it last.
  EXPECT_EQ(memory.Listing(), "B a c d");
  std::vector<platform::ListedName> names;
  ASSERT_EQ(memory.List(root, names), FileError::kNone);
  using platform::ListedKind;
  EXPECT_EQ(names, (std::vector<platform::ListedName>{{"B", "", ListedKind::kFile},
                                                      {"a", "", ListedKind::kFolder},
                                                      {"c", "", ListedKind::kFile},
                                                      {"d", "", ListedKind::kFile}}));
  memory.listsKinds = false;
  ASSERT_EQ(memory.List(root, names), FileError::kNone);
  // The vector still held the first listing, so kUnknown at index 1 also shows that List replaces
  // the old contents instead of adding to them.
  EXPECT_EQ(names[1], (platform::ListedName{"a", "", ListedKind::kUnknown}));
  std::int64_t bytes = 0;
  EXPECT_EQ(memory.FolderSize(root, bytes), FileError::kNone);
  EXPECT_EQ(bytes, 4 * 32);
  // A folder's identity gives length 0 whatever it holds; its size comes from FolderSize alone.
  EXPECT_EQ(Look("a", false).identity.length, 0);
}

TEST_F(MemoryFileHostTest, LinksResolveWithinTheirDriveAndALoopIsRefused) {
  memory.AddDrive('D');
  memory.Write("fonts/x.fon", "x");
  memory.Write("D:/fonts/x.fon", "on D");
  memory.Link("fonts/sub/absolute", "/fonts/x.fon");
  memory.Link("fonts/sub/relative", "../x.fon");
  memory.Link("D:/absolute", "/fonts/x.fon");  // from D's root, not C's
  memory.Link("loop", "loop");
  // x.fon is a file, so the walk fails on the way and not at the last name, which is why the
  // answer below is kPathNotFound and not kNotFound.
  memory.Link("throughFile", "fonts/x.fon/y");
  // The second link's "../x.fon" must be taken from fonts/sub, where that link lies, giving
  // fonts/x.fon. Taken from the root, where viaLink lies, it would miss the file.
  memory.Link("viaLink", "fonts/sub/relative");
  EXPECT_EQ(memory.Read("fonts/sub/absolute"), "x");
  EXPECT_EQ(memory.Read("fonts/sub/relative"), "x");
  EXPECT_EQ(memory.Read("D:/absolute"), "on D");
  EXPECT_EQ(memory.Read("viaLink"), "x");           // a link to a link
  EXPECT_EQ(LookError("loop"), FileError::kOther);  // ELOOP
  EXPECT_EQ(LookError("throughFile"), FileError::kPathNotFound);
  // Without following, the link is an ordinary entry and its target is never walked.
  EXPECT_EQ(LookError("loop", false), FileError::kNone);
  FileHandle file{};
  EXPECT_EQ(memory.OpenFile(root, "loop", Access::kReadOnly, file), FileError::kOther);
  EXPECT_EQ(memory.Read("loop"), "<missing>");
}

TEST_F(MemoryFileHostTest, AnOtherEntryIsToldOpensWithoutWaitingAndGivesNothing) {
  memory.MakeOther("fifo");
  EXPECT_EQ(Look("fifo").kind, Kind::kOther);
  const FileHandle file = Open("fifo", Access::kReadOnly);
  char byte = 0;
  // Starts at 1 so that a Read that leaves count untouched fails the check for 0.
  std::size_t count = 1;
  EXPECT_EQ(memory.Read(file, 0, &byte, 1, count), FileError::kNone);
  EXPECT_EQ(count, 0u);
  HostEntry entry;
  EXPECT_EQ(memory.Identify(file, entry), FileError::kNone);
  EXPECT_EQ(entry.kind, Kind::kOther);
  EXPECT_EQ(memory.Close(file), FileError::kNone);
  EXPECT_EQ(memory.Delete(root, "fifo"), FileError::kNone);
  EXPECT_FALSE(memory.Exists("fifo"));
}

TEST_F(MemoryFileHostTest, AHeldFolderRemovedListsNothingAndTakesNoNewNames) {
  memory.Write("gone/kept", "still here");
  HostFolder gone{};
  ASSERT_EQ(memory.OpenFolder(root, "gone", gone), FileError::kNone);
  FileHandle file{};
  ASSERT_EQ(memory.OpenFile(gone, "kept", Access::kReadOnly, file), FileError::kNone);
  memory.Remove("gone");
  EXPECT_FALSE(memory.Exists("gone"));
  // A stale name goes in first, so an empty result proves that List cleared the vector.
  std::vector<platform::ListedName> names{{"stale", ""}};
  EXPECT_EQ(memory.List(gone, names), FileError::kNone);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(memory.CreateExclusive(gone, "new", nullptr), FileError::kNotFound);
  memory.Write("other", "o");
  EXPECT_EQ(memory.Rename(root, "other", gone, "x"), FileError::kNotFound);
  // The refused rename must leave the source in place: the target folder has to be checked before
  // the entry is taken from its old one.
  EXPECT_EQ(memory.Read("other"), "o");
  char bytes[16];
  std::size_t count = 0;
  EXPECT_EQ(memory.Read(file, 0, bytes, sizeof bytes, count), FileError::kNone);
  EXPECT_EQ(std::string(bytes, count), "still here");
  EXPECT_EQ(memory.Close(file), FileError::kNone);
  memory.CloseFolder(gone);
  EXPECT_EQ(memory.HeldFolders(), 1);  // the root alone
}

TEST_F(MemoryFileHostTest, TheChangeTimeMovesOnEveryChangeAndOnNothingElse) {
  struct Step {
    const char* name;
    bool changes;
    std::function<void(FileHandle)> act;
  };
  HostFolder sub{};
  memory.MakeFolder("sub");
  ASSERT_EQ(memory.OpenFolder(root, "sub", sub), FileError::kNone);
  std::size_t count = 0;
  char byte = 0;
  // The order matters: the rename moves f into sub, so the look by name in the root comes before
  // it and the later steps use sub. The deletion comes last, and the open handle can still
  // identify the file after it.
  const Step steps[] = {
      {"a write", true, [&](FileHandle f) { memory.Write(f, 0, "x", 1, count); }},
      {"an empty write", false, [&](FileHandle f) { memory.Write(f, 0, "", 0, count); }},
      {"a read", false, [&](FileHandle f) { memory.Read(f, 0, &byte, 1, count); }},
      {"a look", false, [&](FileHandle) { Look("f"); }},
      {"a rename", true, [&](FileHandle) { memory.Rename(root, "f", sub, "f"); }},
      {"a chmod", true, [&](FileHandle) { memory.SetReadOnly("sub/f"); }},
      {"a chown", true,
       [&](FileHandle f) { memory.TakeOwnerAndMode(f, Look("f", false, sub).identity); }},
      {"a flush", false, [&](FileHandle f) { memory.Flush(f); }},
      {"a deletion", true, [&](FileHandle) { memory.Delete(sub, "f"); }},
  };
  memory.Write("f", "abc");
  const FileHandle file = Open("f");
  for (const Step& step : steps) {
    HostEntry before;
    HostEntry after;
    ASSERT_EQ(memory.Identify(file, before), FileError::kNone);
    step.act(file);
    ASSERT_EQ(memory.Identify(file, after), FileError::kNone);
    // Only a difference is asked for, not a step of one, so an action may move the counter more
    // than once.
    EXPECT_EQ(after.identity.changedSeconds != before.identity.changedSeconds, step.changes)
        << step.name;
  }
  EXPECT_EQ(memory.Close(file), FileError::kNone);
  memory.CloseFolder(sub);
}

TEST_F(MemoryFileHostTest, TakeOwnerAndModeGivesAFileAwayOnlyWhereTheProcessMay) {
  struct Case {
    bool mayGiveAway;
    std::uint32_t owner;
    std::uint32_t ownerAfter;
    std::uint32_t modeAfter;
  };
  // The process is 1000 by default. In the second case the owner asked for is 0 and may not be
  // given, so the file stays with 1000 and 06755 loses its set-ID bits, leaving 0755.
  const Case cases[] = {
      {false, 1000, 1000, 06755},  // our own owner and group: the set-ID bits too
      {false, 0, 1000, 0755},      // someone else's: ours kept, and no set-ID bits
      {true, 0, 0, 06755},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "may " << c.mayGiveAway << " owner " << c.owner);
    memory.mayGiveFilesAway = c.mayGiveAway;
    // The result is ignored because the first round has nothing to delete; later rounds remove the
    // file of the round before, which CreateExclusive would otherwise refuse.
    memory.Delete(root, "copy");
    FileHandle file{};
    ASSERT_EQ(memory.CreateExclusive(root, "copy", &file), FileError::kNone);
    platform::FileIdentity from;
    from.owner = c.owner;
    from.group = c.owner;
    from.mode = 0100000 | 06755;  // st_mode's file type is no permission bit
    EXPECT_EQ(memory.TakeOwnerAndMode(file, from), FileError::kNone);
    const HostEntry entry = Look("copy");
    EXPECT_EQ(entry.identity.owner, c.ownerAfter);
    EXPECT_EQ(entry.identity.group, c.ownerAfter);
    EXPECT_EQ(entry.identity.mode, c.modeAfter);
    EXPECT_EQ(memory.Close(file), FileError::kNone);
  }
  // Someone else's file is not ours to change.
  memory.mayGiveFilesAway = false;
  // Relies on the last case having left copy with owner 0. Its mode lets others read, so the open
  // succeeds and the refusal comes from TakeOwnerAndMode itself.
  const FileHandle file = Open("copy", Access::kReadOnly);
  EXPECT_EQ(memory.TakeOwnerAndMode(file, Look("copy").identity), FileError::kAccessDenied);
  EXPECT_EQ(memory.Close(file), FileError::kNone);
}

TEST_F(MemoryFileHostTest, PermissionBitsRefuseAnOpenUnlessTheProcessIgnoresThem) {
  memory.Write("ro", "r");
  memory.SetReadOnly("ro");
  FileHandle file{};
  EXPECT_EQ(memory.OpenFile(root, "ro", Access::kWriteOnly, file), FileError::kAccessDenied);
  EXPECT_EQ(memory.OpenFile(root, "ro", Access::kReadWrite, file), FileError::kAccessDenied);
  memory.ignoresPermissions = true;
  ASSERT_EQ(memory.OpenFile(root, "ro", Access::kReadWrite, file), FileError::kNone);
  EXPECT_EQ(memory.Close(file), FileError::kNone);
  // Opening it for writing did not change the mode: 0644 became 0444 through SetReadOnly and stays
  // so until the owner's write bit is given back.
  EXPECT_TRUE(memory.EntryAt("ro").readOnly);
  memory.SetReadOnly("ro", false);
  EXPECT_FALSE(memory.EntryAt("ro").readOnly);
}

TEST_F(MemoryFileHostTest, RefusesWhatNoPosixHostWouldDo) {
  memory.Write("folder/inner/file", "f");
  HostFolder inner{};
  ASSERT_EQ(memory.OpenFolder(root, "folder", inner), FileError::kNone);
  // inner holds "folder" itself, so this would move a folder into itself and cut it off from the
  // root.
  EXPECT_EQ(memory.Rename(root, "folder", inner, "self"), FileError::kOther);  // EINVAL
  HostFolder refused{};
  EXPECT_EQ(memory.OpenDrive('Q', refused), FileError::kPathNotFound);
  // A name is a single entry name, never a path. "folder/inner" does exist, so its refusal is due
  // to the slash and not to a missing entry.
  for (const char* name : {"", ".", "..", "folder/inner"}) {
    EXPECT_EQ(memory.OpenFolder(root, name, refused), FileError::kOther) << name;
    EXPECT_EQ(memory.CreateExclusive(root, name, nullptr), FileError::kOther) << name;
  }
  EXPECT_EQ(memory.Close(FileHandle{12345}), FileError::kOther);  // EBADF
  memory.CloseFolder(inner);
  // The refused rename left folder under its old name, with no "self" inside.
  EXPECT_EQ(memory.Listing("folder"), "inner");
}

TEST_F(MemoryFileHostTest, TheTableListsTheDrivesInOrderWithTheirCurrentDirectories) {
  memory.AddDrive('D');
  // No such folder was made on D: the text is kept as given and not looked up.
  memory.SetCurrentDirectory('D', "FONTS\\WFN");
  const platform::DriveTable table = memory.Drives();
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].drive, 'C');
  EXPECT_EQ(table[0].path, "");
  EXPECT_EQ(table[1].drive, 'D');
  EXPECT_EQ(table[1].path, "FONTS\\WFN");
  EXPECT_THROW(memory.AddDrive('C'), std::logic_error);
}

}  // namespace
}  // namespace testsupport
