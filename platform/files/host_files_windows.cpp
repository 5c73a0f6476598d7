#include <windows.h>

#include "platform/files/dos_files_windows.h"
#include "platform/files/host_files.h"
#include "platform/printable_text.h"
#include "platform/wide_text_windows.h"

namespace platform {

std::unique_ptr<DosFileSystem> OpenHostFiles(std::string&) {
  return std::make_unique<WindowsDosFiles>();
}

std::unique_ptr<DosFileSystem> OpenFolderFiles(const std::string& folder, std::string& failure) {
  // The real drives with folder as the current directory: its DOS directory is then the one the
  // run works in, as Enter at the prompt would take it.
  if (!SetCurrentDirectoryW(Widen(folder).c_str())) {
    failure = "cannot open the folder " + PrintableText(folder) + ": Windows error " +
              std::to_string(GetLastError());
    return nullptr;
  }
  return std::make_unique<WindowsDosFiles>();
}

}  // namespace platform
