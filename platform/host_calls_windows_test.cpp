// The Win32 host calls, and the file layer over them, on real folders (under Wine here).
#include "platform/host_calls_windows.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/dos_files.h"
#include "platform/dos_names.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// A fresh folder under the temporary folder, removed with everything in it.
class WindowsTempFolder {
 public:
  WindowsTempFolder() {
    // Tests run in parallel, each in a process of its own.
    static int made = 0;
    // The process id separates tests running at the same time, the counter separates folders made
    // by one process. create_directory returns false for a folder that already exists, so
    // leftovers under a reused id stop the test instead of mixing with its files.
    path_ = fs::temp_directory_path() /
            ("fontmend-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made));
    if (!fs::create_directory(path_)) throw std::runtime_error("a stale " + path_.string());
  }
  // Read-only files are made normal first, since Windows may refuse to delete them and the folder
  // would stay behind.
  ~WindowsTempFolder() {
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
      SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    fs::remove_all(path_, ignored);
  }
  std::string Path(const std::string& name = "") const {
    // Joining an empty name would add a trailing separator, so the folder itself is returned
    // unjoined.
    return (name.empty() ? path_ : path_ / name).string();
  }
  void Write(const std::string& name, const std::string& bytes) const {
    // The unnamed stream is closed at the end of the statement, so the bytes are in the file
    // before the next host call.
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }
  // A file that cannot be opened reads as an empty string, so a comparison with expected text
  // fails and nothing is thrown.
  std::string Read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void MakeReadOnly(const std::string& name) const {
    SetFileAttributesW((path_ / name).c_str(), FILE_ATTRIBUTE_READONLY);
  }

 private:
  fs::path path_;
};

class WindowsHostCallsTest : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order: host goes first and closes handles a failed test left
  // open, and only then is the folder removed. Swapping the two would leave open files in the way
  // of the removal.
  WindowsTempFolder folder;
  WindowsHostCalls host;
};

TEST_F(WindowsHostCallsTest, ReadsAndWritesAtOffsets) {
  const int fd = host.Open(folder.Path("WORK.TMP"), O_RDWR | O_CREAT | O_EXCL, 0666);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(host.Pwrite(fd, "abcdef", 6, 0), 6);
  EXPECT_EQ(host.Pwrite(fd, "XY", 2, 2), 2);
  char data[8] = {};
  // The file now holds abXYef; from offset 1 only 5 bytes remain, so the 8-byte buffer is filled
  // in part.
  EXPECT_EQ(host.Pread(fd, data, sizeof data, 1), 5);
  EXPECT_EQ(std::string(data, 5), "bXYef");
  EXPECT_EQ(host.Pread(fd, data, sizeof data, 6), 0);  // the end of the file
  EXPECT_EQ(host.Pread(fd, data, sizeof data, 100), 0);
  EXPECT_EQ(host.Ftruncate(fd, 3), 0);
  struct stat status {};
  ASSERT_EQ(host.Fstat(fd, status), 0);
  EXPECT_EQ(status.st_size, 3);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(status.st_nlink, 1);
  EXPECT_EQ(host.Fsync(fd), 0);
  EXPECT_EQ(host.Close(fd), 0);
  // The first Close emptied the slot, so Find no longer knows the descriptor.
  EXPECT_EQ(host.Close(fd), -EBADF);
  EXPECT_EQ(folder.Read("WORK.TMP"), "abX");
}

TEST_F(WindowsHostCallsTest, ANewFileIsNeverOneThatWasThere) {
  folder.Write("WORK.TMP", "someone's");
  EXPECT_EQ(host.Open(folder.Path("WORK.TMP"), O_WRONLY | O_CREAT | O_EXCL, 0666), -EEXIST);
  EXPECT_EQ(folder.Read("WORK.TMP"), "someone's");
}

