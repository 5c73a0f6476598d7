/*
 * Runs one table of cases against whatever FileHost a HostUnderTest supplies, so that different
 * hosts are held to the same behaviour. RunFileHostContract takes each row in turn, asks for a
 * fresh drive, opens its root, runs the row's function with a Drive and closes the root again.
 * Cases lay out their files through the HostUnderTest and act through the FileHost. Where hosts
 * may differ, a case asks the HostUnderTest which behaviour to expect, or notes the part it could
 * not run; those notes are the function's result, while wrong answers are reported as GoogleTest
 * failures.
 */
#include "tests/support/file_host_contract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

namespace testsupport {
namespace {

using platform::Access;
using platform::FileHandle;
using platform::FileHost;
using platform::HostEntry;
using platform::HostFolder;
using program::FileError;
using Kind = platform::HostEntry::Kind;

// Gives the enumerator's spelling, for failure messages and for the text that ReadAll and Contents
// return in place of bytes.
const char* Meaning(FileError error) {
  switch (error) {
    case FileError::kNone:
      return "kNone";
    case FileError::kNotFound:
      return "kNotFound";
    case FileError::kPathNotFound:
      return "kPathNotFound";
    case FileError::kAccessDenied:
      return "kAccessDenied";
    case FileError::kIsFolder:
      return "kIsFolder";
    case FileError::kSharingViolation:
      return "kSharingViolation";
    case FileError::kWriteProtected:
      return "kWriteProtected";
    case FileError::kDiskFull:
      return "kDiskFull";
    case FileError::kNameTooLong:
      return "kNameTooLong";
    case FileError::kNotReady:
      return "kNotReady";
    case FileError::kMediaError:
      return "kMediaError";
    case FileError::kDeviceError:
      return "kDeviceError";
    case FileError::kAcrossDrives:
      return "kAcrossDrives";
    case FileError::kExists:
      return "kExists";
    case FileError::kChanged:
      return "kChanged";
    case FileError::kOther:
      return "kOther";
  }
  return "?";
}

// EXPECT_TRUE(Is(call, FileError::kExists)): the refusal by name when it differs.
::testing::AssertionResult Is(FileError actual, std::initializer_list<FileError> expected) {
  // A list of accepted answers lets a case allow for hosts that refuse the same thing with
  // different errors.
  if (std::find(expected.begin(), expected.end(), actual) != expected.end()) {
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << "answered " << Meaning(actual) << ", expected";
  for (FileError error : expected) failure << " " << Meaning(error);
  return failure;
}
::testing::AssertionResult Is(FileError actual, FileError expected) {
  // The braces choose the overload above: for a braced argument C++ prefers an initializer_list
  // parameter over a plain FileError, so this does not call itself.
  return Is(actual, {expected});
}

// One case's drive: its letter, its root held, and what the case could not do.
struct Drive {
  // RunFileHostContract fills this struct by position, so the order of these five members matters.
  HostUnderTest& under;
  FileHost& host;
  char letter = 0;
  // Opened before the case runs and closed after it by RunFileHostContract; a case uses it but
  // must not close it.
  HostFolder root{};
  std::vector<std::string> skipped;

  // Makes a link, or notes that the part of the case that needs one could not run.
  bool Link(const std::string& path, const std::string& target, const char* part) {
    // A false answer has already been noted, so the case can simply return or leave out the checks
    // that need the link.
    if (under.MakeLink(path, target)) return true;
    skipped.push_back(std::string(part) + " (no links)");
    return false;
  }
  // The caller must close the folder it gets. If the host refuses, the failure is recorded and an
  // empty HostFolder comes back.
  HostFolder Open(const std::string& name) {
    HostFolder folder{};
    EXPECT_TRUE(Is(host.OpenFolder(root, name, folder), FileError::kNone)) << name;
    return folder;
  }
  // What the name is (kOther for a refused look, which the expectation reports).
  HostEntry Look(HostFolder in, const std::string& name, bool follow = false) {
    HostEntry entry;
    entry.kind = Kind::kOther;
    EXPECT_TRUE(Is(host.LookAt(in, name, follow, entry), FileError::kNone)) << name;
    return entry;
  }
  HostEntry Look(const std::string& name, bool follow = false) { return Look(root, name, follow); }
  // For names that are expected to be missing: it hands back the host's answer without recording a
  // failure, where Look would record one.
  FileError LookError(const std::string& name, bool follow = false) {
    HostEntry entry;
    return host.LookAt(root, name, follow, entry);
  }
  // Reads from offset 0 whatever was read before, using the length gathered so far as the next
  // offset. A file of 6 bytes takes two reads: 6 bytes at offset 0, then none at offset 6, which
  // ends the loop. A refusal comes back as text such as <read: kOther>, so the caller's comparison
  // fails and shows why.
  std::string ReadAll(FileHandle file) {
    std::string bytes;
    char chunk[4096];
    // Starts at 1 only to get into the loop; after that it is what Read reported, and 0 means the
    // end.
    for (std::size_t count = 1; count != 0;) {
      FileError result =
          host.Read(file, static_cast<std::int64_t>(bytes.size()), chunk, sizeof chunk, count);
      if (result != FileError::kNone) return std::string("<read: ") + Meaning(result) + ">";
      bytes.append(chunk, count);
    }
    return bytes;
  }
  // The bytes of the file name, opened to read; the refusal by name when it is refused.
  std::string Contents(HostFolder in, const std::string& name) {
    FileHandle file{};
    FileError opened = host.OpenFile(in, name, Access::kReadOnly, file);
    if (opened != FileError::kNone) return std::string("<open: ") + Meaning(opened) + ">";
    std::string bytes = ReadAll(file);
    EXPECT_TRUE(Is(host.Close(file), FileError::kNone));
    return bytes;
  }
  std::string Contents(const std::string& name) { return Contents(root, name); }
  // The names of the folder, sorted: hosts list in orders of their own.
  std::vector<std::string> Names(HostFolder folder) {
    std::vector<platform::ListedName> listed;
    EXPECT_TRUE(Is(host.List(folder, listed), FileError::kNone));
    std::vector<std::string> names;
    for (const platform::ListedName& entry : listed) names.push_back(entry.name);
    // Sorts by byte value, so capitals come before small letters; expected lists have to be
    // written in that order.
    std::sort(names.begin(), names.end());
    return names;
  }
  platform::FileIdentity Identity(FileHandle file) {
    HostEntry entry;
    EXPECT_TRUE(Is(host.Identify(file, entry), FileError::kNone));
    return entry.identity;
  }
};

using Names = std::vector<std::string>;

// One row of the contract. The name is both the trace shown with a failure and the start of a
// skipped note. Being a plain function pointer, run accepts only lambdas that capture nothing, so
// a case gets all it needs from its Drive.
struct Case {
  const char* name;
  void (*run)(Drive&);
};

// Each case gets a drive of its own and may count on finding it empty, so the rows do not depend
// on one another. An ASSERT that fails leaves only its own lambda, and the rows after it still
// run.
const Case kCases[] = {
    {"the drive is in the table and opens, empty, as often as asked",
     [](Drive& d) {
       const platform::DriveTable table = d.host.Drives();
       EXPECT_TRUE(std::any_of(table.begin(), table.end(),
                               [&](const auto& drive) { return drive.drive == d.letter; }));
       HostFolder again{};
       // A second handle on the same root, to show that the two see the same entries and are
       // closed separately.
       ASSERT_TRUE(Is(d.host.OpenDrive(d.letter, again), FileError::kNone));
       d.under.MakeFile("seen", "");
       EXPECT_EQ(d.Names(d.root), Names{"seen"});
       EXPECT_EQ(d.Names(again), Names{"seen"});
       // Starts at -1 so that a host which answers kNone without setting the size fails the check
       // below. The size itself is left to the host.
       std::int64_t bytes = -1;
       EXPECT_TRUE(Is(d.host.FolderSize(again, bytes), FileError::kNone));
       EXPECT_GE(bytes, 0);
       EXPECT_TRUE(Is(d.host.FlushFolder(again), FileError::kNone));
       d.host.CloseFolder(again);
       EXPECT_EQ(d.Names(d.root), Names{"seen"});  // the first handle still holds the root
     }},

    {"a listing names every entry once, without . and .., as the host spells it",
     [](Drive& d) {
       d.under.MakeFile("alpha.txt", "a");
       d.under.MakeFile("a long name.text", "x");
       d.under.MakeFile("caf\xC3\xA9", "utf-8");
       d.under.MakeFolder("Sub");
       d.under.MakeFile("Sub/inner", "i");
       // Sub/inner must not appear, as a listing covers one level only. In byte order S comes
       // before a, and the space in the long name before the l of alpha. The outer parentheses
       // stop the macro from splitting its arguments at the commas.
       EXPECT_EQ(d.Names(d.root), (Names{"Sub", "a long name.text", "alpha.txt", "caf\xC3\xA9"}));
       std::vector<platform::ListedName> listed;
       ASSERT_TRUE(Is(d.host.List(d.root, listed), FileError::kNone));
       // Only a host that keeps short names may fill this field; for the others it has to stay
       // empty.
       if (!d.under.KeepsShortNames()) {
         for (const auto& entry : listed) EXPECT_EQ(entry.volumeShortName, "") << entry.name;
       }
     }},

    {"a listing's kind of an entry is what a look at it says, the link itself, or unknown",
     [](Drive& d) {
       d.under.MakeFile("file", "f");
       d.under.MakeFolder("Sub");
       const bool links = d.Link("link to Sub", "Sub", "kinds of links listed");
       std::vector<platform::ListedName> listed;
       ASSERT_TRUE(Is(d.host.List(d.root, listed), FileError::kNone));
       // The file, the folder and, where links can be made, the link.
       ASSERT_EQ(listed.size(), links ? 3u : 2u);
       for (const platform::ListedName& entry : listed) {
         SCOPED_TRACE(entry.name);
         // Looks without follow, so a link counts as a link here even though it leads to a folder.
         const Kind looked = d.Look(entry.name).kind;
         const platform::ListedKind expected =
             looked == Kind::kFile     ? platform::ListedKind::kFile
             : looked == Kind::kFolder ? platform::ListedKind::kFolder
             : looked == Kind::kLink   ? platform::ListedKind::kLink
                                       : platform::ListedKind::kOther;
         // A host may leave a kind unknown in its listing, but a kind it does give must match the
         // look.
         if (entry.kind != platform::ListedKind::kUnknown) {
           EXPECT_EQ(entry.kind, expected);
         }
       }
     }},

    {"LookAt tells a file from a folder and misses a name nothing has",
     [](Drive& d) {
       d.under.MakeFile("file", "12345");
       d.under.MakeFolder("Sub");
       const HostEntry file = d.Look("file");
       EXPECT_EQ(file.kind, Kind::kFile);
       EXPECT_FALSE(file.readOnly);
       EXPECT_EQ(file.identity.length, 5);
       const HostEntry folder = d.Look("Sub");
       EXPECT_EQ(folder.kind, Kind::kFolder);
       // Distinct entries need distinct file numbers; later cases use the number to tell whether a
       // name still means the same file.
       EXPECT_NE(folder.identity.fileNumber, file.identity.fileNumber);
       EXPECT_TRUE(Is(d.LookError("missing"), FileError::kNotFound));
       EXPECT_TRUE(Is(d.LookError("missing", true), FileError::kNotFound));
     }},

    {"LookAt of a link gives the link, or with follow what it leads to",
     [](Drive& d) {
       d.under.MakeFile("target", "12345");
       d.under.MakeFolder("Sub");
       if (!d.Link("link", "target", "links looked at")) return;
       // The target is never created. From here on links are asserted rather than skipped, because
       // the first one has shown that this host can make them.
       ASSERT_TRUE(d.under.MakeLink("dangling", "nowhere"));
       ASSERT_TRUE(d.under.MakeLink("toSub", "Sub"));
       d.under.MakeFile("Sub/inner", "i");
       ASSERT_TRUE(d.under.MakeLink("Sub/near", "inner"));
       ASSERT_TRUE(d.under.MakeLink("Sub/up", "../target"));
       const std::uint64_t target = d.Look("target").identity.fileNumber;
       EXPECT_EQ(d.Look("link").kind, Kind::kLink);
       const HostEntry followed = d.Look("link", true);
       EXPECT_EQ(followed.kind, Kind::kFile);
       // The number and the length of 5 are the target's own, so the look went through the link
       // and did not describe it.
       EXPECT_EQ(followed.identity.fileNumber, target);
       EXPECT_EQ(followed.identity.length, 5);
       EXPECT_EQ(d.Look("dangling").kind, Kind::kLink);
       // The link is there, but with follow the answer is about its target, and that is missing.
       EXPECT_TRUE(Is(d.LookError("dangling", true), FileError::kNotFound));
       EXPECT_EQ(d.Look("toSub", true).kind, Kind::kFolder);
       // A relative target is taken from the link's own folder.
       const HostFolder sub = d.Open("Sub");
       // The name inner exists only inside Sub, with 1 byte; a target resolved from the root would
       // not be found.
       EXPECT_EQ(d.Look(sub, "near", true).identity.length, 1);
       EXPECT_EQ(d.Look(sub, "up", true).identity.fileNumber, target);
       d.host.CloseFolder(sub);
     }},

    {"OpenFolder opens a folder or one a link leads to, and refuses a file or a missing name",
     [](Drive& d) {
       d.under.MakeFolder("Sub");
       d.under.MakeFile("Sub/inner", "i");
       d.under.MakeFile("file", "f");
       const HostFolder sub = d.Open("Sub");
       EXPECT_EQ(d.Names(sub), Names{"inner"});
       EXPECT_EQ(d.Contents(sub, "inner"), "i");
       d.host.CloseFolder(sub);
       HostFolder refused{};
       // The two refusals differ on purpose: a name that exists but is no folder is kPathNotFound,
       // a name nobody has is kNotFound.
       EXPECT_TRUE(Is(d.host.OpenFolder(d.root, "file", refused), FileError::kPathNotFound));
       EXPECT_TRUE(Is(d.host.OpenFolder(d.root, "missing", refused), FileError::kNotFound));
       if (!d.Link("toSub", "Sub", "a folder opened through a link")) return;
       const HostFolder linked = d.Open("toSub");
       EXPECT_EQ(d.Names(linked), Names{"inner"});
       d.host.CloseFolder(linked);
     }},

    {"OpenFile reads and writes at offsets, one call each, and flushes",
     [](Drive& d) {
       d.under.MakeFile("data", "hello world");
       FileHandle file{};
       ASSERT_TRUE(Is(d.host.OpenFile(d.root, "data", Access::kReadWrite, file), FileError::kNone));
       char buffer[16] = {};
       std::size_t count = 0;
       EXPECT_TRUE(Is(d.host.Read(file, 6, buffer, 5, count), FileError::kNone));
       EXPECT_EQ(std::string(buffer, count), "world");
       EXPECT_TRUE(Is(d.host.Read(file, 8, buffer, 10, count), FileError::kNone));
       EXPECT_EQ(std::string(buffer, count), "rld");  // fewer at the end
       // Offset 11 is exactly the end of the 11 bytes. Reading there, or well past it, succeeds
       // with a count of 0, and ReadAll relies on that to stop.
       EXPECT_TRUE(Is(d.host.Read(file, 11, buffer, 4, count), FileError::kNone));
       EXPECT_EQ(count, 0u);
       EXPECT_TRUE(Is(d.host.Read(file, 100, buffer, 4, count), FileError::kNone));
       EXPECT_EQ(count, 0u);
       EXPECT_TRUE(Is(d.host.Write(file, 5, "_", 1, count), FileError::kNone));
       EXPECT_EQ(count, 1u);
       // Starts two bytes beyond the end at 11, so the file grows to 13 + 2 = 15 and offsets 11
       // and 12 become the gap.
       EXPECT_TRUE(Is(d.host.Write(file, 13, "!!", 2, count), FileError::kNone));
       EXPECT_EQ(count, 2u);
       EXPECT_TRUE(Is(d.host.Flush(file), FileError::kNone));
       EXPECT_EQ(d.Identity(file).length, 15);
       EXPECT_TRUE(Is(d.host.Close(file), FileError::kNone));
       // The length is passed explicitly because the text contains zero bytes, at which a plain
       // literal would end.
       EXPECT_EQ(d.Contents("data"), std::string("hello_world\0\0!!", 15));  // the gap is zeros

       // Opening to write must keep the old contents: the single byte at offset 0 is replaced and
       // the rest of the text is still there afterwards.
       ASSERT_TRUE(Is(d.host.OpenFile(d.root, "data", Access::kWriteOnly, file), FileError::kNone));
       EXPECT_TRUE(Is(d.host.Write(file, 0, "H", 1, count), FileError::kNone));
       EXPECT_TRUE(Is(d.host.Close(file), FileError::kNone));
       ASSERT_TRUE(Is(d.host.OpenFile(d.root, "data", Access::kReadOnly, file), FileError::kNone));
       // Any refusal will do; which error is given is up to the host.
       EXPECT_NE(d.host.Write(file, 0, "x", 1, count), FileError::kNone);  // not opened to write
       EXPECT_TRUE(Is(d.host.Close(file), FileError::kNone));
       EXPECT_EQ(d.Contents("data").substr(0, 11), "Hello_world");
     }},

    {"OpenFile refuses a folder to write, a missing name, and a writing access through a link",
     [](Drive& d) {
       d.under.MakeFolder("Sub");
       d.under.MakeFile("target", "kept");
       FileHandle file{};
       // A folder opened to read is a host's to allow (POSIX does); the DOS layer looks first.
       EXPECT_TRUE(
           Is(d.host.OpenFile(d.root, "Sub", Access::kReadWrite, file), FileError::kIsFolder));
       // Opening to read and write must not create the missing file either.
       for (Access access : {Access::kReadOnly, Access::kReadWrite}) {
         EXPECT_TRUE(Is(d.host.OpenFile(d.root, "missing", access, file), FileError::kNotFound));
       }
       if (!d.Link("link", "target", "files opened through a link")) return;
       EXPECT_EQ(d.Contents("link"), "kept");  // read through
       for (Access access : {Access::kReadWrite, Access::kWriteOnly}) {
         // Reading through a link is allowed and writing is not; the checks that follow make sure
         // the link was not replaced and the target not touched.
         EXPECT_TRUE(Is(d.host.OpenFile(d.root, "link", access, file), FileError::kAccessDenied));
       }
       EXPECT_EQ(d.Look("link").kind, Kind::kLink);
       EXPECT_EQ(d.Contents("target"), "kept");
     }},

    {"CreateExclusive makes a new file, open or closed, and never takes a name that is had",
     [](Drive& d) {
       FileHandle file{};
       // With a pointer the new file stays open for the caller to use and close; with nullptr, as
       // further down, no handle comes back.
       ASSERT_TRUE(Is(d.host.CreateExclusive(d.root, "new", &file), FileError::kNone));
       std::size_t count = 0;
       EXPECT_TRUE(Is(d.host.Write(file, 0, "abc", 3, count), FileError::kNone));
       const platform::FileIdentity made = d.Identity(file);
       EXPECT_EQ(made.length, 3);
       if (d.under.HasPosixModes()) {
         // The mask leaves only the permission bits: a new file starts readable and writable by
         // its owner alone.
         EXPECT_EQ(made.mode & 0777, 0600u);
       }
       EXPECT_TRUE(Is(d.host.Close(file), FileError::kNone));
       EXPECT_EQ(d.Contents("new"), "abc");

       EXPECT_TRUE(Is(d.host.CreateExclusive(d.root, "closed", nullptr), FileError::kNone));
       EXPECT_EQ(d.Look("closed").kind, Kind::kFile);
       EXPECT_EQ(d.Contents("closed"), "");

       d.under.MakeFile("existing", "keep");
       d.under.MakeFolder("Sub");
       // Takes a name made by the host itself, one made from outside and one that is a folder, and
       // tries each with and without a handle.
       for (const char* taken : {"new", "existing", "Sub"}) {
         EXPECT_TRUE(Is(d.host.CreateExclusive(d.root, taken, &file), FileError::kExists)) << taken;
         EXPECT_TRUE(Is(d.host.CreateExclusive(d.root, taken, nullptr), FileError::kExists));
       }
       EXPECT_EQ(d.Contents("existing"), "keep");
       // A link with no target still occupies its name. A host that followed it would create the
       // file nowhere instead.
       if (!d.Link("dangling", "nowhere", "a dangling link's name taken")) return;
       EXPECT_TRUE(Is(d.host.CreateExclusive(d.root, "dangling", &file), FileError::kExists));
       EXPECT_TRUE(Is(d.LookError("nowhere"), FileError::kNotFound));  // never followed
     }},

    {"Delete removes a file or a link itself, never a folder",
     [](Drive& d) {
       d.under.MakeFile("file", "f");
       d.under.MakeFolder("Sub");
       EXPECT_TRUE(Is(d.host.Delete(d.root, "file"), FileError::kNone));
       EXPECT_TRUE(Is(d.LookError("file"), FileError::kNotFound));
       EXPECT_TRUE(Is(d.host.Delete(d.root, "file"), FileError::kNotFound));
       // Two answers are accepted because hosts differ in how they refuse this; what matters is
       // that the folder is still there.
       EXPECT_TRUE(
           Is(d.host.Delete(d.root, "Sub"), {FileError::kIsFolder, FileError::kAccessDenied}));
       EXPECT_EQ(d.Look("Sub").kind, Kind::kFolder);
       d.under.MakeFile("target", "t");
       if (!d.Link("link", "target", "a link deleted")) return;
       EXPECT_TRUE(Is(d.host.Delete(d.root, "link"), FileError::kNone));
       EXPECT_EQ(d.Names(d.root), (Names{"Sub", "target"}));
       EXPECT_EQ(d.Contents("target"), "t");
     }},

    {"a file deleted while open keeps its bytes for its handle, and frees its name",
     [](Drive& d) {
       d.under.MakeFile("doomed", "bytes");
       FileHandle file{};
       ASSERT_TRUE(
           Is(d.host.OpenFile(d.root, "doomed", Access::kReadWrite, file), FileError::kNone));
       EXPECT_TRUE(Is(d.host.Delete(d.root, "doomed"), FileError::kNone));
       // Some hosts free the name at once, others only when the last handle closes, so the checks
       // on the name depend on this answer. The checks on the bytes do not.
       const bool freed = d.under.FreesTheNameOfAnOpenFile();
       if (freed) {
         EXPECT_TRUE(Is(d.LookError("doomed"), FileError::kNotFound));
         EXPECT_EQ(d.Names(d.root), Names{});
       }
       std::size_t count = 0;
       // Appends at offset 5, so the nameless file grows from 5 to 6 bytes and must still be
       // readable through the handle.
       EXPECT_TRUE(Is(d.host.Write(file, 5, "!", 1, count), FileError::kNone));
       EXPECT_EQ(d.ReadAll(file), "bytes!");
       EXPECT_EQ(d.Identity(file).length, 6);
       if (freed) {
         EXPECT_TRUE(Is(d.host.CreateExclusive(d.root, "doomed", nullptr), FileError::kNone));
         EXPECT_EQ(d.ReadAll(file), "bytes!");  // still the file held, not the new one
       }
       EXPECT_TRUE(Is(d.host.Close(file), FileError::kNone));
       // Where the name was freed, it now belongs to the new file created above, so the look
       // succeeds. Elsewhere the close has finished the deletion and the name is gone.
       EXPECT_TRUE(Is(d.LookError("doomed"), freed ? FileError::kNone : FileError::kNotFound));
     }},

    {"RenameHeld and DeleteHeld act on the name of the file held, which stays open",
     [](Drive& d) {
       d.under.MakeFile("held", "h1");
       d.under.MakeFolder("Sub");
       const HostFolder sub = d.Open("Sub");
       FileHandle file{};
       ASSERT_TRUE(Is(d.host.OpenFile(d.root, "held", Access::kReadWrite, file), FileError::kNone));
       // Kept to prove after the rename that the new name leads to this same file and not to a
       // copy.
       const std::uint64_t number = d.Identity(file).fileNumber;
       EXPECT_TRUE(Is(d.host.RenameHeld(file, d.root, "held", sub, "moved"), FileError::kNone));
       EXPECT_TRUE(Is(d.LookError("held"), FileError::kNotFound));
       EXPECT_EQ(d.Look(sub, "moved").identity.fileNumber, number);
       EXPECT_EQ(d.ReadAll(file), "h1");
       // Has to be given the folder and name the file has now, not those it was opened under.
       EXPECT_TRUE(Is(d.host.DeleteHeld(file, sub, "moved"), FileError::kNone));
       if (d.under.FreesTheNameOfAnOpenFile()) {
         EXPECT_EQ(d.Names(sub), Names{});
       }
       EXPECT_EQ(d.ReadAll(file), "h1");
       EXPECT_TRUE(Is(d.host.Close(file), FileError::kNone));
       // After the close the name must be gone on every host, including those that kept it while
       // the file was open.
       EXPECT_EQ(d.Names(sub), Names{});
       d.host.CloseFolder(sub);
     }},

    {"Rename gives a name in any folder of the drive and never replaces",
     [](Drive& d) {
       d.under.MakeFile("a", "A");
       d.under.MakeFile("b", "B");
       d.under.MakeFolder("Sub");
       const std::uint64_t number = d.Look("a").identity.fileNumber;
       EXPECT_TRUE(Is(d.host.Rename(d.root, "a", d.root, "c"), FileError::kNone));
       // Together with the unchanged file number below, this shows a move: the old name is gone
       // and no second file was made.
       EXPECT_TRUE(Is(d.LookError("a"), FileError::kNotFound));
       EXPECT_EQ(d.Look("c").identity.fileNumber, number);
       // (Onto its own name is the DOS layer's to refuse: there hosts differ.)
       for (const char* taken : {"b", "Sub"}) {
         // A file and a folder are both tried as the taken name; the contents checked next show
         // that neither file was lost.
         EXPECT_TRUE(Is(d.host.Rename(d.root, "c", d.root, taken), FileError::kExists)) << taken;
       }
       EXPECT_EQ(d.Contents("b"), "B");
       EXPECT_EQ(d.Contents("c"), "A");
       EXPECT_TRUE(Is(d.host.Rename(d.root, "missing", d.root, "x"), FileError::kNotFound));
       const HostFolder sub = d.Open("Sub");
       EXPECT_TRUE(Is(d.host.Rename(d.root, "c", sub, "c"), FileError::kNone));
       // Closed before Sub itself is renamed, since some hosts refuse to rename a folder that is
       // held.
       d.host.CloseFolder(sub);
       EXPECT_TRUE(Is(d.host.Rename(d.root, "Sub", d.root, "Moved"), FileError::kNone));
       const HostFolder moved = d.Open("Moved");
       EXPECT_EQ(d.Contents(moved, "c"), "A");
       d.host.CloseFolder(moved);
       if (!d.Link("link", "b", "a link renamed")) return;
       EXPECT_TRUE(Is(d.host.Rename(d.root, "link", d.root, "renamed"), FileError::kNone));
       EXPECT_EQ(d.Look("renamed").kind, Kind::kLink);  // the link itself, still leading to b
       EXPECT_EQ(d.Contents("renamed"), "B");
     }},

    {"Rename to another drive is refused, nothing moved",
     [](Drive& d) {
       d.under.MakeFile("a", "A");
       const char letter = d.under.OtherDrive();
       // A letter of 0 means there is no second drive to rename to.
       if (letter == 0) {
         d.skipped.push_back("renames across drives (one drive)");
         return;
       }
       HostFolder other{};
       ASSERT_TRUE(Is(d.host.OpenDrive(letter, other), FileError::kNone));
       EXPECT_TRUE(Is(d.host.Rename(d.root, "a", other, "a"), FileError::kAcrossDrives));
       FileHandle file{};
       // RenameHeld needs an open file, so the refusal is checked for a held file as well as for a
       // plain name.
       ASSERT_TRUE(Is(d.host.OpenFile(d.root, "a", Access::kReadWrite, file), FileError::kNone));
       EXPECT_TRUE(Is(d.host.RenameHeld(file, d.root, "a", other, "b"), FileError::kAcrossDrives));
       EXPECT_TRUE(Is(d.host.Close(file), FileError::kNone));
       EXPECT_EQ(d.Contents("a"), "A");
       // Nothing may be left on the other drive, so a half-made copy would fail the case too.
       EXPECT_EQ(d.Names(other), Names{});
       d.host.CloseFolder(other);
     }},

    {"a held folder renamed away is still the folder held",
     [](Drive& d) {
       d.under.MakeFolder("Held");
       d.under.MakeFile("Held/x", "x");
       const HostFolder held = d.Open("Held");
       // On hosts that refuse the rename, the case checks instead that the refusal did no harm:
       // the handle still lists x and the folder keeps its name.
       if (!d.under.HeldFoldersMayBeRenamed()) {
         EXPECT_NE(d.host.Rename(d.root, "Held", d.root, "Moved"), FileError::kNone);
         EXPECT_EQ(d.Names(held), Names{"x"});
         EXPECT_EQ(d.Look("Held").kind, Kind::kFolder);
         d.host.CloseFolder(held);
         return;
       }
       EXPECT_TRUE(Is(d.host.Rename(d.root, "Held", d.root, "Moved"), FileError::kNone));
       EXPECT_TRUE(Is(d.LookError("Held"), FileError::kNotFound));
       EXPECT_EQ(d.Names(held), Names{"x"});
       EXPECT_EQ(d.Contents(held, "x"), "x");
       // Creates through the old handle after the rename; y then has to turn up under Moved, which
       // shows that the handle follows the folder and not its path.
       EXPECT_TRUE(Is(d.host.CreateExclusive(held, "y", nullptr), FileError::kNone));
       d.host.CloseFolder(held);
       const HostFolder moved = d.Open("Moved");
       EXPECT_EQ(d.Names(moved), (Names{"x", "y"}));
       d.host.CloseFolder(moved);
     }},

    {"a read-only file says so, opens to read and may be renamed",
     [](Drive& d) {
       d.under.MakeFile("ro", "r");
       d.under.SetReadOnly("ro");
       const HostEntry looked = d.Look("ro");
       EXPECT_TRUE(looked.readOnly);
       if (d.under.HasPosixModes()) {
         // 0200 is the owner's write permission, which a read-only file must lack.
         EXPECT_EQ(looked.identity.mode & 0200, 0u);
       }
       FileHandle file{};
       ASSERT_TRUE(Is(d.host.OpenFile(d.root, "ro", Access::kReadOnly, file), FileError::kNone));
       HostEntry entry;
       EXPECT_TRUE(Is(d.host.Identify(file, entry), FileError::kNone));
       // The open handle must report the same flag as the look by name did.
       EXPECT_TRUE(entry.readOnly);
       EXPECT_EQ(d.ReadAll(file), "r");
       EXPECT_TRUE(Is(d.host.Close(file), FileError::kNone));
       EXPECT_TRUE(Is(d.host.Rename(d.root, "ro", d.root, "ro2"), FileError::kNone));
       EXPECT_TRUE(d.Look("ro2").readOnly);
     }},

    {"an identity agrees for the same file unchanged, and a write changes it",
     [](Drive& d) {
       d.under.MakeFile("f", "12345");
       // Has the same length and bytes as f, so an identity that compared contents alone would
       // wrongly take the two for one file.
       d.under.MakeFile("g", "12345");
       const platform::FileIdentity looked = d.Look("f").identity;
       FileHandle file{};
       ASSERT_TRUE(Is(d.host.OpenFile(d.root, "f", Access::kReadWrite, file), FileError::kNone));
       const platform::FileIdentity before = d.Identity(file);
       // One identity comes from a look by name and the other from the open handle, and the two
       // ways have to agree.
       EXPECT_TRUE(platform::SameUnchangedFile(looked, before));
       EXPECT_TRUE(platform::SameUnchangedFile(before, d.Identity(file)));
       EXPECT_FALSE(platform::SameUnchangedFile(before, d.Look("g").identity));
       std::size_t count = 0;
       // Appending takes the length from 5 to 6, so the change does not have to show in a
       // timestamp alone.
       EXPECT_TRUE(Is(d.host.Write(file, 5, "6", 1, count), FileError::kNone));
       const platform::FileIdentity after = d.Identity(file);
       EXPECT_FALSE(platform::SameUnchangedFile(before, after));
       // Device and file number stay as they were: it is the same file, changed.
       EXPECT_EQ(after.device, before.device);
       EXPECT_EQ(after.fileNumber, before.fileNumber);
       EXPECT_TRUE(platform::SameUnchangedFile(after, d.Look("f").identity));
       EXPECT_TRUE(Is(d.host.Close(file), FileError::kNone));
     }},

    {"TakeOwnerAndMode gives a new file the owner, group and mode of another",
     [](Drive& d) {
       d.under.MakeFile("model", "m");
       d.under.MakeFile("readOnlyModel", "m");
       d.under.SetReadOnly("readOnlyModel");
       for (const char* model : {"model", "readOnlyModel"}) {
         SCOPED_TRACE(model);
         const platform::FileIdentity from = d.Look(model).identity;
         const std::string copy = std::string(model) + ".copy";
         FileHandle file{};
         ASSERT_TRUE(Is(d.host.CreateExclusive(d.root, copy, &file), FileError::kNone));
         // Must answer kNone on every host, even on one without POSIX modes, where the case checks
         // nothing more.
         EXPECT_TRUE(Is(d.host.TakeOwnerAndMode(file, from), FileError::kNone));
         const platform::FileIdentity taken = d.Identity(file);
         EXPECT_TRUE(Is(d.host.Close(file), FileError::kNone));
         // Elsewhere a file takes its permissions from its folder: nothing to give.
         if (!d.under.HasPosixModes()) continue;
         EXPECT_EQ(taken.owner, from.owner);
         EXPECT_EQ(taken.group, from.group);
         // 07777 covers the nine permission bits together with set-user-ID, set-group-ID and
         // sticky.
         EXPECT_EQ(taken.mode & 07777, from.mode & 07777);
         EXPECT_EQ(d.Look(copy).readOnly, d.Look(model).readOnly);
       }
     }},

    {"ShareRange makes a file's bytes another's as far as the host can, and the rest is written",
     [](Drive& d) {
       std::string bytes;
       // Makes 3 * 4096 + 100 = 12388 bytes, so the end does not fall on a 4096-byte boundary. The
       // i / 251 term shifts the pattern along, so no 4096-byte stretch repeats another and bytes
       // taken from the wrong offset would show.
       for (int i = 0; bytes.size() < 3 * 4096 + 100; ++i)
         bytes += static_cast<char>(i * 7 + i / 251);
       d.under.MakeFile("source", bytes);
       FileHandle from{};
       FileHandle to{};
       ASSERT_TRUE(
           Is(d.host.OpenFile(d.root, "source", Access::kReadOnly, from), FileError::kNone));
       ASSERT_TRUE(Is(d.host.CreateExclusive(d.root, "copy", &to), FileError::kNone));
       const std::int64_t size = static_cast<std::int64_t>(bytes.size());
       // Past the source's end there is nothing to take.
       std::int64_t count = -1;
       EXPECT_TRUE(Is(d.host.ShareRange(from, to, size, 10, count), FileError::kNone));
       EXPECT_EQ(count, 0);
       // As far as the host goes, in as many calls as it wants, then the rest by writes.
       std::int64_t done = 0;
       // Sets count back to 1, as the check above left it at 0. A host that shares nothing answers
       // 0 with kNone and ends the loop at once; one that takes 12288 bytes and then 0 leaves 100
       // for the writes.
       for (count = 1; done < size && count > 0; done += count) {
         EXPECT_TRUE(Is(d.host.ShareRange(from, to, done, size - done, count), FileError::kNone));
         EXPECT_GE(count, 0);
         EXPECT_LE(count, size - done);
       }
       for (std::size_t written = 0; done < size; done += static_cast<std::int64_t>(written)) {
         ASSERT_TRUE(Is(d.host.Write(to, done, bytes.data() + done,
                                     static_cast<std::size_t>(size - done), written),
                        FileError::kNone));
         // A write that reported success but took no bytes would otherwise keep this loop going
         // for ever.
         ASSERT_GT(written, 0u);
       }
       // A write over the bytes taken changes the copy alone, shared blocks or not.
       std::size_t written = 0;
       // Changes offsets 4099 to 4105, inside the second 4096-byte stretch, so a host that shares
       // blocks has to separate the two files at this point.
       EXPECT_TRUE(Is(d.host.Write(to, 4096 + 3, "changed", 7, written), FileError::kNone));
       EXPECT_TRUE(Is(d.host.Close(to), FileError::kNone));
       EXPECT_TRUE(Is(d.host.Close(from), FileError::kNone));
       std::string expected = bytes;
       expected.replace(4096 + 3, 7, "changed");
       // Compared inside EXPECT_TRUE, so a mismatch does not print two strings of 12388 bytes.
       EXPECT_TRUE(d.Contents("copy") == expected);
       EXPECT_TRUE(d.Contents("source") == bytes);
     }},
};

}  // namespace

// Returns one line for each part that could not run; an empty result means no case noted a skip.
// Wrong answers are not in the result but are failures of the calling test.
std::vector<std::string> RunFileHostContract(HostUnderTest& under) {
  std::vector<std::string> skipped;
  for (const Case& row : kCases) {
    // Lasts for one turn of the loop and adds the case's name to every failure reported meanwhile,
    // including those from the Drive helpers.
    SCOPED_TRACE(row.name);
    // Braced values are evaluated from left to right, so Host() is called before FreshDrive(). The
    // root stays empty until OpenDrive below fills it.
    Drive drive{under, under.Host(), under.FreshDrive(), {}, {}};
    const FileError opened = drive.host.OpenDrive(drive.letter, drive.root);
    EXPECT_TRUE(Is(opened, FileError::kNone)) << "drive " << drive.letter;
    // Without a root the case could only pile up further failures. This one is already recorded
    // and nothing was opened, so the next row follows.
    if (opened != FileError::kNone) continue;
    row.run(drive);
    // Reached even when an ASSERT cut the case short, because that returns only from the case's
    // own function.
    drive.host.CloseFolder(drive.root);
    for (const std::string& part : drive.skipped) {
      // For example "Rename to another drive is refused, nothing moved: renames across drives (one
      // drive)".
      skipped.push_back(std::string(row.name) + ": " + part);
    }
  }
  return skipped;
}

}  // namespace testsupport
