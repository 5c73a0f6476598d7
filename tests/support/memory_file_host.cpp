/*
 * Keeps whole drives in memory as trees of shared nodes and answers file calls on them with the
 * errors a POSIX host would give. Two sets of methods work on the same trees: one takes handles
 * and a single name, as the program's file layer calls it, and returns a FileError; the other
 * takes whole paths such as "C:/DIR/FILE", sets up or inspects a state, and mostly throws
 * std::logic_error when the request makes no sense. Handles map to nodes, so an open file or
 * folder outlives its name. A change passes through Touch, whose counter serves as the clock.
 */
#include "tests/support/memory_file_host.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace testsupport {

using platform::Access;
using platform::FileHandle;
using platform::HostEntry;
using platform::HostFolder;
using program::FileError;
using Kind = platform::HostEntry::Kind;

namespace {

// A folder's reported size is this times its entry count, so three entries make 96 bytes and
// adding or removing a name changes the size.
constexpr std::int64_t kEntryBytes = 32;
// Links followed for one name before it counts as a loop (ELOOP), as Linux counts them.
constexpr int kMaxLinks = 40;
constexpr std::uint32_t kWriteBits = 0222;
constexpr std::uint32_t kOwnerWrite = 0200;

// One component, as a host takes it; anything else is refused (EINVAL) rather than walked.
bool IsHostName(const std::string& name) {
  // The length 2 is needed: without it the string would end at its zero byte, and a name with a
  // zero byte inside would pass.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

// An access that is neither read-only nor write-only passes both this test and the next one.
bool Reads(Access access) { return access != Access::kWriteOnly; }
bool Writes(Access access) { return access != Access::kReadOnly; }

// Splits at slashes and drops empty parts, so "/a//b/" gives a and b, and "" or "/" gives nothing.
// Leading and trailing slashes therefore carry no meaning for the callers.
std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

platform::ListedKind ListedKindOf(Kind kind) {
  switch (kind) {
    case Kind::kFile:
      return platform::ListedKind::kFile;
    case Kind::kFolder:
      return platform::ListedKind::kFolder;
    case Kind::kLink:
      return platform::ListedKind::kLink;
    case Kind::kOther:
      break;
  }
  return platform::ListedKind::kOther;
}

}  // namespace

// One file, folder, link or other entry, without its name: the name belongs to the folder's entry
// list, so a rename keeps the node with its number, bytes and open handles.
struct MemoryFileHost::Node {
  Kind kind = Kind::kOther;
  char drive = 'C';
  std::uint64_t number = 0;
  std::int64_t changed = 0;
  std::uint32_t mode = 0;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::string bytes;                                     // a file's bytes, a link's target
  std::vector<std::pair<std::string, NodePtr>> entries;  // a folder's, in their order
  // Weak, because the parent already owns this node through entries; a strong pointer back would
  // make a cycle that is never freed.
  std::weak_ptr<Node> parent;  // a folder's folder; none for a root or a removed folder
  bool removed = false;        // a folder taken out of the tree: it takes no new entries

