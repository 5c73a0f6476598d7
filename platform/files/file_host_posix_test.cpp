#include "platform/files/file_host_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/files/host_calls_posix.h"
#include "tests/support/file_host_contract.h"
#include "tests/support/sample_target.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

// The POSIX host on a temporary folder as drive C:, the entries made with the C library.
class PosixHostUnderTest : public testsupport::HostUnderTest {
 public:
  FileHost& Host() override { return host_; }
  char FreshDrive() override {
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
      // A read-only folder's entries could not be removed; a link has no bits of its own.
      if (!entry.is_symlink()) {
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
      }
      std::filesystem::remove_all(entry.path());
    }
    return 'C';
  }
  void MakeFile(const std::string& path, const std::string& bytes) override {
    testsupport::WriteHostFile(folder_ / path, bytes);
  }
  void MakeFolder(const std::string& path) override {
    std::filesystem::create_directories(folder_ / path);
  }
  bool MakeLink(const std::string& path, const std::string& target) override {
    std::filesystem::create_symlink(target, folder_ / path);
    return true;
  }
  void SetReadOnly(const std::string& path) override { chmod((folder_ / path).c_str(), 0444); }
  bool HasPosixModes() const override { return true; }

 private:
  testsupport::TempFolder folder_;
  PosixHostCalls calls_;
  PosixFileHost host_{calls_, {{'C', folder_.Path()}}};
};

TEST(PosixFileHostTest, KeepsTheContractOfEveryHost) {
  PosixHostUnderTest host;
  EXPECT_EQ(testsupport::RunFileHostContract(host),
            std::vector<std::string>{
                "Rename to another drive is refused, nothing moved: renames across drives (one "
                "drive)"})
      << "cases that could not run";
}

// Whether the file's first extent shares its blocks with another file (FIEMAP), as a clone
// leaves it.
bool FirstExtentShared(int fd) {
  // The request with room for one extent after it, as the kernel fills it.
  alignas(fiemap) unsigned char space[sizeof(fiemap) + sizeof(fiemap_extent)] = {};
  auto* request = reinterpret_cast<fiemap*>(space);
  request->fm_length = FIEMAP_MAX_OFFSET;
  request->fm_flags = FIEMAP_FLAG_SYNC;
  request->fm_extent_count = 1;
  if (ioctl(fd, FS_IOC_FIEMAP, request) != 0 || request->fm_mapped_extents == 0) return false;
  return (request->fm_extents[0].fe_flags & FIEMAP_EXTENT_SHARED) != 0;
}

// On a file system that shares blocks (XFS with reflink, btrfs) the copy's bytes are the
// source's own blocks; on one that cannot (ext4, tmpfs) the kernel copies them. The temporary
// folder's file system decides which of the two is checked.
TEST(PosixFileHostTest, ShareRangeSharesTheBlocksWhereTheFileSystemCanElseTheKernelCopies) {
  const testsupport::TempFolder folder;
  const std::string bytes = testsupport::MakeSampleTarget({.size = 1 << 20, .plants = {}});
  testsupport::WriteHostFile(folder / "SOURCE", bytes);
  PosixHostCalls calls;
  PosixFileHost host(calls, {{'C', folder.Path()}});
  HostFolder root{};
  ASSERT_EQ(host.OpenDrive('C', root), program::FileError::kNone);
  FileHandle from{};
  FileHandle to{};
  ASSERT_EQ(host.OpenFile(root, "SOURCE", Access::kReadOnly, from), program::FileError::kNone);
  ASSERT_EQ(host.CreateExclusive(root, "COPY", &to), program::FileError::kNone);

  // What the file system itself says, asked without the host.
  const int probe = open((folder / "PROBE").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  file_clone_range range{};
  range.src_fd = static_cast<std::int64_t>(from);
  const bool shares = ioctl(probe, FICLONERANGE, &range) == 0;
  close(probe);

  std::int64_t count = -1;
  EXPECT_EQ(host.ShareRange(from, to, 0, static_cast<std::int64_t>(bytes.size()), count),
            program::FileError::kNone);
  EXPECT_EQ(count, static_cast<std::int64_t>(bytes.size()));
  EXPECT_EQ(FirstExtentShared(static_cast<int>(to)), shares);
  EXPECT_EQ(host.Close(to), program::FileError::kNone);
  EXPECT_EQ(host.Close(from), program::FileError::kNone);
  host.CloseFolder(root);
  EXPECT_TRUE(testsupport::ReadHostFile(folder / "COPY") == bytes);
  std::cout << "[ sharing  ] " << folder.Path() << ": "
            << (shares ? "blocks shared" : "the file system cannot share; the kernel copied")
            << "\n";
}

}  // namespace
}  // namespace platform
