// Numbered file channels over the DOS file layer. Every failure raises RunTimeError.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files/dos_file_system.h"

namespace patch {

inline constexpr int kChannelCount = 255;

// The program's channels 1 to 255, each holding at most one open file. Binary channels are
// unbuffered: every read and write is one call at the channel's position (1-based).
class Channels {
 public:
  explicit Channels(platform::DosFileSystem& files);
  ~Channels();  // closes whatever is still open, silently
  Channels(const Channels&) = delete;
  Channels& operator=(const Channels&) = delete;

  // Opens for reading and writing at position 1; a missing file is created empty; a file that
  // may not be written (read-only) is opened write-only or else read-only, so that a later write
  // or read fails with 75. 52 for an empty name or a channel outside 1-255, 55 for an open one,
  // 64/68/76 for the name, then the host's refusal by the error table (fallback 75); a missing
  // file that the disk has no room to make is 67 (a full directory).
  void OpenBinary(const std::string& name, int channel);
  // Opens for writing a new, empty file that this open made (readable and writable by its
  // owner alone): whatever held the name before (someone's file, a symbolic link, a file with a
  // second name) is removed first, never written or followed. As OpenBinary, and 55 when a
  // channel holds the same full name; a removal the host refuses (another owner in a sticky
  // folder, a directory) raises its number (75 for access) and makes nothing; a full disk is
  // 67; no second try (fallback 67).
  void OpenOutput(const std::string& name, int channel);
  // OpenOutput for binary writes: the new file takes every write through this channel from its
  // making to its close, so that what is written is never a file found again by its name.
  // Reads through it raise 75.
  void OpenNewBinary(const std::string& name, int channel);
  // Opens an existing file read-only at position 1, for a look that must change nothing: false
  // when name leads to no file (nothing is made, the channel stays closed); else as OpenBinary.
  bool OpenExisting(const std::string& name, int channel);
  // Resolves the folder of name (a file in it) once and holds it: every later file operation on
  // a name in that folder acts on that folder, never on its path walked again, until another
  // folder is held. A folder that cannot be reached raises nothing here: each operation on a name
  // in it then raises what reaching it does.
  void HoldFolderOf(const std::string& name);
  // Closes the channel; one that is not open (or no channel at all) is ignored. A failed close
  // of a file open for writing raises (fallback 75); the channel is closed either way.
  void CloseChannel(int channel);
  // Closes every channel, then raises the first failure of a close, if any.
  void CloseAllChannels();

  // The file's present length, every write counted; 52 when not open, 63 for a length of
  // 2 GiB - 1 bytes or more (the position after its last byte passes the largest signed 32-bit
  // value, so it could not be read to its end).
  std::int32_t FileLength(int channel);
  // Fills all of buffer from the position and moves the position past it. The file must hold
  // those bytes: 62 when it ends first (it is shorter than a length taken earlier promised), and
  // the position stays. 52 when not open, 54 on an output channel, 63 past the largest
  // position. A read of the last, shorter block asks for just the bytes that are left.
  void ReadInto(int channel, std::string& buffer);
  // ReadInto for the count bytes at data, for the engine's large reads without a text of their
  // own.
  void ReadExactly(int channel, char* data, std::size_t count);
  // Writes all of buffer at the position and moves the position past it; 52, 54, 75 through a
  // read-only channel, 61 when fewer bytes were written, 63 when the position would pass the
  // largest signed 32-bit value (then nothing is written).
  void WriteFrom(int channel, std::string_view buffer);
  // Sets the position (63 when 0 or less), then writes as WriteFrom; empty text moves nothing.
  void WriteAt(int channel, std::int32_t position, std::string_view text);
  // Makes the first length bytes of to's file those of from's file by the host's own means,
  // sharing the disk's blocks where the host can (else copied by the host), as far as the host
  // goes: the count made, from the first byte on; the rest, all of it where the host cannot, is
  // the caller's to write. Positions stay. 52 when either is not open, 54 on an output channel,
  // 75 when from may not be read or to not written, 63 for a length below 0, then the host's
  // refusal (fallback 75; a full disk is 61).
  std::int32_t ShareLeadingBytes(int fromChannel, int toChannel, std::int32_t length);
  // Makes position (1-based, past the end allowed) the next byte; 52, 54, 63 when 0 or less.
  void SetPosition(int channel, std::int32_t position);