  // Compares names exactly, case included, and returns a link itself rather than what it leads to.
  NodePtr Find(const std::string& name) const {
    for (const auto& [entryName, node] : entries) {
      if (entryName == name) return node;
    }
    return nullptr;
  }
};

// Drive C is there from the start, which is what lets the path methods take a path without a drive
// letter.
MemoryFileHost::MemoryFileHost() { AddDrive('C'); }

MemoryFileHost::~MemoryFileHost() = default;

// A drive needs both its row in table_, which Drives reports, and its root in roots_, which the
// lookups use; the two must stay in step.
void MemoryFileHost::AddDrive(char letter) {
  if (roots_.count(letter) != 0) throw std::logic_error(std::string("drive twice: ") + letter);
  table_.push_back({letter, ""});
  roots_[letter] = NewNode(Kind::kFolder, letter, 0755);
}

void MemoryFileHost::SetCurrentDirectory(char letter, const std::string& path) {
  for (platform::DosCurrentDirectory& drive : table_) {
    if (drive.drive == letter) {
      drive.path = path;
      return;
    }
  }
  throw std::logic_error(std::string("no drive ") + letter);
}

// The root node stays, so folder handles on it remain valid and see an empty folder. The nodes
// below are detached first, which marks folders held open elsewhere as removed.
void MemoryFileHost::EmptyDrive(char letter) {
  NodePtr root = RootOf(letter);
  if (!root) throw std::logic_error(std::string("no drive ") + letter);
  for (auto& entry : root->entries) Detach(*entry.second);
  root->entries.clear();
  Touch(*root);
}

// Makes a node that is in no folder yet; Insert must follow for it to be found, except for a root.
// Numbers are handed out in rising order and not reused, so a file deleted and made again under
// the same name has a different identity.
MemoryFileHost::NodePtr MemoryFileHost::NewNode(Kind kind, char drive, std::uint32_t mode) {
  auto node = std::make_shared<Node>();
  node->kind = kind;
  node->drive = drive;
  node->number = nextNumber_++;
  node->changed = clock_;
  node->mode = mode;
  node->owner = processOwner;
  node->group = processGroup;
  return node;
}

// Moves the clock on before stamping, so two changes in a row give different times even when
// nothing else about the node differs.
void MemoryFileHost::Touch(Node& node) { node.changed = ++clock_; }

HostEntry MemoryFileHost::EntryOf(const Node& node) const {
  HostEntry entry;
  entry.kind = node.kind;
  // The owner's write bit alone decides, so mode 0464 counts as read-only although the group may
  // write.
  entry.readOnly = (node.mode & kOwnerWrite) == 0;
  entry.identity.device = 1;
  entry.identity.fileNumber = node.number;
  entry.identity.length = node.kind == Kind::kFolder
                              ? kEntryBytes * static_cast<std::int64_t>(node.entries.size())
                              : static_cast<std::int64_t>(node.bytes.size());
  entry.identity.changedSeconds = node.changed;
  entry.identity.mode = node.mode;
  entry.identity.owner = node.owner;
  entry.identity.group = node.group;
  return entry;
}

MemoryFileHost::NodePtr MemoryFileHost::RootOf(char drive) const {
  auto found = roots_.find(drive);
  return found == roots_.end() ? nullptr : found->second;
}

// Follows path from start and sets result only on success. A path with no parts gives start
// itself. links counts across nested calls, so a chain of links through several folders shares one
// limit.
FileError MemoryFileHost::Walk(NodePtr start, const std::string& path, int& links,
                               NodePtr& result) const {
  NodePtr current = std::move(start);
  const std::vector<std::string> parts = Components(path);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == ".") continue;
    if (parts[i] == "..") {
      // A root has no parent, so ".." there stays where it is, as on a POSIX host.
      if (NodePtr parent = current->parent.lock()) current = parent;
      continue;
    }
    NodePtr node = current->Find(parts[i]);
    if (!node) return FileError::kNotFound;
    if (node->kind == Kind::kLink) {
      // node is both the link and the result. That works because Walk splits the link's text into
      // its own parts before it goes on and writes the result as its last step.
      if (FileError error = Follow(current, node, links, node); error != FileError::kNone) {
        return error;
      }
    }
    // Checked after links are followed, so a link to a folder may stand in the middle of a path
    // while a file may not. The last part may be of any kind; callers that need a folder test for
    // it.
    if (i + 1 < parts.size() && node->kind != Kind::kFolder) return FileError::kPathNotFound;
    current = std::move(node);
  }
  result = std::move(current);
  return FileError::kNone;
}

