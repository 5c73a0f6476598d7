// The DOS file services of the host the program runs on: on POSIX drive C: alone, on the folder
// the program was started in; on Windows the real drives.
#pragma once

#include <memory>
#include <string>

#include "platform/files/dos_file_system.h"

namespace platform {

// The file services for a run, or nothing with failure set to a line's reason (without
// "fontmend: ", its host text as PrintableText gives it) when the host cannot tell the folder the
// program was started in.
std::unique_ptr<DosFileSystem> OpenHostFiles(std::string& failure);

// The file services for a run without the screen on the host folder folder, whose DOS directory
// becomes the current directory (on POSIX drive C: is that folder); nothing, with failure set as
// OpenHostFiles does, when it cannot be opened.
std::unique_ptr<DosFileSystem> OpenFolderFiles(const std::string& folder, std::string& failure);

}  // namespace platform
