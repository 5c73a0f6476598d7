// The DOS file services on drive C:, a folder of the host. DOS names are looked up in the host
// folder case-insensitively; results are errno-style, for the channels to turn into numbers.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/current_directory.h"
#include "platform/dos_names.h"
#include "platform/host_calls.h"

namespace platform {

// The access a file is opened with.
enum class Access { kReadWrite, kWriteOnly, kReadOnly };

// What tells one file from another and whether it changed: device, inode, length and change
// time; and the owner, group and mode that a copy of it takes over.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  std::int64_t length = 0;
  struct timespec changed {};
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
};

// True when both are the same file, unchanged: device, inode, length and change time agree.
bool SameUnchangedFile(const FileIdentity& a, const FileIdentity& b);

// An ordinary file that a wildcard name matched.
struct FileMatch {
  std::string fullName;  // "C:\FONTS\WFNBOSS.EXE"
  std::string hostPath;
  bool readOnly = false;  // the DOS read-only attribute: the owner may not write
};

// Every result is 0 (or a handle, a count, a length) on success and -errno on a refusal:
// -ENOTDIR when a directory on the path is missing (path not found), -ENOENT when only the last
// name is, -EACCES for the access the read-only attribute denies (checked here for every user,
// root included) and for a name that is not an ordinary file, -EISDIR for a directory.
class DosFiles {
 public:
  // driveFolder: the absolute host path of drive C:, taken once.
  DosFiles(HostCalls& host, std::string driveFolder);

  // The current drive and directory: always the root of C:.
  DosCurrentDirectory CurrentDirectory() const { return {'C', ""}; }
  const std::string& DriveFolder() const { return root_; }

  // Opens an existing ordinary file; never blocks on a FIFO or device: the handle or -errno.
  // A symbolic link is read through but never written through: -EACCES for a writing access.
  int Open(const FullName& name, Access access);
  // Makes an empty ordinary file with the DOS name as written, unless the name exists already;
  // an existing file is never emptied: 0 or -errno.
  int Create(const FullName& name);
  // A new, empty ordinary file that this call made, open for writing, readable and writable by
  // its owner alone: a link or a writable ordinary file that held the name (someone's file, a
  // file with a second name) is removed first, never followed. The handle, or -errno: of the
  // look at what held the name (-EISDIR, or -EACCES for a FIFO, a device or a read-only file:
  // nothing removed), of its removal, or of the making.
  int CreateNew(const FullName& name);
  // Releases the handle (also when the host reports a failure): 0 or -errno.
  int Close(int handle);
  // Reads up to size bytes at the 0-based offset with one host call: the count (fewer at the end
  // of the file) or -errno.
  std::int64_t Read(int handle, std::int64_t offset, char* data, std::size_t size);
  // Writes size bytes at the 0-based offset with one host call: the count written or -errno.
  std::int64_t Write(int handle, std::int64_t offset, const char* data, std::size_t size);
  // The file's length in bytes or -errno.
  std::int64_t Length(int handle);
  // Who the open file is and whether it changed: 0 or -errno.
  int Identify(int handle, FileIdentity& identity);
  // The same of the file that name leads to now (through a link): 0 or -errno (-ENOENT when
  // the name is not there).
  int IdentifyName(const FullName& name, FileIdentity& identity);
  // How many host entries in the folder answer to the DOS name (names that differ only in
  // case): the count or -errno.
  int HostNamesOf(const FullName& name);
  // Gives the open file the owner, group and permission bits of from; where the process may
  // not give the file away (EPERM, or EINVAL for an owner its user namespace cannot name), it
  // keeps its owner and takes the permission bits without set-user-ID and set-group-ID:
  // 0 or -errno.
  int TakeOwnerAndMode(int handle, const FileIdentity& from);
  // Writes the file's data through to the disk (fsync): 0 or -errno; 0 also where the file
  // system cannot sync (EINVAL, EOPNOTSUPP).
  int Flush(int handle);
  // Writes the entries of the folder that holds name through to the disk: 0 or -errno, and 0
  // where the file system cannot sync, as for Flush.
  int FlushFolder(const FullName& name);

  // The ordinary files whose names match the last component of pattern (wildcards allowed), in
  // the host folder's name order; hidden ones (a host name beginning with ".") never match.
  // 0 or -errno (-ENOTDIR when the folder is missing).
  int FindFiles(const FullName& pattern, std::vector<FileMatch>& matches);
  // Deletes a file that FindFiles gave: -EACCES for a read-only one, else 0 or -errno.
  int Delete(const FileMatch& match);
  // Gives the file oldName the name newName (as written), atomically and never replacing a file
  // that has that name: -EEXIST when it exists, even when it appeared an instant before.
  // A read-only file may be renamed.
  int Rename(const FullName& oldName, const FullName& newName);

  // The host path that name stands for now: the folder's path when the last component does not
  // exist yet (with the name as written), or -errno when a folder on the path is missing.
  int HostPath(const FullName& name, std::string& path);

 private:
  // Where a full name leads: the host folder that holds its last component, and the host name
  // of that component (empty when no host entry has that DOS name).
  struct Located {
    std::string folder;
    std::string entry;
  };
  // Finds the host folder that holds the last component (the root for the root itself):
  // 0, or -ENOTDIR when a folder on the path does not exist.
  int LocateFolder(const FullName& name, std::string& folder);
  // LocateFolder, and the last component's entry in that folder.
  int Locate(const FullName& name, Located& located);
  // The host entry of folder whose DOS name is component, or empty: an exact match first, then
  // the first host name (in byte order) whose upper-case form is component.
  static std::string FindEntry(const std::vector<std::string>& names,
                               const std::string& component);
  // The names in a host folder, sorted: 0 or -errno.
  int SortedNames(const std::string& folder, std::vector<std::string>& names);

  HostCalls& host_;
  std::string root_;
};

}  // namespace platform