FileError MemoryFileHost::Follow(const NodePtr& folder, const NodePtr& link, int& links,
                                 NodePtr& result) const {
  // The 40th link is still followed and the 41st refused. Since Walk and Follow call each other,
  // this also ends the recursion for a link that points to itself.
  if (++links > kMaxLinks) return FileError::kOther;
  if (link->bytes.empty()) return FileError::kNotFound;
  // An absolute target starts at the root of the link's own drive, a relative one at the folder
  // that holds the link.
  NodePtr start = link->bytes.front() == '/' ? RootOf(link->drive) : folder;
  return Walk(std::move(start), link->bytes, links, result);
}

// Does not look for an entry of the same name; callers do that first. New entries go to the end,
// so List and Listing give names in the order they came, and a renamed entry moves last.
void MemoryFileHost::Insert(const NodePtr& folder, const std::string& name, const NodePtr& node) {
  folder->entries.emplace_back(name, node);
  if (node->kind == Kind::kFolder) node->parent = folder;
  Touch(*folder);
}

// Takes the name out and returns the node, or null when there is no such name. A folder's parent
// and contents are left alone: Rename sets the parent anew through Insert, and Remove calls
// Detach.
MemoryFileHost::NodePtr MemoryFileHost::Unlink(const NodePtr& folder, const std::string& name) {
  auto& entries = folder->entries;
  auto found = std::find_if(entries.begin(), entries.end(),
                            [&](const auto& entry) { return entry.first == name; });
  if (found == entries.end()) return nullptr;
  NodePtr node = found->second;
  entries.erase(found);
  Touch(*folder);
  return node;
}

// Takes a whole subtree apart after it has left the tree. Handles may still hold these nodes: a
// file keeps its bytes, while a folder becomes empty and refuses new entries through its removed
// mark.
void MemoryFileHost::Detach(Node& node) {
  Touch(node);
  if (node.kind != Kind::kFolder) return;
  for (auto& entry : node.entries) Detach(*entry.second);
  node.entries.clear();
  node.parent.reset();
  node.removed = true;
}

// Folder and file handles live in separate maps but draw on one counter, so a file handle passed
// here by mistake is not found instead of matching some folder.
FileError MemoryFileHost::HeldFolder(HostFolder folder, NodePtr& node) const {
  auto found = folders_.find(static_cast<std::int64_t>(folder));
  if (found == folders_.end()) return FileError::kOther;  // EBADF
  node = found->second;
  return FileError::kNone;
}

// The shared start of the calls that act on an existing name. It also hands back the folder, which
// callers need to resolve a relative link or to unlink the name, and it does not follow a link.
FileError MemoryFileHost::EntryIn(HostFolder folder, const std::string& name, NodePtr& held,
                                  NodePtr& node) const {
  if (FileError error = HeldFolder(folder, held); error != FileError::kNone) return error;
  if (!IsHostName(name)) return FileError::kOther;
  node = held->Find(name);
  return node ? FileError::kNone : FileError::kNotFound;
}

// Leaves node as it is unless it is a link. The count starts at 0 here, so the limit applies per
// lookup.
FileError MemoryFileHost::Resolve(const NodePtr& folder, NodePtr& node) const {
  int links = 0;
  return node->kind == Kind::kLink ? Follow(folder, node, links, node) : FileError::kNone;
}

// The pointer leads into files_ and is good until that handle is closed, so it must not be kept
// beyond the call that asked for it.
FileError MemoryFileHost::OpenState(FileHandle file, OpenFileState*& state) {
  auto found = files_.find(static_cast<std::int64_t>(file));
  if (found == files_.end()) return FileError::kOther;  // EBADF
  state = &found->second;
  return FileError::kNone;
}

// Checks nothing; OpenFile tests the permissions first, while CreateExclusive skips them, as a
// creator gets its handle whatever the mode says.
FileError MemoryFileHost::AddFile(Access access, const NodePtr& node, FileHandle& file) {
  const std::int64_t handle = nextHandle_++;
  files_[handle] = OpenFileState{node, access};
  file = static_cast<FileHandle>(handle);
  return FileError::kNone;
}

