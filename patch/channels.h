// Numbered file channels over the DOS file layer. Every failure raises RunTimeError.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/dos_files.h"

namespace patch {

inline constexpr int kChannelCount = 255;

// The program's channels 1 to 255, each holding at most one open file. Binary channels are
// unbuffered: every read and write is one call at the channel's position (1-based).
class Channels {
 public:
  explicit Channels(platform::DosFiles& files);
  ~Channels();  // closes whatever is still open, silently
  Channels(const Channels&) = delete;
  Channels& operator=(const Channels&) = delete;

  // Opens for reading and writing; a missing file is created empty; a read-only file is opened
  // for reading only (a later write fails with 75).
  void OpenBinary(const std::string& name, int channel);
  // Opens for writing; a missing file is created, an existing one emptied.
  void OpenOutput(const std::string& name, int channel);
  // A channel that is not open is ignored.
  void CloseChannel(int channel);
  void CloseAllChannels();

  std::int32_t FileLength(int channel);
  std::string ReadUpTo(int channel, int count);
  void ReadInto(int channel, std::string& buffer);
  void WriteFrom(int channel, const std::string& buffer);
  void WriteAt(int channel, std::int32_t position, const std::string& text);
  std::int32_t NextPosition(int channel);
  void SetPosition(int channel, std::int32_t position);

  // Flushes the channel's file to the disk (fsync), so that a later rename cannot expose a file
  // whose bytes are not yet written.
  void FlushChannel(int channel);
  // Flushes the entries of the folder that holds name to the disk, so that renames made in it
  // survive a crash.
  void FlushFolder(const std::string& name);

  // Deletes every ordinary file that matches name (wildcards * and ? allowed).
  void DeleteFile(const std::string& name);
  // Gives oldName the name newName; never replaces an existing file.
  void RenameFile(const std::string& oldName, const std::string& newName);

  // True when channel (any number) is open.
  bool IsOpen(int channel) const;

 private:
  struct FileChannel;  // defined in channels.cpp
  // The open channel, or RunTimeError 52.
  FileChannel& OpenChannel(int channel);
  // The open binary channel for a read or write: 52 when not open, wrongMode on an output one.
  FileChannel& BinaryChannel(int channel, int wrongMode);
  // Opens name on channel with the mode's access, creating a missing file.
  void Open(const std::string& name, int channel, bool output);
  // Releases the channel: kNoError, or the number of a failed close of a file open for writing.
  int Release(int channel);
  // Writes text at the channel's position and moves the position past it.
  void Write(FileChannel& file, const std::string& text);
  platform::DosFiles& files_;
  std::array<std::unique_ptr<FileChannel>, kChannelCount + 1> channels_;  // index 0 unused
};

}  // namespace patch
