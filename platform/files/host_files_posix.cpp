#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/dos_files_posix.h"
#include "platform/files/host_calls_posix.h"
#include "platform/files/host_files.h"
#include "platform/printable_text.h"

namespace platform {
namespace {

// The host calls first, so that they outlive the file services that use them.
struct HostCallsHolder {
  PosixHostCalls host;
};

class StartFolderFiles : private HostCallsHolder, public PosixDosFiles {
 public:
  // The drives FONTMEND offers: C:, the folder it was started in, opened as the current
  // directory itself, so that no path to it is walked even once.
  StartFolderFiles() : PosixDosFiles(host, {{'C', "."}}) {}
  // Drive C: on folder, opened once here.
  explicit StartFolderFiles(const std::string& folder) : PosixDosFiles(host, {{'C', folder}}) {}
};

}  // namespace

std::unique_ptr<DosFileSystem> OpenHostFiles(std::string& failure) {
  std::string folder(4096, '\0');
  while (getcwd(folder.data(), folder.size()) == nullptr) {
    if (errno != ERANGE) {
      failure = "cannot tell the current folder: " + PrintableText(std::strerror(errno));
      return nullptr;
    }
    folder.resize(folder.size() * 2);
  }
  auto files = std::make_unique<StartFolderFiles>();
  if (files->DriveFolderError() != program::FileError::kNone) {
    failure =
        "cannot open the current folder: " + PrintableText(std::strerror(files->DriveErrno()));
    return nullptr;
  }
  return files;
}

std::unique_ptr<DosFileSystem> OpenFolderFiles(const std::string& folder, std::string& failure) {
  auto files = std::make_unique<StartFolderFiles>(folder);
  if (files->DriveFolderError() != program::FileError::kNone) {
    failure = "cannot open the folder " + PrintableText(folder) + ": " +
              PrintableText(std::strerror(files->DriveErrno()));
    return nullptr;
  }
  return files;
}

}  // namespace platform