bool MemoryFileHost::MayOpen(const Node& node, Access access) const {
  if (ignoresPermissions) return true;
  // One class of bits counts, the first that matches: with mode 0640 the owner gets 6 and may read
  // and write, a group member gets 4 and may read, anyone else gets 0. An owner whose own bits
  // refuse is not helped by the group's.
  const std::uint32_t bits = node.owner == processOwner   ? (node.mode >> 6) & 7
                             : node.group == processGroup ? (node.mode >> 3) & 7
                                                          : node.mode & 7;
  return (!Reads(access) || (bits & 4) != 0) && (!Writes(access) || (bits & 2) != 0);
}

platform::DriveTable MemoryFileHost::Drives() const { return table_; }

FileError MemoryFileHost::OpenDrive(char letter, HostFolder& folder) {
  NodePtr root = RootOf(letter);
  if (!root) return FileError::kPathNotFound;
  const std::int64_t handle = nextHandle_++;
  folders_[handle] = root;
  folder = static_cast<HostFolder>(handle);
  return FileError::kNone;
}

FileError MemoryFileHost::OpenFolder(HostFolder folder, const std::string& name,
                                     HostFolder& opened) {
  NodePtr held;
  if (FileError error = HeldFolder(folder, held); error != FileError::kNone) return error;
  // Must come before Walk, which would accept "..", or "a/b" as two steps; a name has to be one
  // component here.
  if (!IsHostName(name)) return FileError::kOther;
  NodePtr node;
  int links = 0;
  if (FileError error = Walk(held, name, links, node); error != FileError::kNone) return error;
  if (node->kind != Kind::kFolder) return FileError::kPathNotFound;  // ENOTDIR
  const std::int64_t handle = nextHandle_++;
  folders_[handle] = node;
  opened = static_cast<HostFolder>(handle);
  return FileError::kNone;
}

// Closing an unknown handle does nothing. A removed folder's node is freed once its last handle
// goes.
void MemoryFileHost::CloseFolder(HostFolder folder) {
  folders_.erase(static_cast<std::int64_t>(folder));
}

FileError MemoryFileHost::List(HostFolder folder, std::vector<platform::ListedName>& names) {
  NodePtr held;
  if (FileError error = HeldFolder(folder, held); error != FileError::kNone) return error;
  names.clear();
  for (const auto& [name, node] : held->entries) {
    // With listsKinds off the kind is unknown, as on file systems that do not report it in a
    // listing, and the caller has to look at the entry itself.
    names.push_back(
        {name, "", listsKinds ? ListedKindOf(node->kind) : platform::ListedKind::kUnknown});
  }
  return FileError::kNone;
}

FileError MemoryFileHost::LookAt(HostFolder folder, const std::string& name, bool follow,
                                 HostEntry& entry) {
  NodePtr held;
  NodePtr node;
  if (FileError error = EntryIn(folder, name, held, node); error != FileError::kNone) return error;
  // Without follow a link is described as a link, and a dangling one succeeds; with follow a
  // dangling one gives kNotFound.
  if (follow) {
    if (FileError error = Resolve(held, node); error != FileError::kNone) return error;
  }
  entry = EntryOf(*node);
  return FileError::kNone;
}

FileError MemoryFileHost::FolderSize(HostFolder folder, std::int64_t& bytes) {
  NodePtr held;
  if (FileError error = HeldFolder(folder, held); error != FileError::kNone) return error;
  bytes = kEntryBytes * static_cast<std::int64_t>(held->entries.size());
  return FileError::kNone;
}

FileError MemoryFileHost::OpenFile(HostFolder folder, const std::string& name, Access access,
                                   FileHandle& file) {
  NodePtr held;
  NodePtr node;
  if (FileError error = EntryIn(folder, name, held, node); error != FileError::kNone) return error;
  // Decided before the link is resolved, so writing through a link is refused even when its target
  // is missing or could be written. Reading goes through the link.
  if (node->kind == Kind::kLink && Writes(access)) return FileError::kAccessDenied;  // O_NOFOLLOW
  if (FileError error = Resolve(held, node); error != FileError::kNone) return error;
  if (node->kind == Kind::kFolder) return FileError::kIsFolder;
  if (!MayOpen(*node, access)) return FileError::kAccessDenied;
  return AddFile(access, node, file);
}

