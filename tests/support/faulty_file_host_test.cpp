/*
 * Checks the fault-injecting host over an in-memory one. Each test makes calls through faulty and
 * then asks memory directly what really happened, so a call that was reported as failed but
 * carried out anyway would be noticed. The tests cover counting and logging, choosing calls by
 * number, by kind and for good, closes that fail yet release, and shortened writes.
 */
#include "tests/support/faulty_file_host.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/support/memory_file_host.h"

namespace testsupport {
namespace {

using platform::Access;
using platform::FileHandle;
using platform::HostFolder;
using program::FileError;

// Opens and closes the root through memory, not faulty, so each test starts with zero calls and
// its FailCall numbers begin at its own first call.
class FaultyFileHostTest : public ::testing::Test {
 protected:
  FaultyFileHostTest() {
    memory.Write("data", "0123456789");
    EXPECT_EQ(memory.OpenDrive('C', root), FileError::kNone);
  }
  ~FaultyFileHostTest() override { memory.CloseFolder(root); }

  // Must stay declared before faulty, which keeps a reference to it: members are built in this
  // order and destroyed in reverse.
  MemoryFileHost memory;
  FaultyFileHost faulty{memory};
  HostFolder root{};
};

TEST_F(FaultyFileHostTest, CountsAndLogsEveryCallByItsKind) {
  FileHandle file{};
  ASSERT_EQ(faulty.OpenFile(root, "data", Access::kReadOnly, file), FileError::kNone);
  char bytes[4];
  std::size_t count = 0;
  EXPECT_EQ(faulty.Read(file, 0, bytes, 4, count), FileError::kNone);
  EXPECT_EQ(faulty.Read(file, 4, bytes, 4, count), FileError::kNone);
  EXPECT_EQ(faulty.Close(file), FileError::kNone);
  faulty.Drives();  // a table, not a call
  EXPECT_EQ(faulty.Calls(), 4);
  EXPECT_EQ(faulty.Count(FileHostCall::kRead), 2);
  EXPECT_EQ(faulty.Log(), (std::vector<FileHostCall>{FileHostCall::kOpenFile, FileHostCall::kRead,
                                                     FileHostCall::kRead, FileHostCall::kClose}));
  std::set<std::string> names;
  // Walks the enum by number, which works because its values run from 0 without gaps and
  // kFileHostCallKinds is taken from the last one.
  for (int kind = 0; kind < kFileHostCallKinds; ++kind) {
    names.insert(FileHostCallName(static_cast<FileHostCall>(kind)));
  }
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kFileHostCallKinds));
  EXPECT_EQ(names.count("?"), 0u);
}

TEST_F(FaultyFileHostTest, FailsTheCallsChosenWithoutMakingThem) {
  // Call 2 is the second CreateExclusive, whatever its kind; the second Rename is call 4 but is
  // chosen by its number among renames. The third Rename passes because FailNth hits once.
  faulty.FailCall(2, FileError::kDiskFull);
  faulty.FailNth(FileHostCall::kRename, 2, FileError::kWriteProtected);
  EXPECT_EQ(faulty.CreateExclusive(root, "first", nullptr), FileError::kNone);
  EXPECT_EQ(faulty.CreateExclusive(root, "second", nullptr), FileError::kDiskFull);
  EXPECT_FALSE(memory.Exists("second"));
  EXPECT_EQ(faulty.Rename(root, "first", root, "renamed"), FileError::kNone);
  EXPECT_EQ(faulty.Rename(root, "renamed", root, "again"), FileError::kWriteProtected);
  EXPECT_EQ(faulty.Rename(root, "renamed", root, "again"), FileError::kNone);
  EXPECT_TRUE(memory.Exists("again"));

  faulty.FailEvery(FileHostCall::kLookAt, FileError::kDeviceError);
  platform::HostEntry entry;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(faulty.LookAt(root, "data", false, entry), FileError::kDeviceError);
  }
  faulty.ClearFailures();
  EXPECT_EQ(faulty.LookAt(root, "data", false, entry), FileError::kNone);
  // One create, one rename and three looks were refused; clearing the plan does not reset this
  // sum.
  EXPECT_EQ(faulty.Failures(), 5);
  EXPECT_EQ(faulty.Count(FileHostCall::kLookAt), 4);  // the counts stay
}

TEST_F(FaultyFileHostTest, AFailedCloseStillCloses) {
  faulty.FailEvery(FileHostCall::kClose, FileError::kDeviceError);
  faulty.FailEvery(FileHostCall::kCloseFolder, FileError::kDeviceError);
  FileHandle file{};
  ASSERT_EQ(faulty.OpenFile(root, "data", Access::kReadOnly, file), FileError::kNone);
  HostFolder again{};
  ASSERT_EQ(faulty.OpenDrive('C', again), FileError::kNone);
  EXPECT_EQ(faulty.Close(file), FileError::kDeviceError);
  faulty.CloseFolder(again);
  EXPECT_EQ(memory.OpenFiles(), 0);
  EXPECT_EQ(memory.HeldFolders(), 1);  // the fixture's root alone
  EXPECT_EQ(faulty.Failures(), 2);
}

TEST_F(FaultyFileHostTest, ShortensTheNthWriteToARealShorterOne) {
  // The second write offers 5 bytes at offset 2 and 3 go in, so the test's next write carries on
  // at offset 5 and the old 789 stays.
  faulty.ShortenNthWrite(2, 3);
  FileHandle file{};
  ASSERT_EQ(faulty.OpenFile(root, "data", Access::kReadWrite, file), FileError::kNone);
  std::size_t count = 0;
  EXPECT_EQ(faulty.Write(file, 0, "ab", 2, count), FileError::kNone);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(faulty.Write(file, 2, "CDEFG", 5, count), FileError::kNone);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(faulty.Write(file, 5, "xy", 2, count), FileError::kNone);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(faulty.Close(file), FileError::kNone);
  EXPECT_EQ(memory.Read("data"), "abCDExy789");
  // A shortened write counts as a failure although it answered kNone.
  EXPECT_EQ(faulty.Failures(), 1);
}

}  // namespace
}  // namespace testsupport
