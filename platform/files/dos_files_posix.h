// The DOS file services over a POSIX host: the DOS rules of dos_files.h over PosixFileHost, each
// drive a host folder. Every host call goes through HostCalls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/dos_files.h"
#include "platform/files/file_host_posix.h"
#include "platform/files/host_calls_posix.h"

namespace platform {

namespace posix_files_detail {
// The host first, so that it outlives the DOS layer that uses it.
struct HostHolder {
  HostHolder(HostCalls& calls, std::vector<HostDrive> drives)
      : posixHost(calls, std::move(drives)) {}
  PosixFileHost posixHost;
};
}  // namespace posix_files_detail

class PosixDosFiles : private posix_files_detail::HostHolder, public DosFiles {
 public:
  // drives: the drive table (at least one drive), the current drive first, each folder a host
  // path, opened once here and held for the file system's life. crowdedFolderBytes: where the
  // spellings are looked at rather than the folder listed (0: always).
  PosixDosFiles(HostCalls& host, std::vector<HostDrive> drives,
                std::int64_t crowdedFolderBytes = kCrowdedFolderBytes);
  // Drive C: alone, on driveFolder.
  PosixDosFiles(HostCalls& host, std::string driveFolder);

  // The errno of a drive's root that could not be opened, or 0.
  int DriveErrno() const { return posixHost.DriveErrno(); }
};

}  // namespace platform
