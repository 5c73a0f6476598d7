/*
 * Compares two file snapshots field by field; mode, owner and group are left out of the verdict.
 */
#include "platform/files/dos_file_system.h"

namespace platform {

bool SameUnchangedFile(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.fileNumber == b.fileNumber && a.length == b.length &&
         a.changedSeconds == b.changedSeconds && a.changedNanoseconds == b.changedNanoseconds;
}

}  // namespace platform