// With file given, the new entry is opened for writing and has mode 0600 until TakeOwnerAndMode
// changes it; with null, it is just made, empty, with newFileMode.
FileError MemoryFileHost::CreateExclusive(HostFolder folder, const std::string& name,
                                          FileHandle* file) {
  NodePtr held;
  if (FileError error = HeldFolder(folder, held); error != FileError::kNone) return error;
  if (!IsHostName(name)) return FileError::kOther;
  // A handle can outlast its folder. Creating in a removed one fails, or the new file would hang
  // in a node that no path reaches.
  if (held->removed) return FileError::kNotFound;
  // A link counts as existing even when it dangles, since Find does not follow it.
  if (held->Find(name)) return FileError::kExists;
  NodePtr node = NewNode(Kind::kFile, held->drive, file != nullptr ? 0600 : newFileMode);
  Insert(held, name, node);
  if (file != nullptr) return AddFile(Access::kWriteOnly, node, *file);
  return FileError::kNone;
}

FileError MemoryFileHost::Delete(HostFolder folder, const std::string& name) {
  NodePtr held;
  NodePtr node;
  if (FileError error = EntryIn(folder, name, held, node); error != FileError::kNone) return error;
  if (node->kind == Kind::kFolder) return FileError::kIsFolder;
  Unlink(held, name);
  // An open handle still shares the node, so its reads and writes go on and Identify shows the new
  // change time.
  Touch(*node);  // its link count fell
  return FileError::kNone;
}

// The handle has to be open, but the entry to delete is found by name, as in Delete.
FileError MemoryFileHost::DeleteHeld(FileHandle file, HostFolder folder, const std::string& name) {
  OpenFileState* state = nullptr;
  if (FileError error = OpenState(file, state); error != FileError::kNone) return error;
  return Delete(folder, name);
}

// Every refusal comes before the first change, so a failed rename leaves both folders as they
// were. An existing target name is refused and not replaced, and that includes renaming an entry
// to its own name.
FileError MemoryFileHost::Rename(HostFolder from, const std::string& fromName, HostFolder to,
                                 const std::string& toName) {
  NodePtr source;
  NodePtr target;
  if (FileError error = HeldFolder(from, source); error != FileError::kNone) return error;
  if (FileError error = HeldFolder(to, target); error != FileError::kNone) return error;
  if (!IsHostName(fromName) || !IsHostName(toName)) return FileError::kOther;
  // Nodes keep the drive they were made on, which Follow relies on for absolute links, so a move
  // must stay within one drive.
  if (source->drive != target->drive) return FileError::kAcrossDrives;
  NodePtr node = source->Find(fromName);
  if (!node) return FileError::kNotFound;
  if (target->removed) return FileError::kNotFound;
  if (target->Find(toName)) return FileError::kExists;
  // A folder cannot move into itself (EINVAL).
  for (NodePtr up = target; up; up = up->parent.lock()) {
    if (up == node) return FileError::kOther;
  }
  Unlink(source, fromName);
  Insert(target, toName, node);
  Touch(*node);
  return FileError::kNone;
}

FileError MemoryFileHost::RenameHeld(FileHandle file, HostFolder from, const std::string& fromName,
                                     HostFolder to, const std::string& toName) {
  OpenFileState* state = nullptr;
  if (FileError error = OpenState(file, state); error != FileError::kNone) return error;
  return Rename(from, fromName, to, toName);
}

// Nothing is buffered, so a flush comes down to checking the handle; Flush does the same for
// files.
FileError MemoryFileHost::FlushFolder(HostFolder folder) {
  NodePtr held;
  return HeldFolder(folder, held);
}

