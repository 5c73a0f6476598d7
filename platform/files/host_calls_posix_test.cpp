/*
 * Runs the real host calls on temporary folders and checks both what they return and what is left
 * on disk. The first two tests use PosixHostCalls directly: results as negated errno values, then
 * names looked up through a held descriptor while its folder is renamed. The last two wrap it in
 * decorators that fail or observe calls, and check their counting and that arguments arrive in the
 * right order. Descriptors are closed by hand through the host under test, so a close is itself
 * part of what is checked.
 */
#include "platform/files/host_calls_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/faulty_host_calls.h"
#include "tests/support/temp_folder.h"
#include "tests/support/watched_host_calls.h"

namespace platform {
namespace {

TEST(PosixHostCallsTest, GiveErrnoStyleResults) {
  testsupport::TempFolder folder;
  PosixHostCalls host;
  folder.Write("A", "a");
  folder.Write("B", "b");
  folder.MakeFolder("D");
  // The target is relative to the link's own folder, so L leads to the directory D; the listing
  // must still give it as a link.
  ASSERT_EQ(symlink("D", (folder / "L").c_str()), 0);
  ASSERT_EQ(mkfifo((folder / "P").c_str(), 0600), 0);
  const int held = host.Open(kCurrentFolder, folder.Path(), O_RDONLY | O_DIRECTORY, 0);
  ASSERT_GE(held, 0);
  std::vector<DirectoryEntry> entries;
  EXPECT_EQ(host.ListDirectory(held, entries), 0);
  // The host lists names in no fixed order, so they are sorted before the comparison by index.
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  // Each with the type the listing gives; a file system may give none.
  const std::vector<DirectoryEntry> expected = {
      {"A", DT_REG}, {"B", DT_REG}, {"D", DT_DIR}, {"L", DT_LNK}, {"P", DT_FIFO}};
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(entries[i].name, expected[i].name);
    if (entries[i].type != DT_UNKNOWN) {
      EXPECT_EQ(entries[i].type, expected[i].type);
    }
  }
  const int file = host.Open(held, "A", O_RDONLY, 0);
  ASSERT_GE(file, 0);
  // A regular file has no "." to open. The five names from the first listing are still in entries,
  // so the next check shows that a failure clears them.
  EXPECT_EQ(host.ListDirectory(file, entries), -ENOTDIR);
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(host.Close(file), 0);
  // Nothing has been opened since the close, so the number is still free and gives -EBADF.
  EXPECT_EQ(host.ListDirectory(file, entries), -EBADF);
  EXPECT_EQ(host.RenameNoReplace(held, "A", held, "B"), -EEXIST);
  // The target is given by path and the source by held folder, so the two folder arguments differ
  // in kind.
  EXPECT_EQ(host.Link(held, "A", kCurrentFolder, folder / "B"), -EEXIST);
  EXPECT_EQ(host.Open(held, "MISSING", O_RDONLY, 0), -ENOENT);
  EXPECT_EQ(host.Unlink(held, "MISSING"), -ENOENT);
  // Neither the rename nor the link has replaced B, which would otherwise read "a".
  EXPECT_EQ(folder.Read("B"), "b");
  EXPECT_EQ(host.Close(held), 0);
}

// Every name is looked up in the folder held, wherever the folder has gone since and whatever
// the current folder is; the listing leaves the held descriptor open where it was.
TEST(PosixHostCallsTest, TakeNamesInTheFolderHeldEvenAfterItMoved) {
  testsupport::TempFolder folder;
  PosixHostCalls host;
  folder.Write("held/A", "a");
  const int held = host.Open(kCurrentFolder, folder / "held", O_RDONLY | O_DIRECTORY, 0);
  ASSERT_GE(held, 0);
  ASSERT_EQ(rename((folder / "held").c_str(), (folder / "moved").c_str()), 0);
  // A decoy under the old path: a lookup that walked the path again would land here, where there
  // is no L and A holds other text.
  folder.Write("held/A", "someone else's");

  ASSERT_EQ(symlink("A", (folder / "moved/L").c_str()), 0);
  struct stat status {};
  EXPECT_EQ(host.Stat(held, "L", status), 0);
  // The type tells the file from the link; the size cannot, since the link's own size is the
  // length of its target "A", also 1.
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(status.st_size, 1);
  EXPECT_EQ(host.Lstat(held, "L", status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));

  // linkat makes a second name for the link itself, never for what it leads to.
  EXPECT_EQ(host.Link(held, "L", held, "L2"), 0);
  EXPECT_EQ(host.Lstat(held, "L2", status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  EXPECT_EQ(host.RenameNoReplace(held, "L2", held, "B"), 0);
  EXPECT_EQ(host.Unlink(held, "L"), 0);
  EXPECT_EQ(host.Lstat(held, "L", status), -ENOENT);

  const int file = host.Open(held, "C", O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(file, 0);
  EXPECT_EQ(host.Close(file), 0);
  // Two passes, because a listing that moved the held descriptor's position would leave the second
  // one empty.
  for (int listing = 0; listing < 2; ++listing) {
    std::vector<DirectoryEntry> entries;
    EXPECT_EQ(host.ListDirectory(held, entries), 0);
    std::vector<std::string> names;
    for (const DirectoryEntry& entry : entries) names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    // B is the renamed second link and C the file just created; L is gone.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C"}));
  }
  EXPECT_EQ(folder.Listing("moved"), "A B C");
  EXPECT_EQ(folder.Listing("held"), "A");
  EXPECT_EQ(folder.Read("moved/A"), "a");
  EXPECT_EQ(host.Close(held), 0);
}

TEST(FaultyHostCallsTest, CountsEveryCallAndFailsTheChosenOnesWithoutMakingThem) {
  testsupport::TempFolder folder;
  PosixHostCalls posix;
  FaultyHostCalls host(posix);
  folder.Write("A", "abc");
  // FailCall counts calls of every kind, while FailNth counts within one kind. The open is call 1,
  // so call 2 is the first pwrite and the second pwrite is call 3.
  host.FailCall(2, ENOSPC);
  host.FailNth(HostCall::kPwrite, 2, EIO);
  int fd = host.Open(kCurrentFolder, folder / "A", O_RDWR, 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(host.Pwrite(fd, "X", 1, 0), -ENOSPC);  // call 2, the first pwrite
  EXPECT_EQ(host.Pwrite(fd, "Y", 1, 0), -EIO);     // the second pwrite
  EXPECT_EQ(host.Pwrite(fd, "Z", 1, 2), 1);
  host.FailEvery(HostCall::kClose, EIO);
  EXPECT_EQ(host.Close(fd), -EIO);
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // the descriptor is released all the same
  // Only Z at offset 2 was written: X or Y reaching the file would have changed its first byte.
  EXPECT_EQ(folder.Read("A"), "abZ");
  // One open, three pwrites and one close; the calls made to fail count as well.
  EXPECT_EQ(host.Calls(), 5);
  EXPECT_EQ(host.Count(HostCall::kPwrite), 3);
  EXPECT_EQ(host.Failures(), 3);
  EXPECT_EQ(host.Log(),
            (std::vector<HostCall>{HostCall::kOpen, HostCall::kPwrite, HostCall::kPwrite,
                                   HostCall::kPwrite, HostCall::kClose}));
}

// The decorators hand each name on with its own folder, in place: a swapped pair would still
// work while both names are in one folder.
TEST(HostCallDecoratorsTest, HandEachNameOnWithItsOwnFolder) {
  PosixHostCalls posix;
  FaultyHostCalls faulty(posix);
  int watchedCalls = 0;
  WatchedHostCalls watched(posix, [&](int, HostCall, int) { ++watchedCalls; });
  for (HostCalls* host : std::vector<HostCalls*>{&faulty, &watched}) {
    SCOPED_TRACE(host == &faulty ? "faulty" : "watched");
    // A new folder for each decorator, so the second pass starts from the same files as the first.
    testsupport::TempFolder folder;
    folder.Write("x/A", "a");
    folder.MakeFolder("y");
    const int x = host->Open(kCurrentFolder, folder / "x", O_RDONLY | O_DIRECTORY, 0);
    const int y = host->Open(kCurrentFolder, folder / "y", O_RDONLY | O_DIRECTORY, 0);
    ASSERT_GE(x, 0);
    ASSERT_GE(y, 0);
    struct stat status {};
    EXPECT_EQ(host->Stat(x, "A", status), 0);
    // Only x holds A, so a lookup handed the wrong folder gives the opposite result.
    EXPECT_EQ(host->Stat(y, "A", status), -ENOENT);
    EXPECT_EQ(host->Lstat(y, "A", status), -ENOENT);
    // With the folders swapped the source would be y/A, which does not exist. The rename below
    // goes the other way, from y to x.
    EXPECT_EQ(host->Link(x, "A", y, "L"), 0);
    EXPECT_EQ(host->RenameNoReplace(y, "L", x, "R"), 0);
    EXPECT_EQ(host->Lstat(x, "R", status), 0);
    const int file = host->Open(y, "N", O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(file, 0);
    EXPECT_EQ(host->Close(file), 0);
    std::vector<DirectoryEntry> entries;
    EXPECT_EQ(host->ListDirectory(y, entries), 0);
    // Stops the test here if the count is wrong, since entries[0] is read next. L has moved to x,
    // which leaves N alone.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "N");
    EXPECT_EQ(host->Unlink(x, "R"), 0);
    EXPECT_EQ(folder.Listing("x"), "A");
    EXPECT_EQ(folder.Listing("y"), "N");
    EXPECT_EQ(host->Close(x), 0);
    EXPECT_EQ(host->Close(y), 0);
  }
  // Each pass makes 14 calls: three opens, three closes, two Stats, two Lstats, and one each of
  // link, rename, listing and unlink. A listing counts once, whatever it does inside.
  EXPECT_EQ(faulty.Calls(), 14);
  EXPECT_EQ(watchedCalls, 14);
}

}  // namespace
}  // namespace platform
