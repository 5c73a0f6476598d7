#include "platform/files/dos_files_posix.h"

#include <utility>

namespace platform {

PosixDosFiles::PosixDosFiles(HostCalls& calls, std::vector<HostDrive> drives,
                             std::int64_t crowdedFolderBytes)
    : HostHolder(calls, std::move(drives)), DosFiles(posixHost, crowdedFolderBytes) {}

PosixDosFiles::PosixDosFiles(HostCalls& calls, std::string driveFolder)
    : PosixDosFiles(calls, std::vector<HostDrive>{{'C', std::move(driveFolder)}}) {}

program::FileError PosixDosFiles::HostPath(const FullName& name, std::string& path) {
  std::vector<std::string> hostNames;
  if (const program::FileError error = HostNames(name, hostNames);
      error != program::FileError::kNone)
    return error;
  path = posixHost.DrivePath(name.drive);
  for (const std::string& hostName : hostNames) path += '/' + hostName;
  return program::FileError::kNone;
}

}  // namespace platform
