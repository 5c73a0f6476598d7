#include "platform/files/file_host_posix.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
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

}  // namespace
}  // namespace platform
