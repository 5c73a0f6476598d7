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
  // run works in, as Enter at the prompt would take it. Taken as a path, not made the process's
  // current directory, so that no length limit applies.
  const std::wstring full = FullPathOf(Widen(folder));
  const std::optional<HostRootPath> split = SplitHostPath(full);
  DWORD error = ERROR_PATH_NOT_FOUND;
  if (split) {
    std::wstring longForm = split->root;
    for (const std::wstring& component : split->components) longForm += component + L"\\";
    const DWORD attributes = GetFileAttributesW(longForm.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return std::make_unique<WindowsDosFiles>(full);
    }
    error = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_DIRECTORY;
  }
  failure = "cannot open the folder " + PrintableText(folder) + ": Windows error " +
            std::to_string(error);
  return nullptr;
}

}  // namespace platform