FileError MemoryFileHost::Close(FileHandle file) {
  return files_.erase(static_cast<std::int64_t>(file)) == 1 ? FileError::kNone : FileError::kOther;
}

FileError MemoryFileHost::Read(FileHandle file, std::int64_t offset, char* data, std::size_t size,
                               std::size_t& count) {
  count = 0;
  OpenFileState* state = nullptr;
  if (FileError error = OpenState(file, state); error != FileError::kNone) return error;
  if (!Reads(state->access) || offset < 0) return FileError::kOther;  // EBADF, EINVAL
  const std::string& bytes = state->node->bytes;  // an "other" entry has none to give
  const auto start = static_cast<std::uint64_t>(offset);
  // Reading at or past the end succeeds with count 0, which is how a caller sees the end of the
  // file. The test also keeps the subtraction below from wrapping round.
  if (start >= bytes.size()) return FileError::kNone;
  // A read across the end is cut short: 16 bytes asked for at offset 8 of a 10-byte file give a
  // count of 2.
  count = std::min<std::size_t>(size, bytes.size() - static_cast<std::size_t>(start));
  std::copy_n(bytes.data() + start, count, data);
  return FileError::kNone;
}

FileError MemoryFileHost::Write(FileHandle file, std::int64_t offset, const char* data,
                                std::size_t size, std::size_t& count) {
  count = 0;
  OpenFileState* state = nullptr;
  if (FileError error = OpenState(file, state); error != FileError::kNone) return error;
  if (!Writes(state->access) || offset < 0) return FileError::kOther;  // EBADF, EINVAL
  Node& node = *state->node;
  count = size;
  if (node.kind != Kind::kFile || size == 0) return FileError::kNone;  // a FIFO takes it all
  const auto start = static_cast<std::size_t>(offset);
  // Growing fills a gap with zero bytes, as in a sparse file: 2 bytes written at offset 5 of a
  // 3-byte file make it 7 long, with zeros at 3 and 4. A write inside the file keeps its length.
  if (node.bytes.size() < start + size) node.bytes.resize(start + size);
  std::copy_n(data, size, node.bytes.begin() + static_cast<std::ptrdiff_t>(start));
  Touch(node);
  return FileError::kNone;
}

// Copies from one open file to another at the same offset in both. A count below size is still
// success, so the caller has to go on from there or copy the rest in another way.
FileError MemoryFileHost::ShareRange(FileHandle from, FileHandle to, std::int64_t offset,
                                     std::int64_t size, std::int64_t& count) {
  count = 0;
  OpenFileState* source = nullptr;
  OpenFileState* target = nullptr;
  if (FileError error = OpenState(from, source); error != FileError::kNone) return error;
  if (FileError error = OpenState(to, target); error != FileError::kNone) return error;
  if (!Reads(source->access) || !Writes(target->access) || offset < 0 || size < 0) {
    return FileError::kOther;  // EBADF, EINVAL
  }
  Node& node = *target->node;
  // Success with a count of 0 stands for a host that cannot share these files, not for an error.
  if (!sharesRanges || source->node->kind != Kind::kFile || node.kind != Kind::kFile) {
    return FileError::kNone;
  }
  const std::string& bytes = source->node->bytes;
  const auto start = static_cast<std::size_t>(offset);
  if (start >= bytes.size()) return FileError::kNone;
  std::size_t done = std::min(static_cast<std::size_t>(size), bytes.size() - start);
  // A shareLimit of 0 or less means no limit. With 100 bytes in the source, offset 64 and size 64,
  // done is 36, and a shareLimit of 10 brings it down to 10.
  if (shareLimit > 0) done = std::min(done, static_cast<std::size_t>(shareLimit));
  // With one file on both sides this never grows it, as done ends within the source's bytes; the
  // reference to those bytes stays good.
  if (node.bytes.size() < start + done) node.bytes.resize(start + done);
  // The same file on both sides moves nothing: the bytes are already where they go.
  if (source->node != target->node) {
    std::copy_n(bytes.data() + start, done,
                node.bytes.begin() + static_cast<std::ptrdiff_t>(start));
  }
  count = static_cast<std::int64_t>(done);
  Touch(node);
  return FileError::kNone;
}

