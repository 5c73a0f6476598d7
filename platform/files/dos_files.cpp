#include "platform/files/dos_files.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/cp437.h"
#include "platform/files/name_table.h"
#include "platform/files/short_names.h"

namespace platform {

namespace {

using Kind = HostEntry::Kind;

bool Writes(Access access) { return access != Access::kReadOnly; }

// kIsFolder for a folder and kAccessDenied for anything else that is not an ordinary file, or
// for an ordinary file whose read-only attribute forbids the access; else kNone.
program::FileError CheckFile(const HostEntry& entry, Access access) {
  if (entry.kind == Kind::kFolder) return program::FileError::kIsFolder;
  if (entry.kind != Kind::kFile) return program::FileError::kAccessDenied;
  if (Writes(access) && entry.readOnly) return program::FileError::kAccessDenied;
  return program::FileError::kNone;
}

// A folder on the path that is not there, or is no folder, is a path that is not found.
program::FileError AsWalkError(program::FileError error) {
  return error == program::FileError::kNotFound ? program::FileError::kPathNotFound : error;
}

// The DOS components of the folders of a full name's path: all but the last.
std::vector<std::string> FolderComponents(const FullName& name) {
  if (name.components.empty()) return {};
  return {name.components.begin(), name.components.end() - 1};
}

// The names a listing gave, as the name table takes them.
std::vector<std::string> NamesOf(std::vector<ListedName> listed) {
  std::vector<std::string> names;
  names.reserve(listed.size());
  for (ListedName& each : listed) names.push_back(std::move(each.name));
  return names;
}

}  // namespace

DosFiles::DosFiles(FileHost& host, std::int64_t crowdedFolderBytes)
    : host_(host), crowdedFolderBytes_(crowdedFolderBytes) {
  for (const DosCurrentDirectory& drive : host_.Drives()) {
    // Each drive's root is opened once: a later rename of it or of a folder above it changes
    // nothing of what the run reaches.
    Drive opened{drive.drive};
    opened.error = host_.OpenDrive(drive.drive, opened.folder);
    drives_.push_back(opened);
  }
}

DosFiles::~DosFiles() {
  ReleaseHeld();
  for (const Drive& drive : drives_) {
    if (drive.error == program::FileError::kNone) host_.CloseFolder(drive.folder);
  }
}

DosFiles::Folder::Folder(Folder&& other) noexcept
    : host_(other.host_), folder_(other.folder_), owned_(other.owned_) {
  other.owned_ = false;
}

DosFiles::Folder& DosFiles::Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (owned_) host_->CloseFolder(folder_);
    host_ = other.host_;
    folder_ = other.folder_;
    owned_ = other.owned_;
    other.owned_ = false;
  }
  return *this;
}

DosFiles::Folder::~Folder() {
  if (owned_) host_->CloseFolder(folder_);
}

program::FileError DosFiles::DriveFolderError() const {
  for (const Drive& drive : drives_) {
    if (drive.error != program::FileError::kNone) return drive.error;
  }
  return program::FileError::kNone;
}

DriveTable DosFiles::Drives() const { return host_.Drives(); }

void DosFiles::ReleaseHeld() {
  if (held_.owned) host_.CloseFolder(held_.folder);
  held_ = HeldFolder{};
}

program::FileError DosFiles::HoldFolderOf(const FullName& name) {
  ReleaseHeld();
  HostFolder folder{};
  bool owned = false;
  std::vector<std::string> hostNames;
  const program::FileError error = WalkFolder(name, folder, owned, &hostNames);
  // A drive's own root is held by the drive already.
  held_ = HeldFolder{name.drive,
                     FolderComponents(name),
                     folder,
                     error,
                     error == program::FileError::kNone && owned,
                     std::move(hostNames)};
  return error;
}

