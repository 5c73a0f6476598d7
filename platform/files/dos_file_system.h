// The DOS file services as the program sees them: files named by DOS full names on the drives
// of a table, and every refusal in the program's own terms. A host offers them by implementing
// DosFileSystem (dos_files_posix.h on POSIX); nothing above it sees a host path or error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/current_directory.h"
#include "platform/files/dos_names.h"
#include "program/file_errors.h"

namespace platform {

// The refusals by meaning are the program's own vocabulary.
using program::FileError;

// An open file of a DosFileSystem; only the file system that gave it knows what it stands for.
enum class FileHandle : std::int64_t {};

// The access a file is opened with.
enum class Access { kReadWrite, kWriteOnly, kReadOnly };

// What tells one file from another and whether it changed (device, file number, length, change
// time), and the owner, group and permission bits that a copy of it takes over, as the host
// counts them.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t fileNumber = 0;
  std::int64_t length = 0;
  std::int64_t changedSeconds = 0;
  std::int64_t changedNanoseconds = 0;
  std::uint32_t mode = 0;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
};

// True when both are the same file, unchanged: device, file number, length and change time agree.
bool SameUnchangedFile(const FileIdentity& a, const FileIdentity& b);

// An ordinary file that a wildcard name matched.
struct FileMatch {
  FullName name;          // "C:\FONTS\WFNBOSS.EXE", the DOS name the file answers to
  bool readOnly = false;  // the DOS read-only attribute: the owner may not write
  // Which entry matched, in the file system's own terms, for Delete: an alias may pass to
  // another entry once one is deleted, so the name alone would not do. Nothing else reads it.
  std::string entry;
};

// Names are full names on one of the drives the file system offers; DOS names match host names
// without regard to case. Every operation returns kNone on success, else why it was refused:
// program::kPathNotFound when a folder on the path is missing, kNotFound when only the last name
// is, kAccessDenied for the access the read-only attribute denies (for every user, root included)
// and for a name that is not an ordinary file, kIsFolder for a folder.
class DosFileSystem {
 public:
  virtual ~DosFileSystem() = default;

  // The drives, each with its current directory, the current drive first.
  virtual DriveTable Drives() const = 0;
  // The current drive and its current directory.
  DosCurrentDirectory CurrentDirectory() const { return Drives().front(); }

  // Resolves the folder that holds name once, from its drive's folder held since the start
  // (links followed only here, as the path names them), and holds it open: every later
  // operation on a name in that folder acts on the folder held, never on a path walked again,
  // until another folder is held. A refused walk (program::kPathNotFound, ...) is held too, and
  // answers every operation on a name in that folder. Names in other folders are walked from their
  // drive's folder, each time.
  virtual program::FileError HoldFolderOf(const FullName& name) = 0;

  // Opens an existing ordinary file into handle; never blocks on a FIFO or device. A symbolic
  // link is read through but never written through: kAccessDenied for a writing access.
  virtual program::FileError Open(const FullName& name, Access access, FileHandle& handle) = 0;
  // Makes an empty ordinary file with the DOS name as written, unless the name exists already;
  // an existing file is never emptied.
  virtual program::FileError Create(const FullName& name) = 0;
  // A new, empty ordinary file that this call made, open for writing into handle, readable and
  // writable by its owner alone: a link or a writable ordinary file that held the name
  // (someone's file, a file with a second name) is removed first, never followed. Refused as
  // the look at what held the name (kIsFolder, or kAccessDenied for a FIFO, a device or a
  // read-only file: nothing removed), its removal or the making is.
  virtual program::FileError CreateNew(const FullName& name, FileHandle& handle) = 0;
  // Releases the handle (also when the host reports a failure).
  virtual program::FileError Close(FileHandle handle) = 0;
  // Reads up to size bytes at the 0-based offset with one host call; count: fewer at the end.
  virtual program::FileError Read(FileHandle handle, std::int64_t offset, char* data,
                                  std::size_t size, std::size_t& count) = 0;
  // Writes size bytes at the 0-based offset with one host call; count: the bytes written.
  virtual program::FileError Write(FileHandle handle, std::int64_t offset, const char* data,
                                   std::size_t size, std::size_t& count) = 0;
  // Makes the size bytes of from at the 0-based offset those of to at the same offset, sharing
  // the disk's blocks where the host can, else copied by the host; count: the bytes done, fewer
  // where it stopped short, 0 (with kNone) where it cannot: the caller then writes them.
  virtual program::FileError ShareRange(FileHandle from, FileHandle to, std::int64_t offset,
                                        std::int64_t size, std::int64_t& count) = 0;
  // The file's length in bytes.
  virtual program::FileError Length(FileHandle handle, std::int64_t& length) = 0;
  // Who the open file is and whether it changed.
  virtual program::FileError Identify(FileHandle handle, FileIdentity& identity) = 0;
  // The same of the file that name leads to now (through a link); kNotFound when it is not there.
  virtual program::FileError IdentifyName(const FullName& name, FileIdentity& identity) = 0;
  // How many host entries of the folder claim the DOS name as their own (names that differ only
  // in case) into count.
  virtual program::FileError HostNamesOf(const FullName& name, int& count) = 0;
  // Gives the open file the owner, group and permission bits of from; where the process may not
  // give the file away, it keeps its owner and takes the permission bits without set-user-ID
  // and set-group-ID.
  virtual program::FileError TakeOwnerAndMode(FileHandle handle, const FileIdentity& from) = 0;
  // Writes the file's data through to the disk; kNone also where the file system cannot.
  virtual program::FileError Flush(FileHandle handle) = 0;
  // Writes the entries of the folder that holds name through to the disk, as Flush.
  virtual program::FileError FlushFolder(const FullName& name) = 0;

  // The ordinary files whose DOS names match the last component of pattern (wildcards allowed),
  // in the host folder's name order; hidden ones never match. program::kPathNotFound for a missing
  // folder.
  virtual program::FileError FindFiles(const FullName& pattern,
                                       std::vector<FileMatch>& matches) = 0;
  // Deletes a file that FindFiles gave: kAccessDenied for a read-only one.
  virtual program::FileError Delete(const FileMatch& match) = 0;
  // kNone when name still leads to the open file of handle, without following a link; kChanged
  // when it leads to something else, kNotFound when nothing has the name.
  virtual program::FileError StillNamed(FileHandle handle, const FullName& name) = 0;
  // Deletes name when it still leads to the open file of handle, without following a link:
  // kChanged when it does not (nothing deleted), kAccessDenied for a read-only file. The handle
  // stays open; only the name goes.
  virtual program::FileError DeleteHeld(FileHandle handle, const FullName& name) = 0;
  // Gives the file oldName the name newName (as written), atomically and never replacing a file
  // that has that name: kExists when it exists, even when it appeared an instant before. A
  // read-only file may be renamed; a link is renamed itself.
  virtual program::FileError Rename(const FullName& oldName, const FullName& newName) = 0;
  // Gives the open file of handle, which oldName named, the name newName as Rename does, so that
  // the file renamed is the file held: kChanged when oldName no longer leads to it (nothing
  // renamed).
  virtual program::FileError RenameHeld(FileHandle handle, const FullName& oldName,
                                        const FullName& newName) = 0;
};

}  // namespace platform