FileError MemoryFileHost::Identify(FileHandle file, HostEntry& entry) {
  OpenFileState* state = nullptr;
  if (FileError error = OpenState(file, state); error != FileError::kNone) return error;
  entry = EntryOf(*state->node);
  return FileError::kNone;
}

FileError MemoryFileHost::TakeOwnerAndMode(FileHandle file, const platform::FileIdentity& from) {
  OpenFileState* state = nullptr;
  if (FileError error = OpenState(file, state); error != FileError::kNone) return error;
  Node& node = *state->node;
  if (!mayGiveFilesAway && node.owner != processOwner) return FileError::kAccessDenied;  // EPERM
  // Setting the owner and group a file already has needs no privilege, so in that case the full
  // mode, set-ID bits included, is taken over.
  if (mayGiveFilesAway || (from.owner == node.owner && from.group == node.group)) {
    node.owner = from.owner;
    node.group = from.group;
    node.mode = from.mode & 07777;
  } else {
    // For example, 04755 from a file of another owner becomes 0755 here, and the call still
    // succeeds.
    node.mode = from.mode & 0777;  // the chown refused: set-ID bits would name this process
  }
  Touch(node);
  return FileError::kNone;
}

FileError MemoryFileHost::Flush(FileHandle file) {
  OpenFileState* state = nullptr;
  return OpenState(file, state);
}

// Splits path into the folder that holds its last part and that part's name, following links on
// the way but not at the end. A root gives itself and an empty name. A missing folder gives null,
// while an unknown drive throws.
MemoryFileHost::NodePtr MemoryFileHost::ParentOf(const std::string& path, std::string& name) const {
  std::string rest = path;
  char drive = 'C';
  if (rest.size() >= 2 && rest[1] == ':') {
    drive = rest[0];
    rest = rest.substr(2);
  }
  NodePtr root = RootOf(drive);
  if (!root) throw std::logic_error("no drive for " + path);
  std::vector<std::string> parts = Components(rest);
  if (parts.empty()) {
    name.clear();
    return root;
  }
  name = parts.back();
  parts.pop_back();
  std::string folderPath;
  for (const std::string& part : parts) folderPath += part + "/";
  NodePtr folder;
  int links = 0;
  if (Walk(root, folderPath, links, folder) != FileError::kNone || folder->kind != Kind::kFolder) {
    return nullptr;
  }
  return folder;
}

// Makes the missing folders on the way, from the root down. It and MakeAt call each other, which
// ends because the folders above the one being made exist by then.
MemoryFileHost::NodePtr MemoryFileHost::MakeParentOf(const std::string& path, std::string& name) {
  std::string rest = path;
  std::string drive;
  if (rest.size() >= 2 && rest[1] == ':') {
    drive = rest.substr(0, 2);
    rest = rest.substr(2);
  }
  std::string walked = drive + "/";
  const std::vector<std::string> parts = Components(rest);
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    walked += parts[i] + "/";
    if (!AtPath(walked)) MakeAt(walked, Kind::kFolder, 0755);
  }
  NodePtr folder = ParentOf(path, name);
  // Reached when something on the way exists but is no folder, such as a file or a dangling link:
  // AtPath finds it, so the loop does not make it.
  if (!folder) throw std::logic_error("no folder on the way to " + path);
  return folder;
}

// Returns the entry itself, so a link at the end is not followed; Read and Listing do that on
// their own.
MemoryFileHost::NodePtr MemoryFileHost::AtPath(const std::string& path) const {
  std::string name;
  NodePtr folder = ParentOf(path, name);
  if (!folder || name.empty()) return folder;
  return folder->Find(name);
}