program::FileError DosFiles::FindEntry(HostFolder folder, const std::string& component,
                                       std::string& entry) {
  entry.clear();
  // A name that is there as written is the one the folder's table gives it: no listing. Where
  // the look fails for any reason, the listing decides.
  const std::string exact = ExactHostName(component);
  HostEntry looked;
  if (host_.LookAt(folder, exact, false, looked) == program::FileError::kNone) {
    entry = exact;
    return program::FileError::kNone;
  }
  if (component.find('~') == std::string::npos && Crowded(folder)) {
    std::vector<std::string> held;
    if (HeldSpellings(folder, component, 1, held)) {
      if (!held.empty()) entry = std::move(held.front());
      return program::FileError::kNone;
    }
  }
  std::vector<ListedName> listed;
  if (const program::FileError error = host_.List(folder, listed);
      error != program::FileError::kNone) {
    return AsWalkError(error);
  }
  // An alias, or any name where the volume keeps short names that take part in the naming: the
  // whole table decides, from this one listing and the kinds it gives (a look only at an entry
  // whose kind it does not tell).
  if (component.find('~') != std::string::npos ||
      std::any_of(listed.begin(), listed.end(),
                  [](const ListedName& each) { return !each.volumeShortName.empty(); })) {
    const NameTable table = NameTable::OfListing(std::move(listed), KindsOf(host_, folder));
    if (const std::string* found = table.HostNameOf(component)) entry = *found;
    return program::FileError::kNone;
  }
  std::optional<std::string> found =
      FindHostName(NamesOf(std::move(listed)), component, KindsOf(host_, folder));
  if (found) entry = std::move(*found);
  return program::FileError::kNone;
}

bool DosFiles::Crowded(HostFolder folder) {
  std::int64_t bytes = 0;
  return host_.FolderSize(folder, bytes) == program::FileError::kNone &&
         bytes >= crowdedFolderBytes_;
}

bool DosFiles::HeldSpellings(HostFolder folder, const std::string& component, std::size_t limit,
                             std::vector<std::string>& held) {
  held.clear();
  for (std::string& spelling : OwnNameSpellings(component)) {
    if (held.size() == limit) break;
    HostEntry entry;
    const program::FileError looked = host_.LookAt(folder, spelling, false, entry);
    if (looked == program::FileError::kNone) {
      held.push_back(std::move(spelling));
    } else if (looked != program::FileError::kNotFound) {
      return false;
    }
  }
  return true;
}

program::FileError DosFiles::WalkFolder(const FullName& name, HostFolder& folder, bool& owned,
                                        std::vector<std::string>* hostNames) {
  owned = false;
  const Drive* drive = nullptr;
  for (const Drive& each : drives_) {
    if (each.letter == name.drive) drive = &each;
  }
  if (drive == nullptr) return program::FileError::kPathNotFound;
  if (drive->error != program::FileError::kNone) return AsWalkError(drive->error);
  folder = drive->folder;
  std::string entry;
  for (std::size_t i = 0; i + 1 < name.components.size(); ++i) {
    program::FileError error = FindEntry(folder, name.components[i], entry);
    if (error == program::FileError::kNone && entry.empty())
      error = program::FileError::kPathNotFound;
    // Each folder opened from the one before it: links are followed as the path names them.
    HostFolder next{};
    if (error == program::FileError::kNone) error = host_.OpenFolder(folder, entry, next);
    if (owned) host_.CloseFolder(folder);
    if (error != program::FileError::kNone) return AsWalkError(error);
    folder = next;
    owned = true;
    if (hostNames) hostNames->push_back(entry);
  }
  return program::FileError::kNone;
}

program::FileError DosFiles::LocateFolder(const FullName& name, Folder& folder,
                                          std::vector<std::string>* hostNames) {
  if (held_.drive == name.drive && held_.components.size() + 1 == name.components.size() &&
      std::equal(held_.components.begin(), held_.components.end(), name.components.begin())) {
    if (held_.error != program::FileError::kNone) return held_.error;
    folder = Folder(&host_, held_.folder, false);
    if (hostNames) *hostNames = held_.hostNames;
    return program::FileError::kNone;
  }
  HostFolder walked{};
  bool owned = false;
  if (const program::FileError error = WalkFolder(name, walked, owned, hostNames);
      error != program::FileError::kNone) {
    return error;
  }
  folder = Folder(&host_, walked, owned);
  return program::FileError::kNone;
}

program::FileError DosFiles::Locate(const FullName& name, Located& located) {
  located.entry.clear();
  if (const program::FileError error = LocateFolder(name, located.folder);
      error != program::FileError::kNone) {
    return error;
  }
  if (name.components.empty()) return program::FileError::kNone;
  return FindEntry(located.folder.Held(), name.components.back(), located.entry);
}

