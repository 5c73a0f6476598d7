/*
 * Reads the current directory as wide text, growing the buffer to fit, and narrows it.
 */
#include <windows.h>

#include <cerrno>

#include "platform/start_folder.h"
#include "platform/wide_text_windows.h"

namespace platform {

std::string StartFolder() {
  std::wstring folder(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
    if (length == 0) {
      errno = ENOENT;
      return {};
    }
    // A path that fits is counted without its terminator, hence strictly less.
    if (length < folder.size()) {
      folder.resize(length);
      return Narrow(folder);
    }
    folder.resize(length);  // the size it needs, its terminator included
  }
}

}  // namespace platform