  // Who the channel's file is and whether it changed since (device, inode, length, change time),
  // with its owner, group and mode; 52, then the host's refusal (fallback 75).
  platform::FileIdentity Identity(int channel);
  // The same of the file that name leads to now (through a link); 53 when it is not there,
  // 64/68/76 for the name, else the host's refusal (fallback 53).
  platform::FileIdentity NameIdentity(const std::string& name);
  // How many host names in the folder answer to the DOS name name (host names that differ
  // only in case): 0, 1 or more; 64/68/76 for the name, else the host's refusal (fallback 53).
  int HostNamesOf(const std::string& name);
  // Gives the channel's file the permission bits of from and, where the process may, its owner
  // and group (else its own owner and from's bits without set-user-ID and set-group-ID); 52,
  // then the host's refusal (fallback 75).
  void TakeOwnerAndMode(int channel, const platform::FileIdentity& from);

  // Flushes the channel's file to the disk (fsync), so that a later rename cannot expose a file
  // whose bytes are not yet written; 52, then the host's refusal (fallback 61).
  void FlushChannel(int channel);
  // Flushes the entries of the folder that holds name to the disk, so that renames made in it
  // survive a crash; 64/68/76 for the name, then the host's refusal (fallback 61).
  void FlushFolder(const std::string& name);

  // Deletes, one after the other, every ordinary file that matches name (wildcards * and ?
  // allowed in its last part). 53 when none matches (a missing folder too), 55 for a match that
  // is open on a channel, 75 for a read-only one, else the host's refusal (fallback 53); a
  // failure stops the loop, and what was deleted before it stays deleted.
  void DeleteFile(const std::string& name);
  // Raises 75 unless the name the channel's file was opened by still leads to that very file (a
  // link to it does not), 53 when nothing has the name; 52 when not open, else the host's
  // refusal (fallback 53).
  void CheckStillNamed(int channel);
  // Deletes the name the channel's file was opened by, when that name still leads to that very
  // file (a link to it does not): true; false when the name now leads elsewhere or nowhere, and
  // then nothing is deleted. The channel stays open. 52 when not open, 75 for a read-only file,
  // else the host's refusal (fallback 53).
  bool DeleteOpenFile(int channel);
  // Gives the channel's file, by the name it was opened with, the name newName as RenameFile
  // does; the channel then names newName. 75 when that name no longer leads to the channel's
  // file (nothing renamed), 52 when not open, else as RenameFile.
  void RenameOpenFile(int channel, const std::string& newName);
  // Gives oldName the name newName (completed first), never replacing a file: 64 for a wildcard
  // or a bad name, 53 when oldName is missing, 76 for a missing folder, 58 when newName exists,
  // 75 when the host denies it (an immutable file, a sticky folder), 74 across disks, else the
  // host's refusal (fallback 5). A read-only file may be renamed; a link is renamed itself.
  void RenameFile(const std::string& oldName, const std::string& newName);

  // True when channel (any number) is open.
  bool IsOpen(int channel) const;

 private:
  struct FileChannel;  // defined in channels.cpp
  // The open channel, or RunTimeError 52.
  FileChannel& OpenChannel(int channel);
  // The open binary channel for a read or write: 52 when not open, wrongMode on an output one.
  FileChannel& BinaryChannel(int channel, int wrongMode);
  // How Open makes the channel's file.
  enum class OpenMode { kBinary, kOutput, kNewBinary, kExisting };
  // Opens name on channel with the mode's access, creating a missing file except for kExisting:
  // false when that finds none.
  bool Open(const std::string& name, int channel, OpenMode mode);
  // Opens the file with access into handle, making a missing one first; a refused making raises
  // (as a binary create).
  program::FileError OpenMaking(const platform::FullName& name, platform::Access access,
                                platform::FileHandle& handle);
  // The full name of name on the file system's drives, or the number that refuses it.
  platform::FullName Complete(const std::string& name, bool allowWildcards) const;
  // Releases the channel: kNoError, or the number of a failed close of a file open for writing.
  int Release(int channel);
  // Writes text at the channel's position and moves the position past it.
  void Write(FileChannel& file, std::string_view text);
  platform::DosFileSystem& files_;
  std::array<std::unique_ptr<FileChannel>, kChannelCount + 1> channels_;  // index 0 unused
};

}  // namespace patch
