// The host calls under the DOS file layer, made with the Win32 file API: POSIX-style flags and
// results in, handles kept in a table of small descriptors.
#pragma once

#include <windows.h>

#include <vector>

#include "platform/host_calls.h"

namespace platform {

// Reads and writes at offsets (OVERLAPPED), renames that never replace (MoveFileExW without
// MOVEFILE_REPLACE_EXISTING, written through), the read-only attribute as the missing owner
// write bit, Win32 errors as errno by ErrnoOfWin32Error. Handles are not inherited.
class WindowsHostCalls : public HostCalls {
 public:
  WindowsHostCalls();
  ~WindowsHostCalls() override;
  WindowsHostCalls(const WindowsHostCalls&) = delete;
  WindowsHostCalls& operator=(const WindowsHostCalls&) = delete;

  int Open(const std::string& path, int flags, mode_t mode) override;
  int Close(int fd) override;
  std::int64_t Pread(int fd, void* data, std::size_t size, std::int64_t offset) override;
  std::int64_t Pwrite(int fd, const void* data, std::size_t size, std::int64_t offset) override;
  int Fstat(int fd, struct stat& status) override;
  int Stat(const std::string& path, struct stat& status) override;
  int Ftruncate(int fd, std::int64_t length) override;
  int Unlink(const std::string& path) override;
  int RenameNoReplace(const std::string& from, const std::string& to) override;
  int Link(const std::string& from, const std::string& to) override;
  // -EINVAL (cannot sync) for a folder handle: Windows writes folder entries through itself.
  int Fsync(int fd) override;
  int ListDirectory(const std::string& path, std::vector<std::string>& names) override;

 private:
  struct OpenFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool folder = false;
  };
  // The open file of a descriptor, or nullptr for one that is not open.
  OpenFile* Find(int fd);

  std::vector<OpenFile> files_;
};

}  // namespace platform
