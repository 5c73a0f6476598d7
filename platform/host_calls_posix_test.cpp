/*
 * Checks the POSIX host calls on a real temporary folder, then the wrapper that makes chosen calls
 * fail. The first test pins results as 0 or a negated errno. The second plans failures ahead of
 * the calls, then compares the descriptor, the file's bytes and the wrapper's counters to tell
 * which calls were really made.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "platform/host_calls.h"
#include "tests/support/faulty_host_calls.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

TEST(PosixHostCallsTest, GiveErrnoStyleResults) {
  testsupport::TempFolder folder;
  PosixHostCalls host;
  folder.Write("A", "a");
  folder.Write("B", "b");
  std::vector<std::string> names;
  EXPECT_EQ(host.ListDirectory(folder.Path(), names), 0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(host.ListDirectory(folder / "MISSING", names), -ENOENT);
  EXPECT_EQ(host.ListDirectory(folder / "A", names), -ENOTDIR);
  EXPECT_EQ(host.RenameNoReplace(folder / "A", folder / "B"), -EEXIST);
  EXPECT_EQ(host.Link(folder / "A", folder / "B"), -EEXIST);
  EXPECT_EQ(host.Open(folder / "MISSING", O_RDONLY, 0), -ENOENT);
  EXPECT_EQ(folder.Read("B"), "b");
}

TEST(FaultyHostCallsTest, CountsEveryCallAndFailsTheChosenOnesWithoutMakingThem) {
  testsupport::TempFolder folder;
  PosixHostCalls posix;
  FaultyHostCalls host(posix);
  folder.Write("A", "abc");
  host.FailCall(2, ENOSPC);
  // The two plans count differently: FailCall's 2 is the second call of whatever kind, while this
  // 2 counts pwrites alone and so falls on call 3 overall.
  host.FailNth(HostCall::kPwrite, 2, EIO);
  int fd = host.Open(folder / "A", O_RDWR, 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(host.Pwrite(fd, "X", 1, 0), -ENOSPC);  // call 2, the first pwrite
  EXPECT_EQ(host.Pwrite(fd, "Y", 1, 0), -EIO);     // the second pwrite
  EXPECT_EQ(host.Pwrite(fd, "Z", 1, 2), 1);
  host.FailEvery(HostCall::kClose, EIO);
  EXPECT_EQ(host.Close(fd), -EIO);
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // the descriptor is released all the same
  // Z at offset 2 turns abc into abZ; X or Y would have shown at offset 0.
  EXPECT_EQ(folder.Read("A"), "abZ");
  EXPECT_EQ(host.Calls(), 5);
  EXPECT_EQ(host.Count(HostCall::kPwrite), 3);
  EXPECT_EQ(host.Failures(), 3);
  EXPECT_EQ(host.Log(),
            (std::vector<HostCall>{HostCall::kOpen, HostCall::kPwrite, HostCall::kPwrite,
                                   HostCall::kPwrite, HostCall::kClose}));
}

}  // namespace
}  // namespace platform
