// What every FileHost must do, as one table of cases that runs against any host: the in-memory
// one, the POSIX one and the Windows one each run it with a HostUnderTest of their own.
#pragma once

#include <string>
#include <vector>

#include "platform/files/file_host.h"

namespace testsupport {

// A host and the means to make entries on one of its drives without it, so that the contract
// sees what the host's own file system made.
class HostUnderTest {
 public:
  virtual ~HostUnderTest() = default;

  virtual platform::FileHost& Host() = 0;
  // Empties a drive of Host()'s table, the drive the Make calls then act on, and gives its letter.
  virtual char FreshDrive() = 0;
  // Empties a second drive of the table and gives its letter; 0 where there is none.
  virtual char OtherDrive() { return 0; }

  // Paths are relative to the fresh drive's root, with '/' between names; the folders on the
  // way exist.
  virtual void MakeFile(const std::string& path, const std::string& bytes) = 0;
  virtual void MakeFolder(const std::string& path) = 0;
  // A symbolic link whose target is relative to the link's folder, '/' between names; false
  // where the host cannot make one.
  virtual bool MakeLink(const std::string& path, const std::string& target) = 0;
  virtual void SetReadOnly(const std::string& path) = 0;

  // Whether the volume keeps short names of its own, so that a listing may give them; where it
  // does not, every volumeShortName is empty.
  virtual bool KeepsShortNames() const { return false; }
  // Whether identities carry POSIX permission bits: a file CreateExclusive leaves open is 0600,
  // read-only is the owner's write bit taken away, and TakeOwnerAndMode gives them.
  virtual bool HasPosixModes() const { return false; }
  // Whether a name deleted while its file is open is free at once (POSIX); elsewhere it goes
  // with the file's last handle (Windows without POSIX-semantics delete, as Wine 8).
  virtual bool FreesTheNameOfAnOpenFile() const { return true; }
  // Whether a folder held open may be renamed (POSIX); Windows holds it without delete sharing,
  // so the rename is refused and the folder stays where it is.
  virtual bool HeldFoldersMayBeRenamed() const { return true; }
};

// Runs each case of the table on a freshly emptied drive, reporting every failure to GoogleTest
// under the case's name. Returns the cases, or parts of them, that could not run (a link or a
// second drive the host does not have), each named.
std::vector<std::string> RunFileHostContract(HostUnderTest& host);

}  // namespace testsupport
