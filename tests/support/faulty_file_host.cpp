/*
 * Sits between a test and a real FileHost and decides, call by call, whether the real one is
 * reached. Each counted method first hands its kind to Enter, inherited from FaultPlan, which
 * counts and logs the call and answers either a planned error or kNone. A planned error goes
 * straight back to the caller; kNone lets the call through with its arguments unchanged, except
 * that a write may be cut short. The plan and its counts belong to one FaultyFileHost, so two of
 * them over the same real host count apart.
 */
#include "tests/support/faulty_file_host.h"

namespace testsupport {

using platform::Access;
using platform::FileHandle;
using platform::HostEntry;
using platform::HostFolder;
using program::FileError;

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// kind added without a name here. Each name must differ from the others: the test gathers them in
// a set and compares its size with kFileHostCallKinds.
const char* FileHostCallName(FileHostCall kind) {
  switch (kind) {
    case FileHostCall::kOpenDrive:
      return "OpenDrive";
    case FileHostCall::kOpenFolder:
      return "OpenFolder";
    case FileHostCall::kCloseFolder:
      return "CloseFolder";
    case FileHostCall::kList:
      return "List";
    case FileHostCall::kLookAt:
      return "LookAt";
    case FileHostCall::kFolderSize:
      return "FolderSize";
    case FileHostCall::kOpenFile:
      return "OpenFile";
    case FileHostCall::kCreateExclusive:
      return "CreateExclusive";
    case FileHostCall::kDelete:
      return "Delete";
    case FileHostCall::kDeleteHeld:
      return "DeleteHeld";
    case FileHostCall::kRename:
      return "Rename";
    case FileHostCall::kRenameHeld:
      return "RenameHeld";
    case FileHostCall::kFlushFolder:
      return "FlushFolder";
    case FileHostCall::kClose:
      return "Close";
    case FileHostCall::kRead:
      return "Read";
    case FileHostCall::kWrite:
      return "Write";
    case FileHostCall::kIdentify:
      return "Identify";
    case FileHostCall::kTakeOwnerAndMode:
      return "TakeOwnerAndMode";
    case FileHostCall::kFlush:
      return "Flush";
    case FileHostCall::kShareRange:
      return "ShareRange";
  }
  // Reached only by a value that no case covers, such as a number cast to FileHostCall from
  // outside the enum.
  return "?";
}

// Being const, it could not call Enter, which changes the counts; so it takes no call number and
// FailCall numbers skip over it.
platform::DriveTable FaultyFileHost::Drives() const { return real_.Drives(); }

FileError FaultyFileHost::OpenDrive(char letter, HostFolder& folder) {
  // Enter must come before the real call: it runs beforeCall, and a test that ends the process
  // there must find this step not yet done. On a refusal folder keeps whatever the caller had in
  // it.
  if (FileError error = Enter(FileHostCall::kOpenDrive); error != FileError::kNone) return error;
  return real_.OpenDrive(letter, folder);
}

FileError FaultyFileHost::OpenFolder(HostFolder folder, const std::string& name,
                                     HostFolder& opened) {
  if (FileError error = Enter(FileHostCall::kOpenFolder); error != FileError::kNone) return error;
  return real_.OpenFolder(folder, name, opened);
}

void FaultyFileHost::CloseFolder(HostFolder folder) {
  // With no result to carry a refusal, a planned one shows only in Failures() and the log.
  // Returning early here would leave the folder held in the real host.
  Enter(FileHostCall::kCloseFolder);  // nothing to answer: it closes either way
  real_.CloseFolder(folder);
}

FileError FaultyFileHost::List(HostFolder folder, std::vector<platform::ListedName>& names) {
  // A refused listing leaves names as the caller passed it; it is not cleared.
  if (FileError error = Enter(FileHostCall::kList); error != FileError::kNone) return error;
  return real_.List(folder, names);
}

FileError FaultyFileHost::LookAt(HostFolder folder, const std::string& name, bool follow,
                                 HostEntry& entry) {
  // Looks with and without follow share one kind, so FailNth counts them together.
  if (FileError error = Enter(FileHostCall::kLookAt); error != FileError::kNone) return error;
  return real_.LookAt(folder, name, follow, entry);
}

FileError FaultyFileHost::FolderSize(HostFolder folder, std::int64_t& bytes) {
  if (FileError error = Enter(FileHostCall::kFolderSize); error != FileError::kNone) return error;
  return real_.FolderSize(folder, bytes);
}

FileError FaultyFileHost::OpenFile(HostFolder folder, const std::string& name, Access access,
                                   FileHandle& file) {
  if (FileError error = Enter(FileHostCall::kOpenFile); error != FileError::kNone) return error;
  return real_.OpenFile(folder, name, access, file);
}

FileError FaultyFileHost::CreateExclusive(HostFolder folder, const std::string& name,
                                          FileHandle* file) {
  // A refusal leaves *file unwritten, and file may be null here, since it is only handed on.
  if (FileError error = Enter(FileHostCall::kCreateExclusive); error != FileError::kNone) {
    return error;
  }
  return real_.CreateExclusive(folder, name, file);
}

FileError FaultyFileHost::Delete(HostFolder folder, const std::string& name) {
  if (FileError error = Enter(FileHostCall::kDelete); error != FileError::kNone) return error;
  return real_.Delete(folder, name);
}

FileError FaultyFileHost::DeleteHeld(FileHandle file, HostFolder folder, const std::string& name) {
  // Counted apart from kDelete, so a plan against Delete does not touch this call; kRename and
  // kRenameHeld are split in the same way.
  if (FileError error = Enter(FileHostCall::kDeleteHeld); error != FileError::kNone) return error;
  return real_.DeleteHeld(file, folder, name);
}

FileError FaultyFileHost::Rename(HostFolder from, const std::string& fromName, HostFolder to,
                                 const std::string& toName) {
  if (FileError error = Enter(FileHostCall::kRename); error != FileError::kNone) return error;
  return real_.Rename(from, fromName, to, toName);
}

FileError FaultyFileHost::RenameHeld(FileHandle file, HostFolder from, const std::string& fromName,
                                     HostFolder to, const std::string& toName) {
  if (FileError error = Enter(FileHostCall::kRenameHeld); error != FileError::kNone) return error;
  return real_.RenameHeld(file, from, fromName, to, toName);
}

FileError FaultyFileHost::FlushFolder(HostFolder folder) {
  if (FileError error = Enter(FileHostCall::kFlushFolder); error != FileError::kNone) {
    return error;
  }
  return real_.FlushFolder(folder);
}

FileError FaultyFileHost::Close(FileHandle file) {
  if (FileError error = Enter(FileHostCall::kClose); error != FileError::kNone) {
    // The real host's own answer is dropped here, so the caller sees the planned error even if the
    // real close went well.
    real_.Close(file);  // a failing close still releases the file
    return error;
  }
  return real_.Close(file);
}

FileError FaultyFileHost::Read(FileHandle file, std::int64_t offset, char* data, std::size_t size,
                               std::size_t& count) {
  if (FileError error = Enter(FileHostCall::kRead); error != FileError::kNone) {
    // The real Read is not reached, so count has to be set here; otherwise the caller could take
    // an old value for bytes just read.
    count = 0;
    return error;
  }
  return real_.Read(file, offset, data, size, count);
}

FileError FaultyFileHost::Write(FileHandle file, std::int64_t offset, const char* data,
                                std::size_t size, std::size_t& count) {
  if (FileError error = Enter(FileHostCall::kWrite); error != FileError::kNone) {
    count = 0;
    return error;
  }
  // Enter has already counted this write, so Count gives its own number, starting at 1. After
  // ShortenNthWrite(2, 3), a second write of 5 bytes reaches the real host as 3, and count then
  // tells the caller how far it got. A write refused by Enter still uses up a number.
  return real_.Write(file, offset, data, WriteSize(Count(FileHostCall::kWrite), size), count);
}

FileError FaultyFileHost::Identify(FileHandle file, HostEntry& entry) {
  if (FileError error = Enter(FileHostCall::kIdentify); error != FileError::kNone) return error;
  return real_.Identify(file, entry);
}

FileError FaultyFileHost::TakeOwnerAndMode(FileHandle file, const platform::FileIdentity& from) {
  if (FileError error = Enter(FileHostCall::kTakeOwnerAndMode); error != FileError::kNone) {
    return error;
  }
  return real_.TakeOwnerAndMode(file, from);
}

FileError FaultyFileHost::Flush(FileHandle file) {
  if (FileError error = Enter(FileHostCall::kFlush); error != FileError::kNone) return error;
  return real_.Flush(file);
}

FileError FaultyFileHost::ShareRange(FileHandle from, FileHandle to, std::int64_t offset,
                                     std::int64_t size, std::int64_t& count) {
  // Set before Enter so that a refused call reports nothing shared; a caller that adds count to
  // its progress then stays where it was.
  count = 0;
  if (FileError error = Enter(FileHostCall::kShareRange); error != FileError::kNone) return error;
  return real_.ShareRange(from, to, offset, size, count);
}

}  // namespace testsupport
