#include "platform/files/dos_files_windows.h"
#include "platform/files/host_files.h"

namespace platform {

std::unique_ptr<DosFileSystem> OpenHostFiles(std::string&) {
  return std::make_unique<WindowsDosFiles>();
}

}  // namespace platform
