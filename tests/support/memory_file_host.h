// A FileHost over folders in memory, for tests of the DOS file layer that need no disk: drives,
// folders, files, symbolic links and FIFO-like entries, with the meanings POSIX gives its calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/file_host.h"

namespace testsupport {

// Names are exact bytes, compared as POSIX compares them (case matters). Held folders and open
// files hold the entry itself, as a descriptor does: a held folder renamed or removed is still
// that folder, and a file deleted while open keeps its bytes for its handles. A folder lists its
// names in the order they were given (a renamed entry goes last); it fills 32 bytes per entry.
// Every write, rename, deletion, chmod and chown moves a change counter, which is the change
// time of the entry's identity (changedSeconds; changedNanoseconds stays 0), and folders move
// theirs when their entries change. Modes hold the permission bits alone (07777); read-only is
// the owner's write bit taken away. As on POSIX, the host never checks read-only on a rename or
// a deletion, and RenameHeld and DeleteHeld act on the name whatever it leads to: the DOS layer
// checks both itself.
//
// The helpers take '/'-separated paths from drive C's root, or from another drive's after
// "D:"; links on the way are followed, the last name never is. They throw std::logic_error for
// a path that cannot be what they are asked to make.
class MemoryFileHost : public platform::FileHost {
 public:
  // Drive C with an empty root folder, its current directory the root.
  MemoryFileHost();
  ~MemoryFileHost() override;
  MemoryFileHost(const MemoryFileHost&) = delete;
  MemoryFileHost& operator=(const MemoryFileHost&) = delete;

  // Adds a drive with an empty root folder at the end of the table.
  void AddDrive(char letter);
  // The current directory of a drive of the table, in DOS names ("FONTS\WFN").
  void SetCurrentDirectory(char letter, const std::string& path);
  // Empties the root folder of a drive of the table (what is held or open stays so).
  void EmptyDrive(char letter);

  // The owner and group of the process, which new files take.
  std::uint32_t processOwner = 1000;
  std::uint32_t processGroup = 1000;
  // The permission bits CreateExclusive without a handle, and the helpers, give new files.
  std::uint32_t newFileMode = 0644;
  // As root: TakeOwnerAndMode gives files away, and permission bits never refuse an open.
  bool mayGiveFilesAway = false;
  bool ignoresPermissions = false;
  // A listing that says what each entry is, as most file systems' do; false: kUnknown for all.
  bool listsKinds = true;
  // Whether ShareRange does its work (else it answers that it cannot), and how many bytes one
  // call does at most (0: all it is asked for), as a kernel that stops short does.
  bool sharesRanges = true;
  std::int64_t shareLimit = 0;

  // Makes the file (and the folders on the way), or gives an existing file these bytes.
  void Write(const std::string& path, const std::string& bytes);
  // The bytes of the file the path leads to (through a link), or "<missing>".
  std::string Read(const std::string& path) const;
  // Makes the folder and the folders on the way; one that exists stays as it is.
  void MakeFolder(const std::string& path);
  // Makes a symbolic link with the target text: '/'-separated, from the drive's root when it
  // starts with '/', else from the link's folder.
  void Link(const std::string& path, const std::string& target);
  // Makes an entry that is neither file, folder nor link (a FIFO, say).
  void MakeOther(const std::string& path);
  // Takes the write bits away (read-only), or gives the owner's back.
  void SetReadOnly(const std::string& path, bool readOnly = true);
  // Removes the entry, a folder with everything in it; held folders and open files stay so.
  void Remove(const std::string& path);
  // The names of the folder the path leads to, in its order, each after a space but the first.
  std::string Listing(const std::string& folderPath = "") const;
  bool Exists(const std::string& path) const;
  // What the path names (the link itself); throws std::logic_error when nothing has the name.
  platform::HostEntry EntryAt(const std::string& path) const;
  // The folders held and the files open now.
  int HeldFolders() const { return static_cast<int>(folders_.size()); }
  int OpenFiles() const { return static_cast<int>(files_.size()); }

