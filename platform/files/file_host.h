// What a host offers the DOS file layer: folders held open and the files in them, by host names
// of one component, never by a path. The DOS rules (the path walk, DOS names and aliases,
// wildcards, the order of refusals, the checks that a name still leads to a file held) are
// written once above this, in dos_files.h; a host only makes its calls and says by meaning
// (program::FileError) why one was refused. POSIX, Windows and the tests' in-memory folders
// implement it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/current_directory.h"
#include "platform/files/dos_file_system.h"

namespace platform {

// A folder the host holds open; only the host that gave it knows what it stands for.
enum class HostFolder : std::int64_t {};

// What a name in a folder, or an open file, is.
struct HostEntry {
  enum class Kind { kFile, kFolder, kLink, kOther };  // kOther: a FIFO, a device, a socket
  Kind kind = Kind::kOther;
  bool readOnly = false;  // the DOS read-only attribute: the owner may not write
  FileIdentity identity;  // who it is and whether it changed; its owner and mode
};

// What a folder's listing says an entry itself is (a link not followed); kUnknown where the
// listing does not say, and only a look at the entry can tell.
enum class ListedKind { kUnknown, kFile, kFolder, kLink, kOther };

// A name a folder's listing gave, the short name the volume itself keeps for it (empty where it
// keeps none, as on every POSIX file system), and what the listing says it is.
struct ListedName {
  std::string name;  // UTF-8 as a rule; any bytes the host gives
  std::string volumeShortName;
  ListedKind kind = ListedKind::kUnknown;
  bool operator==(const ListedName&) const = default;
};

class FileHost {
 public:
  virtual ~FileHost() = default;

  // The drives, each with its current directory in DOS names, the current drive first.
  virtual DriveTable Drives() const = 0;
  // Opens the root folder of a drive of the table into folder, held until CloseFolder.
  virtual program::FileError OpenDrive(char letter, HostFolder& folder) = 0;
  // Opens the folder that name (a folder, or a link to one, followed) stands for in folder.
  virtual program::FileError OpenFolder(HostFolder folder, const std::string& name,
                                        HostFolder& opened) = 0;
  virtual void CloseFolder(HostFolder folder) = 0;
  // The names in folder, without "." and "..", in the host's order, each with what the listing
  // itself says it is (no look at an entry).
  virtual program::FileError List(HostFolder folder, std::vector<ListedName>& names) = 0;
  // What name in folder is: the link itself, or with follow what it leads to; kNotFound when
  // nothing has the name.
  virtual program::FileError LookAt(HostFolder folder, const std::string& name, bool follow,
                                    HostEntry& entry) = 0;
  // How many bytes the folder's entries fill, as the host counts them (0 where it cannot tell).
  virtual program::FileError FolderSize(HostFolder folder, std::int64_t& bytes) = 0;
  // Opens the existing ordinary file name into file: never blocking on a FIFO or a device, and
  // for a writing access never through a link.
  virtual program::FileError OpenFile(HostFolder folder, const std::string& name, Access access,
                                      FileHandle& file) = 0;
  // Makes the file name, never following a link: kExists when something has the name. With
  // file, it is left open for writing there, readable and writable by its owner alone; without,
  // it is closed again and takes the permissions the folder gives new files.
  virtual program::FileError CreateExclusive(HostFolder folder, const std::string& name,
                                             FileHandle* file) = 0;
  // Removes the name (a link itself, never what it leads to; never a folder).
  virtual program::FileError Delete(HostFolder folder, const std::string& name) = 0;
  // Removes the name of the open file, which the name in folder leads to.
  virtual program::FileError DeleteHeld(FileHandle file, HostFolder folder,
                                        const std::string& name) = 0;
  // Gives from/fromName the name toName in to, atomically and never replacing what has it
  // (kExists, also for a name taken an instant before).
  virtual program::FileError Rename(HostFolder from, const std::string& fromName, HostFolder to,
                                    const std::string& toName) = 0;
  // Rename of the open file, which fromName in from leads to, so that the file renamed is the
  // file held where the host can say so.
  virtual program::FileError RenameHeld(FileHandle file, HostFolder from,
                                        const std::string& fromName, HostFolder to,
                                        const std::string& toName) = 0;
  // Writes the folder's entries through to the disk; kNone where the host cannot or need not.
  virtual program::FileError FlushFolder(HostFolder folder) = 0;

  // Releases the file (also when the host reports a failure).
  virtual program::FileError Close(FileHandle file) = 0;
  // Reads up to size bytes at the 0-based offset with one host call; count: fewer at the end.
  virtual program::FileError Read(FileHandle file, std::int64_t offset, char* data,
                                  std::size_t size, std::size_t& count) = 0;
  // Writes size bytes at the 0-based offset with one host call; count: the bytes written.
  virtual program::FileError Write(FileHandle file, std::int64_t offset, const char* data,
                                   std::size_t size, std::size_t& count) = 0;
  // What the open file is now (its length among its identity).
  virtual program::FileError Identify(FileHandle file, HostEntry& entry) = 0;
  // As DosFileSystem::TakeOwnerAndMode.
  virtual program::FileError TakeOwnerAndMode(FileHandle file, const FileIdentity& from) = 0;
  // Writes the file's data through to the disk; kNone also where the file system cannot.
  virtual program::FileError Flush(FileHandle file) = 0;
  // Makes the size bytes of from at the 0-based offset the bytes of to at the same offset by
  // the host's own means: the file system's blocks shared where it can, else copied inside the
  // host. count: the bytes done from offset on, fewer where the host stops short (or from ends);
  // kNone with count 0 where the host cannot (no such call, another file system), so that the
  // caller writes them itself.
  virtual program::FileError ShareRange(FileHandle from, FileHandle to, std::int64_t offset,
                                        std::int64_t size, std::int64_t& count) = 0;
};

}  // namespace platform
