#include "patch/channels.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/files/dos_names.h"
#include "platform/files/host_errors_posix.h"
#include "program/file_errors.h"
#include "program/run_time_error.h"

namespace patch {

using platform::Access;
using program::FileError;
using program::FileOperation;

namespace {

constexpr std::int32_t kLargestPosition = std::numeric_limits<std::int32_t>::max();

[[noreturn]] void Raise(int number) { throw program::RunTimeError(number); }

[[noreturn]] void RaiseFile(FileError error, FileOperation operation) {
  throw program::RunTimeError(program::FileErrorNumber(error, operation));
}

// Raises the refusal, if it is one, as the operation answers it.
void Check(FileError error, FileOperation operation) {
  if (error != FileError::kNone) RaiseFile(error, operation);
}

// The refusals after which a binary open tries again with less access.
bool Denied(FileError error) {
  return error == FileError::kAccessDenied || error == FileError::kWriteProtected;
}

}  // namespace

struct Channels::FileChannel {
  platform::FullName fullName;
  bool output = false;
  Access access = Access::kReadWrite;
  platform::FileHandle handle{};
  std::int32_t position = 1;  // of the next byte to read or write, 1-based
};

Channels::Channels(platform::DosFileSystem& files) : files_(files) {}

platform::FullName Channels::Complete(const std::string& name, bool allowWildcards) const {
  platform::NameResult result = platform::CompleteName(name, files_.Drives(), allowWildcards);
  if (result.error != program::kNoError) Raise(result.error);
  return std::move(result.name);
}

Channels::~Channels() {
  for (int channel = 1; channel <= kChannelCount; ++channel) Release(channel);
}

bool Channels::IsOpen(int channel) const {
  return channel >= 1 && channel <= kChannelCount && channels_[channel] != nullptr;
}

Channels::FileChannel& Channels::OpenChannel(int channel) {
  if (!IsOpen(channel)) Raise(program::kBadFileNameOrNumber);
  return *channels_[channel];
}

Channels::FileChannel& Channels::BinaryChannel(int channel, int wrongMode) {
  FileChannel& file = OpenChannel(channel);
  if (file.output) Raise(wrongMode);
  return file;
}

bool Channels::Open(const std::string& name, int channel, OpenMode mode) {
  if (name.empty()) Raise(program::kBadFileNameOrNumber);
  platform::FullName fullName = Complete(name, false);
  if (channel < 1 || channel > kChannelCount) Raise(program::kBadFileNameOrNumber);
  if (channels_[channel]) Raise(program::kFileAlreadyOpen);
  const bool makesNew = mode == OpenMode::kOutput || mode == OpenMode::kNewBinary;
  if (makesNew) {
    for (const auto& open : channels_) {
      if (open && open->fullName.text == fullName.text) Raise(program::kFileAlreadyOpen);
    }
  }

  auto file = std::make_unique<FileChannel>();
  file->output = mode == OpenMode::kOutput;
  file->access = makesNew                      ? Access::kWriteOnly
                 : mode == OpenMode::kExisting ? Access::kReadOnly
                                               : Access::kReadWrite;

  FileError error = makesNew ? files_.CreateNew(fullName, file->handle)
                    : mode == OpenMode::kExisting
                        ? files_.Open(fullName, file->access, file->handle)
                        : OpenMaking(fullName, file->access, file->handle);
  if (mode == OpenMode::kExisting && error == FileError::kNotFound) return false;
  file->fullName = std::move(fullName);
  if (mode == OpenMode::kBinary) {
    for (Access less : {Access::kWriteOnly, Access::kReadOnly}) {
      if (!Denied(error)) break;
      file->access = less;
      error = files_.Open(file->fullName, less, file->handle);
    }
  }
  // An output file's removal and making answer as the making: a full disk there is 67.
  Check(error, makesNew ? FileOperation::kCreateOutput : FileOperation::kOpenBinary);

  channels_[channel] = std::move(file);
  return true;
}

FileError Channels::OpenMaking(const platform::FullName& name, Access access,
                               platform::FileHandle& handle) {
  FileError error = files_.Open(name, access, handle);
  if (error != FileError::kNotFound) return error;
  Check(files_.Create(name), FileOperation::kCreateBinary);
  return files_.Open(name, access, handle);
}

void Channels::OpenBinary(const std::string& name, int channel) {
  Open(name, channel, OpenMode::kBinary);
}

void Channels::OpenOutput(const std::string& name, int channel) {
  Open(name, channel, OpenMode::kOutput);
}

void Channels::OpenNewBinary(const std::string& name, int channel) {
  Open(name, channel, OpenMode::kNewBinary);
}

bool Channels::OpenExisting(const std::string& name, int channel) {
  return Open(name, channel, OpenMode::kExisting);
}

void Channels::HoldFolderOf(const std::string& name) {
  // What the walk refused is held too, and raised by the operation that meets it.
  files_.HoldFolderOf(Complete(name, false));
}

int Channels::Release(int channel) {
  std::unique_ptr<FileChannel> file = std::move(channels_[channel]);
  if (!file) return program::kNoError;
  FileError error = files_.Close(file->handle);
  // What a failed close of a file that was only read can lose is nothing.
  if (error != FileError::kNone && file->access != Access::kReadOnly) {
    return program::FileErrorNumber(error, FileOperation::kClose);
  }
  return program::kNoError;
}

void Channels::CloseChannel(int channel) {
  if (!IsOpen(channel)) return;
  if (int number = Release(channel); number != program::kNoError) Raise(number);
}

void Channels::CloseAllChannels() {
  // Every channel is closed even when one close fails; the first failure is raised after.
  int first = program::kNoError;
  for (int channel = 1; channel <= kChannelCount; ++channel) {
    int number = Release(channel);
    if (first == program::kNoError) first = number;
  }
  if (first != program::kNoError) Raise(first);
}

std::int32_t Channels::FileLength(int channel) {
  FileChannel& file = OpenChannel(channel);
  std::int64_t length = 0;
  Check(files_.Length(file.handle, length), FileOperation::kReadWrite);
  // The position after the last byte must be a 32-bit position too, so that the file can be
  // read to its end: 2 GiB - 1 bytes are already too many.
  if (length >= kLargestPosition) Raise(program::kBadRecordNumber);
  return static_cast<std::int32_t>(length);
}

void Channels::ReadInto(int channel, std::string& buffer) {
  ReadExactly(channel, buffer.data(), buffer.size());
}

void Channels::ReadExactly(int channel, char* data, std::size_t count) {
  FileChannel& file = BinaryChannel(channel, program::kBadFileMode);
  if (count == 0) return;
  if (file.access == Access::kWriteOnly) Raise(program::kPathFileAccessError);
  if (count > static_cast<std::size_t>(kLargestPosition - file.position)) {
    Raise(program::kBadRecordNumber);
  }
  // One call in the ordinary case; the host may hand over a part and the rest on the next.
  std::size_t done = 0;
  while (done < count) {
    std::size_t read = 0;
    Check(files_.Read(file.handle, file.position - 1 + static_cast<std::int64_t>(done), data + done,
                      count - done, read),
          FileOperation::kReadWrite);
    if (read == 0) Raise(program::kInputPastEnd);  // the file ended before the count did
    done += read;
  }
  file.position += static_cast<std::int32_t>(count);
}

void Channels::Write(FileChannel& file, std::string_view text) {
  if (text.empty()) return;
  if (file.access == Access::kReadOnly) Raise(program::kPathFileAccessError);
  // Refused before anything is written, rather than after.
  if (text.size() > static_cast<std::size_t>(kLargestPosition - file.position)) {
    Raise(program::kBadRecordNumber);
  }
  std::size_t written = 0;
  Check(files_.Write(file.handle, file.position - 1, text.data(), text.size(), written),
        FileOperation::kReadWrite);
  if (written < text.size()) Raise(program::kDiskFull);
  file.position += static_cast<std::int32_t>(text.size());
}

void Channels::WriteFrom(int channel, std::string_view buffer) {
  Write(BinaryChannel(channel, program::kBadFileMode), buffer);
}

void Channels::WriteAt(int channel, std::int32_t position, std::string_view text) {
  FileChannel& file = BinaryChannel(channel, program::kBadFileMode);
  if (position <= 0) Raise(program::kBadRecordNumber);
  if (text.empty()) return;
  file.position = position;
  Write(file, text);
}

std::int32_t Channels::ShareLeadingBytes(int fromChannel, int toChannel, std::int32_t length) {
  FileChannel& from = BinaryChannel(fromChannel, program::kBadFileMode);
  FileChannel& to = BinaryChannel(toChannel, program::kBadFileMode);
  if (length < 0) Raise(program::kBadRecordNumber);
  if (from.access == Access::kWriteOnly || to.access == Access::kReadOnly) {
    Raise(program::kPathFileAccessError);
  }
  // The host may stop short (a kernel moves at most so much at a time); it goes on from there
  // until it is done or says it can do no more.
  std::int64_t done = 0;
  while (done < length) {
    std::int64_t count = 0;
    Check(files_.ShareRange(from.handle, to.handle, done, length - done, count),
          FileOperation::kReadWrite);
    if (count <= 0) break;
    done += std::min<std::int64_t>(count, length - done);
  }
  return static_cast<std::int32_t>(done);
}

void Channels::SetPosition(int channel, std::int32_t position) {
  FileChannel& file = BinaryChannel(channel, program::kBadFileMode);
  if (position <= 0) Raise(program::kBadRecordNumber);
  file.position = position;
}

platform::FileIdentity Channels::Identity(int channel) {
  FileChannel& file = OpenChannel(channel);
  platform::FileIdentity identity;
  Check(files_.Identify(file.handle, identity), FileOperation::kReadWrite);
  return identity;
}

platform::FileIdentity Channels::NameIdentity(const std::string& name) {
  platform::FullName fullName = Complete(name, false);
  platform::FileIdentity identity;
  Check(files_.IdentifyName(fullName, identity), FileOperation::kDeleteFile);
  return identity;
}

int Channels::HostNamesOf(const std::string& name) {
  platform::FullName fullName = Complete(name, false);
  int count = 0;
  Check(files_.HostNamesOf(fullName, count), FileOperation::kDeleteFile);
  return count;
}

void Channels::TakeOwnerAndMode(int channel, const platform::FileIdentity& from) {
  FileChannel& file = OpenChannel(channel);
  Check(files_.TakeOwnerAndMode(file.handle, from), FileOperation::kReadWrite);
}

void Channels::FlushChannel(int channel) {
  FileChannel& file = OpenChannel(channel);
  Check(files_.Flush(file.handle), FileOperation::kFlush);
}

void Channels::FlushFolder(const std::string& name) {
  platform::FullName fullName = Complete(name, false);
  Check(files_.FlushFolder(fullName), FileOperation::kFlush);
}

void Channels::DeleteFile(const std::string& name) {
  platform::FullName pattern = Complete(name, true);
  std::vector<platform::FileMatch> matches;
  // No match, for whatever reason (a missing folder too), is a file that is not found.
  if (files_.FindFiles(pattern, matches) != FileError::kNone || matches.empty()) {
    Raise(program::kFileNotFound);
  }
  for (const platform::FileMatch& match : matches) {
    for (const auto& open : channels_) {
      if (open && open->fullName.text == match.name.text) Raise(program::kFileAlreadyOpen);
    }
    Check(files_.Delete(match), FileOperation::kDeleteFile);
  }
}

void Channels::CheckStillNamed(int channel) {
  FileChannel& file = OpenChannel(channel);
  Check(files_.StillNamed(file.handle, file.fullName), FileOperation::kDeleteFile);
}

bool Channels::DeleteOpenFile(int channel) {
  FileChannel& file = OpenChannel(channel);
  const FileError error = files_.DeleteHeld(file.handle, file.fullName);
  if (error == FileError::kChanged) return false;
  Check(error, FileOperation::kDeleteFile);
  return true;
}

void Channels::RenameOpenFile(int channel, const std::string& newName) {
  FileChannel& file = OpenChannel(channel);
  platform::FullName to = Complete(newName, false);
  Check(files_.RenameHeld(file.handle, file.fullName, to), FileOperation::kRenameFile);
  file.fullName = std::move(to);
}

void Channels::RenameFile(const std::string& oldName, const std::string& newName) {
  platform::FullName to = Complete(newName, false);
  platform::FullName from = Complete(oldName, false);
  Check(files_.Rename(from, to), FileOperation::kRenameFile);
}

}  // namespace patch