program::FileError DosFiles::HostNames(const FullName& name, std::vector<std::string>& hostNames) {
  hostNames.clear();
  Folder folder;
  if (const program::FileError error = LocateFolder(name, folder, &hostNames);
      error != program::FileError::kNone) {
    return error;
  }
  if (name.components.empty()) return program::FileError::kNone;
  std::string entry;
  if (const program::FileError error = FindEntry(folder.Held(), name.components.back(), entry);
      error != program::FileError::kNone) {
    return error;
  }
  hostNames.push_back(entry.empty() ? Cp437ToUtf8(name.components.back()) : entry);
  return program::FileError::kNone;
}

program::FileError DosFiles::Open(const FullName& name, Access access, FileHandle& handle) {
  if (name.components.empty()) return program::FileError::kIsFolder;  // the root directory
  Located located;
  if (const program::FileError error = Locate(name, located); error != program::FileError::kNone)
    return error;
  if (located.entry.empty()) return program::FileError::kNotFound;
  const HostFolder folder = located.folder.Held();

  // Looked at before the open, so that a FIFO or a device is never opened at all.
  HostEntry entry;
  if (const program::FileError error = host_.LookAt(folder, located.entry, false, entry);
      error != program::FileError::kNone) {
    return error;
  }
  if (entry.kind == Kind::kLink) {
    // What a link leads to may lie anywhere: it is read, never written.
    if (Writes(access)) return program::FileError::kAccessDenied;
    if (const program::FileError error = host_.LookAt(folder, located.entry, true, entry);
        error != program::FileError::kNone) {
      return error;
    }
  }
  if (const program::FileError error = CheckFile(entry, access); error != program::FileError::kNone)
    return error;

  FileHandle file{};
  if (const program::FileError error = host_.OpenFile(folder, located.entry, access, file);
      error != program::FileError::kNone) {
    return error;
  }
  // And again after it, since the name may have been given to something else in between.
  program::FileError error = host_.Identify(file, entry);
  if (error == program::FileError::kNone) error = CheckFile(entry, access);
  if (error != program::FileError::kNone) {
    host_.Close(file);
    return error;
  }
  handle = file;
  return program::FileError::kNone;
}

program::FileError DosFiles::Create(const FullName& name) {
  if (name.components.empty()) return program::FileError::kIsFolder;
  Located located;
  if (const program::FileError error = Locate(name, located); error != program::FileError::kNone)
    return error;
  if (!located.entry.empty()) return program::FileError::kNone;
  // Exclusively: a file that appeared since the lookup is left as it is, never emptied.
  const program::FileError error =
      host_.CreateExclusive(located.folder.Held(), Cp437ToUtf8(name.components.back()), nullptr);
  return error == program::FileError::kExists ? program::FileError::kNone : error;
}

program::FileError DosFiles::CreateNew(const FullName& name, FileHandle& handle) {
  if (name.components.empty()) return program::FileError::kIsFolder;
  Located located;
  if (const program::FileError error = Locate(name, located); error != program::FileError::kNone)
    return error;
  const HostFolder folder = located.folder.Held();
  if (!located.entry.empty()) {
    HostEntry entry;
    if (const program::FileError error = host_.LookAt(folder, located.entry, false, entry);
        error != program::FileError::kNone) {
      return error;
    }
    // A link goes whatever it leads to; a directory, FIFO or device stays, and so does a
    // read-only file, which DOS never lets an output open empty.
    if (entry.kind != Kind::kLink) {
      if (const program::FileError error = CheckFile(entry, Access::kWriteOnly);
          error != program::FileError::kNone) {
        return error;
      }
    }
    // The name goes, never what a link leads to; a file with a second name keeps its bytes.
    if (const program::FileError error = host_.Delete(folder, located.entry);
        error != program::FileError::kNone && error != program::FileError::kNotFound) {
      return error;
    }
  }
  // Exclusively (which never follows a link): a name taken again since the removal is refused.
  FileHandle file{};
  if (const program::FileError error =
          host_.CreateExclusive(folder, Cp437ToUtf8(name.components.back()), &file);
      error != program::FileError::kNone) {
    return error;
  }
  handle = file;
  return program::FileError::kNone;
}

program::FileError DosFiles::Close(FileHandle handle) { return host_.Close(handle); }

program::FileError DosFiles::Read(FileHandle handle, std::int64_t offset, char* data,
                                  std::size_t size, std::size_t& count) {
  count = 0;
  return host_.Read(handle, offset, data, size, count);
}

