/*
 * Builds the POSIX host from the drive table first, then the DOS layer on it; the one-folder
 * constructor delegates with a one-entry table.
 */
#include "platform/files/dos_files_posix.h"

#include <utility>

namespace platform {

PosixDosFiles::PosixDosFiles(HostCalls& calls, std::vector<HostDrive> drives,
                             std::int64_t crowdedFolderBytes)
    : HostHolder(calls, std::move(drives)), DosFiles(posixHost, crowdedFolderBytes) {}

PosixDosFiles::PosixDosFiles(HostCalls& calls, std::string driveFolder)
    : PosixDosFiles(calls, std::vector<HostDrive>{{'C', std::move(driveFolder)}}) {}

}  // namespace platform
