// The DOS file services over Windows: the DOS rules of dos_files.h over WindowsFileHost, on the
// real drives and the process's current directories, the volume's short names among the DOS
// names, the read-only attribute as DOS had it.
#pragma once

#include <string>

#include "platform/files/dos_files.h"
#include "platform/files/file_host_windows.h"

namespace platform {

namespace windows_files_detail {
// The host first, so that it outlives the DOS layer that uses it.
struct HostHolder {
  explicit HostHolder(const std::wstring& currentDirectory) : windowsHost(currentDirectory) {}
  WindowsFileHost windowsHost;
};
}  // namespace windows_files_detail

class WindowsDosFiles : private windows_files_detail::HostHolder, public DosFiles {
 public:
  // Takes the drives and their current directories once, and opens each drive's root; the
  // current directory is currentDirectory (a full path) where given, else the process's.
  explicit WindowsDosFiles(const std::wstring& currentDirectory = {})
      : HostHolder(currentDirectory), DosFiles(windowsHost) {}
};

}  // namespace platform