program::FileError DosFiles::Write(FileHandle handle, std::int64_t offset, const char* data,
                                   std::size_t size, std::size_t& count) {
  count = 0;
  return host_.Write(handle, offset, data, size, count);
}

program::FileError DosFiles::ShareRange(FileHandle from, FileHandle to, std::int64_t offset,
                                        std::int64_t size, std::int64_t& count) {
  count = 0;
  return host_.ShareRange(from, to, offset, size, count);
}

program::FileError DosFiles::Length(FileHandle handle, std::int64_t& length) {
  HostEntry entry;
  if (const program::FileError error = host_.Identify(handle, entry);
      error != program::FileError::kNone) {
    return error;
  }
  length = entry.identity.length;
  return program::FileError::kNone;
}

program::FileError DosFiles::Identify(FileHandle handle, FileIdentity& identity) {
  HostEntry entry;
  if (const program::FileError error = host_.Identify(handle, entry);
      error != program::FileError::kNone) {
    return error;
  }
  identity = entry.identity;
  return program::FileError::kNone;
}

program::FileError DosFiles::IdentifyName(const FullName& name, FileIdentity& identity) {
  if (name.components.empty()) return program::FileError::kIsFolder;
  Located located;
  if (const program::FileError error = Locate(name, located); error != program::FileError::kNone)
    return error;
  if (located.entry.empty()) return program::FileError::kNotFound;
  HostEntry entry;
  if (const program::FileError error =
          host_.LookAt(located.folder.Held(), located.entry, true, entry);
      error != program::FileError::kNone) {
    return error;
  }
  identity = entry.identity;
  return program::FileError::kNone;
}

program::FileError DosFiles::HostNamesOf(const FullName& name, int& count) {
  count = 0;
  if (name.components.empty()) return program::FileError::kNone;
  Folder located;
  if (const program::FileError error = LocateFolder(name, located);
      error != program::FileError::kNone) {
    return error;
  }
  const HostFolder folder = located.Held();
  const std::string& dosName = name.components.back();
  if (Crowded(folder)) {
    std::vector<std::string> held;
    if (HeldSpellings(folder, dosName, SIZE_MAX, held)) {
      count = static_cast<int>(held.size());
      return program::FileError::kNone;
    }
  }
  std::vector<ListedName> listed;
  if (const program::FileError error = host_.List(folder, listed);
      error != program::FileError::kNone) {
    return AsWalkError(error);
  }
  count =
      static_cast<int>(std::count_if(listed.begin(), listed.end(), [&](const ListedName& entry) {
        return IsOwnDosName(entry.name, dosName);
      }));
  return program::FileError::kNone;
}

program::FileError DosFiles::TakeOwnerAndMode(FileHandle handle, const FileIdentity& from) {
  return host_.TakeOwnerAndMode(handle, from);
}

program::FileError DosFiles::Flush(FileHandle handle) { return host_.Flush(handle); }

program::FileError DosFiles::FlushFolder(const FullName& name) {
  Folder folder;
  if (const program::FileError error = LocateFolder(name, folder);
      error != program::FileError::kNone)
    return error;
  return host_.FlushFolder(folder.Held());
}

program::FileError DosFiles::FindFiles(const FullName& pattern, std::vector<FileMatch>& matches) {
  matches.clear();
  if (pattern.components.empty()) return program::FileError::kNone;
  Folder located;
  if (const program::FileError error = LocateFolder(pattern, located);
      error != program::FileError::kNone) {
    return error;
  }
  const HostFolder folder = located.Held();

  // A name without wildcards matches only the entry it stands for; a pattern, any named entry.
  const std::string& last = pattern.components.back();
  std::vector<NamedEntry> named;
  if (!HasWildcards(last)) {
    std::string entry;
    if (const program::FileError error = FindEntry(folder, last, entry);
        error != program::FileError::kNone) {
      return error;
    }
    if (!entry.empty()) named.push_back({std::move(entry), last});
  } else {
    NameTable table;
    if (const program::FileError error = NameTable::OfFolder(host_, folder, table);
        error != program::FileError::kNone) {
      return AsWalkError(error);
    }
    named = table.Matching(last);
  }

  const std::string folderText = pattern.text.substr(0, pattern.text.size() - last.size());
  for (NamedEntry& entry : named) {
    HostEntry looked;
    if (host_.LookAt(folder, entry.hostName, true, looked) != program::FileError::kNone ||
        looked.kind != Kind::kFile) {
      continue;
    }
    FullName name{pattern.drive, folderText + entry.dosName, pattern.components};
    name.components.back() = std::move(entry.dosName);
    matches.push_back(FileMatch{std::move(name), looked.readOnly, std::move(entry.hostName)});
  }
  return program::FileError::kNone;
}