MemoryFileHost::NodePtr MemoryFileHost::MakeAt(const std::string& path, Kind kind,
                                               std::uint32_t mode) {
  std::string name;
  NodePtr folder = MakeParentOf(path, name);
  // The name test also stops a path that ends in "..", or one that names a root and so has an
  // empty name.
  if (!IsHostName(name) || folder->Find(name)) throw std::logic_error("cannot make " + path);
  NodePtr node = NewNode(kind, folder->drive, mode);
  Insert(folder, name, node);
  return node;
}

// Replaces the whole contents but keeps an existing file's node, with its number, owner and mode,
// so open handles see the new bytes. A link at the end of path throws rather than being written
// through.
void MemoryFileHost::Write(const std::string& path, const std::string& bytes) {
  NodePtr node = AtPath(path);
  if (!node) node = MakeAt(path, Kind::kFile, newFileMode);
  if (node->kind != Kind::kFile) throw std::logic_error("no file: " + path);
  node->bytes = bytes;
  Touch(*node);
}

// Gives "<missing>" for whatever has no bytes to show: no entry, a dangling link, a folder or an
// other entry. An empty file gives an empty string, so the two can be told apart.
std::string MemoryFileHost::Read(const std::string& path) const {
  NodePtr node = AtPath(path);
  int links = 0;
  if (node && node->kind == Kind::kLink) {
    std::string name;
    if (Follow(ParentOf(path, name), node, links, node) != FileError::kNone) node = nullptr;
  }
  if (!node || node->kind != Kind::kFile) return "<missing>";
  return node->bytes;
}

void MemoryFileHost::MakeFolder(const std::string& path) {
  NodePtr node = AtPath(path);
  if (!node) node = MakeAt(path, Kind::kFolder, 0755);
  if (node->kind != Kind::kFolder) throw std::logic_error("no folder: " + path);
}

void MemoryFileHost::Link(const std::string& path, const std::string& target) {
  MakeAt(path, Kind::kLink, 0777)->bytes = target;
}

void MemoryFileHost::MakeOther(const std::string& path) { MakeAt(path, Kind::kOther, 0644); }

void MemoryFileHost::SetReadOnly(const std::string& path, bool readOnly) {
  NodePtr node = AtPath(path);
  if (!node) throw std::logic_error("nothing at " + path);
  // Not an exact undo: setting clears all three write bits and clearing gives back the owner's
  // alone, so 0664 goes to 0444 and then to 0644.
  node->mode = readOnly ? node->mode & ~kWriteBits : node->mode | kOwnerWrite;
  Touch(*node);
}

void MemoryFileHost::Remove(const std::string& path) {
  std::string name;
  NodePtr folder = ParentOf(path, name);
  // A root has an empty name and cannot be removed. A link is taken out itself, and its target
  // stays.
  NodePtr node = folder && !name.empty() ? Unlink(folder, name) : nullptr;
  if (!node) throw std::logic_error("nothing to remove at " + path);
  Detach(*node);
}

std::string MemoryFileHost::Listing(const std::string& folderPath) const {
  std::string name;
  NodePtr parent = ParentOf(folderPath, name);
  NodePtr folder;
  int links = 0;
  // Walking from the parent follows a link to a folder at the end of the path; for a root the name
  // is empty and the walk gives the root itself.
  if (!parent || Walk(parent, name, links, folder) != FileError::kNone ||
      folder->kind != Kind::kFolder) {
    throw std::logic_error("no folder: " + folderPath);
  }
  std::string out;
  for (const auto& entry : folder->entries) out += (out.empty() ? "" : " ") + entry.first;
  return out;
}

// True for a dangling link too, as the link itself is an entry.
bool MemoryFileHost::Exists(const std::string& path) const { return AtPath(path) != nullptr; }

HostEntry MemoryFileHost::EntryAt(const std::string& path) const {
  NodePtr node = AtPath(path);
  if (!node) throw std::logic_error("nothing at " + path);
  return EntryOf(*node);
}

}  // namespace testsupport