  platform::DriveTable Drives() const override;
  program::FileError OpenDrive(char letter, platform::HostFolder& folder) override;
  program::FileError OpenFolder(platform::HostFolder folder, const std::string& name,
                                platform::HostFolder& opened) override;
  void CloseFolder(platform::HostFolder folder) override;
  program::FileError List(platform::HostFolder folder,
                          std::vector<platform::ListedName>& names) override;
  program::FileError LookAt(platform::HostFolder folder, const std::string& name, bool follow,
                            platform::HostEntry& entry) override;
  program::FileError FolderSize(platform::HostFolder folder, std::int64_t& bytes) override;
  program::FileError OpenFile(platform::HostFolder folder, const std::string& name,
                              platform::Access access, platform::FileHandle& file) override;
  program::FileError CreateExclusive(platform::HostFolder folder, const std::string& name,
                                     platform::FileHandle* file) override;
  program::FileError Delete(platform::HostFolder folder, const std::string& name) override;
  program::FileError DeleteHeld(platform::FileHandle file, platform::HostFolder folder,
                                const std::string& name) override;
  program::FileError Rename(platform::HostFolder from, const std::string& fromName,
                            platform::HostFolder to, const std::string& toName) override;
  program::FileError RenameHeld(platform::FileHandle file, platform::HostFolder from,
                                const std::string& fromName, platform::HostFolder to,
                                const std::string& toName) override;
  program::FileError FlushFolder(platform::HostFolder folder) override;
  program::FileError Close(platform::FileHandle file) override;
  program::FileError Read(platform::FileHandle file, std::int64_t offset, char* data,
                          std::size_t size, std::size_t& count) override;
  program::FileError Write(platform::FileHandle file, std::int64_t offset, const char* data,
                           std::size_t size, std::size_t& count) override;
  program::FileError Identify(platform::FileHandle file, platform::HostEntry& entry) override;
  program::FileError TakeOwnerAndMode(platform::FileHandle file,
                                      const platform::FileIdentity& from) override;
  program::FileError Flush(platform::FileHandle file) override;
  // A copy of the bytes, as a write of them would make (a gap before offset filled with zeros).
  program::FileError ShareRange(platform::FileHandle from, platform::FileHandle to,
                                std::int64_t offset, std::int64_t size,
                                std::int64_t& count) override;

 private:
  struct Node;
  using NodePtr = std::shared_ptr<Node>;
  struct OpenFileState {
    NodePtr node;
    platform::Access access;
  };

  NodePtr NewNode(platform::HostEntry::Kind kind, char drive, std::uint32_t mode);
  void Touch(Node& node);
  platform::HostEntry EntryOf(const Node& node) const;
  NodePtr RootOf(char drive) const;
  // What the path leads to from start, every link on the way and at its end followed.
  program::FileError Walk(NodePtr start, const std::string& path, int& links,
                          NodePtr& result) const;
  // What the link, an entry of folder, leads to.
  program::FileError Follow(const NodePtr& folder, const NodePtr& link, int& links,
                            NodePtr& result) const;
  void Insert(const NodePtr& folder, const std::string& name, const NodePtr& node);
  NodePtr Unlink(const NodePtr& folder, const std::string& name);
  program::FileError HeldFolder(platform::HostFolder folder, NodePtr& node) const;
  // The entry name of the folder held: kOther for a handle or a name no host would take,
  // kNotFound when nothing has the name.
  program::FileError EntryIn(platform::HostFolder folder, const std::string& name, NodePtr& held,
                             NodePtr& node) const;
  // What node, an entry of folder, leads to: itself unless it is a link.
  program::FileError Resolve(const NodePtr& folder, NodePtr& node) const;
  program::FileError OpenState(platform::FileHandle file, OpenFileState*& state);
  program::FileError AddFile(platform::Access access, const NodePtr& node,
                             platform::FileHandle& file);
  bool MayOpen(const Node& node, platform::Access access) const;
  // A helper's path: the folder that holds its last name (null when there is none), and the
  // name; the drive's root with an empty name for the root itself.
  NodePtr ParentOf(const std::string& path, std::string& name) const;
  // The same, with the folders on the way made where they are missing.
  NodePtr MakeParentOf(const std::string& path, std::string& name);
  NodePtr AtPath(const std::string& path) const;  // the entry itself, or null
  // A new entry of the kind at the path, which nothing may have yet.
  NodePtr MakeAt(const std::string& path, platform::HostEntry::Kind kind, std::uint32_t mode);
  void Detach(Node& node);  // an entry taken out of the tree, a folder with everything in it

  std::vector<platform::DosCurrentDirectory> table_;
  std::map<char, NodePtr> roots_;
  std::map<std::int64_t, NodePtr> folders_;
  std::map<std::int64_t, OpenFileState> files_;
  std::int64_t nextHandle_ = 1;
  std::uint64_t nextNumber_ = 1;
  std::int64_t clock_ = 1;
};

}  // namespace testsupport