program::FileError DosFiles::Delete(const FileMatch& match) {
  if (match.readOnly) return program::FileError::kAccessDenied;
  Folder folder;
  if (const program::FileError error = LocateFolder(match.name, folder);
      error != program::FileError::kNone) {
    return error;
  }
  // The entry is the host name of the file that matched, in its folder.
  return host_.Delete(folder.Held(), match.entry);
}

program::FileError DosFiles::StillTheFile(HostFolder folder, const std::string& entry,
                                          FileHandle file, HostEntry& entryNow) {
  HostEntry held;
  if (const program::FileError error = host_.Identify(file, held);
      error != program::FileError::kNone)
    return error;
  const program::FileError looked = host_.LookAt(folder, entry, false, entryNow);
  if (looked == program::FileError::kNotFound) return program::FileError::kChanged;
  if (looked != program::FileError::kNone) return looked;
  // A link is never the file held, even one that leads to it.
  if (entryNow.kind != Kind::kFile || entryNow.identity.device != held.identity.device ||
      entryNow.identity.fileNumber != held.identity.fileNumber) {
    return program::FileError::kChanged;
  }
  return program::FileError::kNone;
}

program::FileError DosFiles::StillNamed(FileHandle handle, const FullName& name) {
  if (name.components.empty()) return program::FileError::kIsFolder;
  Located located;
  if (const program::FileError error = Locate(name, located); error != program::FileError::kNone)
    return error;
  if (located.entry.empty()) return program::FileError::kNotFound;
  HostEntry entry;
  return StillTheFile(located.folder.Held(), located.entry, handle, entry);
}

program::FileError DosFiles::DeleteHeld(FileHandle handle, const FullName& name) {
  if (name.components.empty()) return program::FileError::kIsFolder;
  Located located;
  if (const program::FileError error = Locate(name, located); error != program::FileError::kNone)
    return error;
  if (located.entry.empty()) return program::FileError::kChanged;
  const HostFolder folder = located.folder.Held();
  HostEntry entry;
  if (const program::FileError error = StillTheFile(folder, located.entry, handle, entry);
      error != program::FileError::kNone) {
    return error;
  }
  if (entry.readOnly) return program::FileError::kAccessDenied;
  return host_.DeleteHeld(handle, folder, located.entry);
}

program::FileError DosFiles::Rename(const FullName& oldName, const FullName& newName) {
  return RenameFile(oldName, newName, nullptr);
}

program::FileError DosFiles::RenameHeld(FileHandle handle, const FullName& oldName,
                                        const FullName& newName) {
  return RenameFile(oldName, newName, &handle);
}

program::FileError DosFiles::RenameFile(const FullName& oldName, const FullName& newName,
                                        const FileHandle* heldFile) {
  if (oldName.components.empty()) return program::FileError::kNotFound;
  Located from;
  if (const program::FileError error = Locate(oldName, from); error != program::FileError::kNone)
    return error;
  if (from.entry.empty())
    return heldFile ? program::FileError::kChanged : program::FileError::kNotFound;
  if (newName.components.empty()) return program::FileError::kExists;
  // Each drive is a folder tree of its own: a rename cannot leave it.
  if (newName.drive != oldName.drive) return program::FileError::kAcrossDrives;
  Located to;
  if (const program::FileError error = Locate(newName, to); error != program::FileError::kNone)
    return error;
  if (!to.entry.empty())
    return program::FileError::kExists;  // also a name that differs only in case

  const std::string toEntry = Cp437ToUtf8(newName.components.back());
  if (!heldFile) return host_.Rename(from.folder.Held(), from.entry, to.folder.Held(), toEntry);
  // The file held must still be the one the old name leads to: what is renamed is what was
  // written, never a file put in its place since.
  HostEntry entry;
  if (const program::FileError error =
          StillTheFile(from.folder.Held(), from.entry, *heldFile, entry);
      error != program::FileError::kNone) {
    return error;
  }
  return host_.RenameHeld(*heldFile, from.folder.Held(), from.entry, to.folder.Held(), toEntry);
}

}  // namespace platform
