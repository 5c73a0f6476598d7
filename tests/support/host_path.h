// Where a DOS name leads on a POSIX drive, for the tests of the lookups: the drive's folder and
// the host names the DOS layer finds on the way. Nothing acts on the path.
#pragma once

#include <string>
#include <vector>

#include "platform/files/dos_files.h"
#include "program/file_errors.h"

namespace testsupport {

// The host path that name stands for now on the drive whose host folder is driveFolder: the name
// as written for a last component that does not exist yet; the DOS layer's refusal
// (program::FileError::kPathNotFound for a missing folder on the path) otherwise.
inline program::FileError HostPathOf(platform::DosFiles& files, std::string driveFolder,
                                     const platform::FullName& name, std::string& path) {
  std::vector<std::string> hostNames;
  if (const program::FileError error = files.HostNames(name, hostNames);
      error != program::FileError::kNone) {
    return error;
  }
  while (driveFolder.size() > 1 && driveFolder.back() == '/') driveFolder.pop_back();
  path = driveFolder;
  for (const std::string& hostName : hostNames) path += '/' + hostName;
  return program::FileError::kNone;
}

}  // namespace testsupport