TEST_F(WindowsHostCallsTest, TheReadOnlyAttributeRefusesWritesButNotTheNamesRemoval) {
  folder.Write("LOCKED.EXE", "kept");
  folder.MakeReadOnly("LOCKED.EXE");
  struct stat status {};
  ASSERT_EQ(host.Stat(folder.Path("LOCKED.EXE"), status), 0);
  // The attribute comes back as the missing owner write bit.
  EXPECT_EQ(status.st_mode & S_IWRITE, 0);
  EXPECT_EQ(host.Open(folder.Path("LOCKED.EXE"), O_WRONLY, 0), -EACCES);
  EXPECT_EQ(host.Open(folder.Path("LOCKED.EXE"), O_RDWR, 0), -EACCES);
  const int fd = host.Open(folder.Path("LOCKED.EXE"), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(host.Close(fd), 0);
  EXPECT_EQ(folder.Read("LOCKED.EXE"), "kept");
  // As unlink(2): the name goes whatever the file's own attribute says.
  EXPECT_EQ(host.Unlink(folder.Path("LOCKED.EXE")), 0);
  EXPECT_FALSE(fs::exists(folder.Path("LOCKED.EXE")));
}

TEST_F(WindowsHostCallsTest, RenamesNeverReplaceAFile) {
  folder.Write("FROM.EXE", "from");
  folder.Write("TO.EXE", "to");
  EXPECT_EQ(host.RenameNoReplace(folder.Path("FROM.EXE"), folder.Path("TO.EXE")), -EEXIST);
  // Both files are read again to show that the refused rename changed neither.
  EXPECT_EQ(folder.Read("FROM.EXE"), "from");
  EXPECT_EQ(folder.Read("TO.EXE"), "to");
  EXPECT_EQ(host.RenameNoReplace(folder.Path("FROM.EXE"), folder.Path("NEW.EXE")), 0);
  EXPECT_EQ(folder.Read("NEW.EXE"), "from");
  EXPECT_FALSE(fs::exists(folder.Path("FROM.EXE")));
}

TEST_F(WindowsHostCallsTest, MissingNamesAndFoldersAreRefusedByMeaning) {
  EXPECT_EQ(host.Open(folder.Path("NONE.EXE"), O_RDONLY, 0), -ENOENT);
  // A missing folder on the path gives the same answer as a missing file.
  EXPECT_EQ(host.Open(folder.Path("NOWHERE/NONE.EXE"), O_RDONLY, 0), -ENOENT);
  EXPECT_EQ(host.Unlink(folder.Path("NONE.EXE")), -ENOENT);
  std::vector<std::string> names;
  EXPECT_EQ(host.ListDirectory(folder.Path("NOWHERE"), names), -ENOENT);
  struct stat status {};
  EXPECT_EQ(host.Stat(folder.Path("NONE.EXE"), status), -ENOENT);
}

TEST_F(WindowsHostCallsTest, ListsAFolderAndFlushesNothingForIt) {
  folder.Write("A.TXT", "a");
  folder.Write("b.txt", "b");
  fs::create_directory(folder.Path("SUB"));
  std::vector<std::string> names;
  ASSERT_EQ(host.ListDirectory(folder.Path(), names), 0);
  // The order of a listing depends on the file system. Sorting by byte value puts capitals before
  // small letters, so b.txt comes after SUB.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A.TXT", "SUB", "b.txt"}));
  // O_DIRECTORY does two things in Open: it lets CreateFileW open a folder, and it marks the slot
  // so that Fsync refuses it.
  const int fd = host.Open(folder.Path(), O_RDONLY | O_DIRECTORY, 0);
  ASSERT_GE(fd, 0);
  struct stat status {};
  ASSERT_EQ(host.Fstat(fd, status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  EXPECT_EQ(host.Fsync(fd), -EINVAL);  // the file layer takes it as "cannot sync"
  EXPECT_EQ(host.Close(fd), 0);
}

// The DOS file layer on drive C: over the Win32 calls: the install's steps as the patch makes
// them.
TEST_F(WindowsHostCallsTest, TheFileLayerInstallsWithoutReplacing) {
  folder.Write("WFNBOSS.EXE", "original");
  DosFiles files(host, folder.Path());
  auto name = [](const char* dosName) { return CompleteName(dosName).name; };

  // The new content is written, flushed and closed under a temporary name, so WFNBOSS.EXE is
  // untouched until the renames.
  ASSERT_EQ(files.Create(name("FONTMEND.TMP")), 0);
  const int work = files.Open(name("FONTMEND.TMP"), Access::kReadWrite);
  ASSERT_GE(work, 0);
  EXPECT_EQ(files.Write(work, 0, "patched", 7), 7);
  EXPECT_EQ(files.Flush(work), 0);
  EXPECT_EQ(files.Close(work), 0);
  // The original has to move aside first: as renames do not replace, the next one would fail with
  // -EEXIST while WFNBOSS.EXE still existed.
  EXPECT_EQ(files.Rename(name("WFNBOSS.EXE"), name("$FNBOSS.EXE")), 0);
  EXPECT_EQ(files.Rename(name("FONTMEND.TMP"), name("WFNBOSS.EXE")), 0);
  EXPECT_EQ(files.FlushFolder(name("WFNBOSS.EXE")), 0);
  EXPECT_EQ(folder.Read("WFNBOSS.EXE"), "patched");
  EXPECT_EQ(folder.Read("$FNBOSS.EXE"), "original");

  folder.Write("OTHER.EXE", "other");
  // The name holding the original is taken, so a second file cannot overwrite it.
  EXPECT_EQ(files.Rename(name("OTHER.EXE"), name("$FNBOSS.EXE")), -EEXIST);
  folder.MakeReadOnly("OTHER.EXE");
  std::vector<FileMatch> matches;
  // A read-only file is still found and reported as such, but opening it for writing is refused,
  // as in the host call below the file layer.
  ASSERT_EQ(files.FindFiles(name("OTHER.EXE"), matches), 0);
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_TRUE(matches[0].readOnly);
  EXPECT_EQ(files.Open(name("OTHER.EXE"), Access::kWriteOnly), -EACCES);
}

}  // namespace
}  // namespace platform
