#include "patch/channels.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iterator>
#include <limits>

#include "platform/files/dos_files_posix.h"
#include "platform/files/host_calls_posix.h"
#include "program/run_time_error.h"
#include "tests/support/faulty_host_calls.h"
#include "tests/support/temp_folder.h"

namespace patch {
namespace {

using platform::HostCall;

// The number an operation raised, or 0 when it raised nothing.
int ErrorOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const program::RunTimeError& error) {
    return error.ErrorNumber;
  }
  return 0;
}

// How many descriptors the process holds.
int OpenDescriptors() {
  return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                        std::filesystem::directory_iterator()));
}

// Every byte value once, so that a transfer that changes a byte shows.
std::string AllBytes() {
  std::string bytes;
  for (int byte = 0; byte < 256; ++byte) bytes += static_cast<char>(byte);
  return bytes;
}

// The count bytes at the 1-based position, fewer where the file ends first, as the engine reads
// them (its reads never ask past the length).
std::string BytesAt(Channels& channels, int channel, std::int32_t position, std::int32_t count) {
  const std::int32_t left = std::max(0, channels.FileLength(channel) - position + 1);
  std::string bytes(static_cast<std::size_t>(std::min(count, left)), '\0');
  channels.SetPosition(channel, position);
  channels.ReadExactly(channel, bytes.data(), bytes.size());
  return bytes;
}

class ChannelsTest : public ::testing::Test {
 protected:
  testsupport::TempFolder folder;
  platform::PosixHostCalls posix;
  platform::FaultyHostCalls host{posix};
  platform::PosixDosFiles files{host, folder.Path()};
  Channels channels{files};
};

TEST_F(ChannelsTest, OpenBinaryCreatesAMissingFileEmptyAndLeavesIt) {
  channels.OpenBinary("wfnboss.exe", 1);
  EXPECT_EQ(channels.FileLength(1), 0);
  channels.CloseChannel(1);
  EXPECT_EQ(folder.Listing(), "WFNBOSS.EXE");
  EXPECT_EQ(folder.Read("WFNBOSS.EXE"), "");
}

TEST_F(ChannelsTest, OpenExistingMakesNothingAndNeverWrites) {
  EXPECT_FALSE(channels.OpenExisting("WFNBOSS.EXE", 1));
  EXPECT_FALSE(channels.IsOpen(1));
  EXPECT_EQ(folder.Listing(), "");

  folder.Write("WFNBOSS.EXE", "abc");
  ASSERT_TRUE(channels.OpenExisting("WFNBOSS.EXE", 1));
  EXPECT_EQ(BytesAt(channels, 1, 1, 10), "abc");
  EXPECT_EQ(ErrorOf([&] { channels.WriteAt(1, 1, "x"); }), 75);
  channels.CloseChannel(1);
  EXPECT_EQ(folder.Read("WFNBOSS.EXE"), "abc");
}

TEST_F(ChannelsTest, ReadsAndWritesGoStraightToTheFileAtThePosition) {
  folder.Write("DATA.BIN", AllBytes());
  channels.OpenBinary("C:\\DATA.BIN", 1);
  channels.OpenBinary("data.bin", 2);  // the same file twice sees every write at once

  std::string bytes(3, '?');
  channels.ReadExactly(1, bytes.data(), 3);
  EXPECT_EQ(bytes, std::string("\x00\x01\x02", 3));
  channels.ReadExactly(1, bytes.data(), 3);  // on from where the last read ended
  EXPECT_EQ(bytes, "\x03\x04\x05");
  EXPECT_EQ(BytesAt(channels, 1, 247, 4096), AllBytes().substr(246));  // the 10 that are left

  channels.WriteAt(2, 255, "xyz");  // reaches past the end
  EXPECT_EQ(channels.FileLength(1), 257);
  EXPECT_EQ(BytesAt(channels, 1, 254, 100), "\xfdxyz");
  channels.WriteFrom(2, "!");  // just after the last write
  EXPECT_EQ(channels.FileLength(2), 258);

  channels.SetPosition(1, 1000);  // past the end is accepted, and reads nothing
  EXPECT_EQ(ErrorOf([&] { channels.ReadExactly(1, bytes.data(), 1); }), 62);
  channels.CloseAllChannels();
  EXPECT_EQ(folder.Read("DATA.BIN"), AllBytes().substr(0, 254) + "xyz!");
}

TEST_F(ChannelsTest, ReadIntoDeliversTheWholeBufferOrRaises62) {
  folder.Write("DATA.BIN", "abcdef");
  channels.OpenBinary("DATA.BIN", 1);
  channels.SetPosition(1, 4);
  std::string buffer = "123";
  channels.ReadInto(1, buffer);
  EXPECT_EQ(buffer, "def");
  channels.WriteFrom(1, "!");  // at the position after the bytes read
  EXPECT_EQ(BytesAt(channels, 1, 1, 10), "abcdef!");

  // A file that ends before the buffer does has fewer bytes than a length taken earlier said.
  channels.SetPosition(1, 4);
  buffer = "12345678";
  EXPECT_EQ(ErrorOf([&] { channels.ReadInto(1, buffer); }), 62);
  buffer = "123";
  channels.ReadInto(1, buffer);  // the position stayed
  EXPECT_EQ(buffer, "def");
  ASSERT_EQ(truncate((folder / "DATA.BIN").c_str(), 2), 0);  // cut by someone else
  buffer = "1";
  EXPECT_EQ(ErrorOf([&] { channels.ReadInto(1, buffer); }), 62);
}

TEST_F(ChannelsTest, EmptyTransfersTouchNeitherFileNorPosition) {
  folder.Write("DATA.BIN", "abc");
  channels.OpenBinary("DATA.BIN", 1);
  channels.SetPosition(1, 2);
  int callsBefore = host.Calls();
  std::string empty;
  channels.ReadInto(1, empty);
  channels.WriteFrom(1, "");
  channels.WriteAt(1, 50, "");
  channels.ReadExactly(1, nullptr, 0);
  EXPECT_EQ(host.Calls(), callsBefore);
  channels.WriteFrom(1, "!");  // still at the position set
  EXPECT_EQ(BytesAt(channels, 1, 1, 10), "a!c");
}

TEST_F(ChannelsTest, OpenOutputEmptiesTheFileAtOnce) {
  folder.Write("$FNBOSS.EXE", "old contents");
  channels.OpenOutput("$fnboss.exe", 1);
  EXPECT_EQ(channels.FileLength(1), 0);
  EXPECT_EQ(folder.Read("$FNBOSS.EXE"), "");
  channels.CloseChannel(1);
  channels.OpenOutput("NEW.TMP", 1);  // a missing one is created
  channels.CloseChannel(1);
  EXPECT_EQ(folder.Listing(), "$FNBOSS.EXE NEW.TMP");
  EXPECT_EQ(folder.Read("NEW.TMP"), "");
}

TEST_F(ChannelsTest, ALinkIsReadThroughButNeverWrittenThroughAndOutputReplacesTheLinkItself) {
  testsupport::TempFolder outside;
  outside.Write("REAL.EXE", "someone's bytes");
  std::filesystem::create_symlink(outside / "REAL.EXE", folder / "WFNBOSS.EXE");
  std::filesystem::create_symlink(outside / "REAL.EXE", folder / "FONTMEND.TMP");
  std::filesystem::create_symlink(outside / "NEW.TMP", folder / "DANGLING.TMP");

  channels.OpenBinary("WFNBOSS.EXE", 1);  // for reading only
  EXPECT_EQ(BytesAt(channels, 1, 1, 9), "someone's");
  EXPECT_EQ(ErrorOf([&] { channels.WriteAt(1, 1, "X"); }), 75);
  channels.CloseChannel(1);
  for (const char* name : {"FONTMEND.TMP", "DANGLING.TMP"}) {
    SCOPED_TRACE(name);
    channels.OpenOutput(name, 1);
    channels.CloseChannel(1);
    EXPECT_EQ(folder.Read(name), "");
    EXPECT_FALSE(std::filesystem::is_symlink(folder / name));
    struct stat status {};
    ASSERT_EQ(stat((folder / name).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);  // nobody else may write into it meanwhile
  }
  EXPECT_EQ(outside.Listing(), "REAL.EXE");
  EXPECT_EQ(outside.Read("REAL.EXE"), "someone's bytes");
}

TEST_F(ChannelsTest, IdentitiesTellAChangedFileAndACopyTakesTheOwnerAndMode) {
  folder.Write("WFNBOSS.EXE", "target");
  chmod((folder / "WFNBOSS.EXE").c_str(), 04750);
  channels.OpenBinary("WFNBOSS.EXE", 1);
  const platform::FileIdentity opened = channels.Identity(1);
  EXPECT_TRUE(platform::SameUnchangedFile(opened, channels.NameIdentity("wfnboss.exe")));
  EXPECT_EQ(opened.length, 6);
  EXPECT_EQ(ErrorOf([&] { channels.NameIdentity("MISSING.EXE"); }), 53);

  channels.OpenOutput("FONTMEND.TMP", 2);
  channels.CloseChannel(2);
  channels.OpenBinary("FONTMEND.TMP", 2);
  channels.TakeOwnerAndMode(2, opened);
  EXPECT_EQ(channels.Identity(2).mode & 07777, 04750u);
  // Where the process may not give the file away, it keeps its owner and loses the set-ID bits.
  for (int mayNot : {EPERM, EINVAL}) {
    channels.TakeOwnerAndMode(2, opened);
    host.FailNth(HostCall::kFchown, host.Count(HostCall::kFchown) + 1, mayNot);
    channels.TakeOwnerAndMode(2, opened);
    EXPECT_EQ(channels.Identity(2).mode & 07777, 0750u) << mayNot;
  }
  host.FailNth(HostCall::kFchmod, host.Count(HostCall::kFchmod) + 1, EIO);
  EXPECT_EQ(ErrorOf([&] { channels.TakeOwnerAndMode(2, opened); }), 57);

  channels.WriteAt(1, 7, "!");  // a change the identity shows, even through the same name
  EXPECT_FALSE(platform::SameUnchangedFile(opened, channels.NameIdentity("WFNBOSS.EXE")));
  EXPECT_EQ(channels.HostNamesOf("WFNBOSS.EXE"), 1);
  folder.Write("wfnboss.exe", "twin");
  EXPECT_EQ(channels.HostNamesOf("WFNBOSS.EXE"), 2);
  EXPECT_EQ(channels.HostNamesOf("NONE.EXE"), 0);
  channels.CloseAllChannels();
}

// One file under two names, as a crash between the link and the unlink of a rename leaves it.
class SharedFileTest : public ChannelsTest {
 protected:
  void SetUp() override {
    folder.Write("WFNBOSS.EXE", "patched");
    ASSERT_EQ(link((folder / "WFNBOSS.EXE").c_str(), (folder / "FONTMEND.TMP").c_str()), 0);
  }
  // How many names the file has.
  int Links(const std::string& name) {
    struct stat status {};
    return stat((folder / name).c_str(), &status) == 0 ? static_cast<int>(status.st_nlink) : 0;
  }
};

TEST_F(SharedFileTest, OpenOutputEmptiesOnlyTheNameItIsGiven) {
  channels.OpenBinary("WFNBOSS.EXE", 1);
  channels.OpenOutput("FONTMEND.TMP", 2);
  EXPECT_EQ(channels.FileLength(2), 0);
  EXPECT_EQ(BytesAt(channels, 1, 1, 100), "patched");
  channels.CloseAllChannels();
  EXPECT_EQ(folder.Listing(), "FONTMEND.TMP WFNBOSS.EXE");
  EXPECT_EQ(folder.Read("WFNBOSS.EXE"), "patched");
  EXPECT_EQ(folder.Read("FONTMEND.TMP"), "");
  EXPECT_EQ(Links("WFNBOSS.EXE"), 1);
  EXPECT_EQ(Links("FONTMEND.TMP"), 1);
}

TEST_F(SharedFileTest, AReadOnlySharedFileIsRefusedBeforeAnythingIsRemoved) {
  folder.MakeReadOnly("FONTMEND.TMP");
  EXPECT_EQ(ErrorOf([&] { channels.OpenOutput("FONTMEND.TMP", 1); }), 75);
  EXPECT_EQ(Links("FONTMEND.TMP"), 2);
  EXPECT_EQ(folder.Read("WFNBOSS.EXE"), "patched");
}

TEST_F(SharedFileTest, AFailureWhileTheNameIsMadeNewRaisesAsAnOpenAndKeepsTheOtherName) {
  struct Case {
    HostCall call;
    int nth;  // counted from the start of the open
    int hostError;
    int expected;
  };
  const Case cases[] = {
      {HostCall::kLstat, 2, EIO, 57},  // looking at what holds the name, after the lookup
      {HostCall::kUnlink, 1, EBUSY, 70},     {HostCall::kUnlink, 1, EACCES, 75},
      {HostCall::kUnlink, 1, EPERM, 75},      // a sticky folder, another owner
      {HostCall::kUnlink, 1, EOVERFLOW, 67},  // no row: the output open's fallback
      {HostCall::kOpen, 1, ENOSPC, 67},       // making the new file: a full directory
      {HostCall::kOpen, 1, EACCES, 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(platform::HostCallName(c.call)) + " errno " +
                 std::to_string(c.hostError));
    std::filesystem::remove(folder / "FONTMEND.TMP");
    ASSERT_EQ(link((folder / "WFNBOSS.EXE").c_str(), (folder / "FONTMEND.TMP").c_str()), 0);
    const int descriptors = OpenDescriptors();
    host.ClearFailures();
    host.FailNth(c.call, host.Count(c.call) + c.nth, c.hostError);
    EXPECT_EQ(ErrorOf([&] { channels.OpenOutput("FONTMEND.TMP", 1); }), c.expected);
    EXPECT_FALSE(channels.IsOpen(1));
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(folder.Read("WFNBOSS.EXE"), "patched");
  }
}

TEST_F(ChannelsTest, OpensRefuseBadNamesAndNumbersBeforeAskingTheHost) {
  struct Case {
    const char* name;
    int channel;
    int expected;
  };
  const int callsBefore = host.Calls();  // the drive's folder, opened with the file system
  const Case cases[] = {
      {"", 1, 52},          {"A.TXT", 0, 52},       {"A.TXT", 256, 52}, {"A;B.TXT", 1, 64},
      {"*.EXE", 1, 64},     {"WFN?OSS.EXE", 1, 64}, {"D:A.TXT", 1, 68}, {"D:\\A.TXT", 1, 76},
      {"..\\A.TXT", 1, 64}, {"A.B.C", 1, 64},       {"C:\\A<B", 1, 64}, {"C:X:Y", 1, 64},
  };
  for (const Case& c : cases) {
    for (bool output : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(c.channel) +
                   (output ? " for output" : " for binary"));
      int number = ErrorOf([&] {
        output ? channels.OpenOutput(c.name, c.channel) : channels.OpenBinary(c.name, c.channel);
      });
      EXPECT_EQ(number, c.expected);
    }
  }
  EXPECT_EQ(host.Calls(), callsBefore);
  EXPECT_EQ(folder.Listing(), "");
}

TEST_F(ChannelsTest, AChannelHoldsOneFileAndOutputNeedsAFileNoChannelHolds) {
  channels.OpenBinary("A.TXT", 1);
  EXPECT_EQ(ErrorOf([&] { channels.OpenBinary("B.TXT", 1); }), 55);
  EXPECT_EQ(ErrorOf([&] { channels.OpenOutput("c:\\.\\a.txt", 2); }), 55);  // the same full name
  EXPECT_EQ(channels.IsOpen(2), false);
  channels.OpenBinary("A.TXT", 2);  // binary twice is allowed
  channels.CloseAllChannels();
  channels.OpenOutput("A.TXT", 2);
  EXPECT_TRUE(channels.IsOpen(2));
}

TEST_F(ChannelsTest, OperationsOnAClosedChannelOrInTheWrongModeFail) {
  std::string buffer = "x";
  folder.Write("IN.BIN", "in");
  ASSERT_TRUE(channels.OpenExisting("IN.BIN", 4));
  const std::pair<const char*, std::function<void(int)>> operations[] = {
      {"FileLength", [&](int c) { channels.FileLength(c); }},
      {"ReadInto", [&](int c) { channels.ReadInto(c, buffer); }},
      {"ReadExactly", [&](int c) { channels.ReadExactly(c, buffer.data(), 1); }},
      {"WriteFrom", [&](int c) { channels.WriteFrom(c, "x"); }},
      {"WriteAt", [&](int c) { channels.WriteAt(c, 1, "x"); }},
      {"SetPosition", [&](int c) { channels.SetPosition(c, 1); }},
      {"FlushChannel", [&](int c) { channels.FlushChannel(c); }},
      {"ShareLeadingBytes from", [&](int c) { channels.ShareLeadingBytes(c, 4, 1); }},
      {"ShareLeadingBytes to", [&](int c) { channels.ShareLeadingBytes(4, c, 1); }},
  };
  // On an output channel a transfer is "bad file mode"; its length and its flush work. The
  // host's copy may not write a file opened to read only (75 when both are it).
  const int onOutput[] = {0, 54, 54, 54, 54, 54, 0, 54, 54};
  channels.OpenOutput("OUT.TMP", 3);
  for (std::size_t i = 0; i < std::size(operations); ++i) {
    SCOPED_TRACE(operations[i].first);
    EXPECT_EQ(ErrorOf([&] { operations[i].second(1); }), 52);  // never opened
    EXPECT_EQ(ErrorOf([&] { operations[i].second(0); }), 52);  // out of range
    EXPECT_EQ(ErrorOf([&] { operations[i].second(300); }), 52);
    EXPECT_EQ(ErrorOf([&] { operations[i].second(3); }), onOutput[i]);
  }
  EXPECT_EQ(ErrorOf([&] { channels.ShareLeadingBytes(4, 4, 1); }), 75);
  channels.CloseChannel(1);  // closing a closed (or impossible) channel does nothing
  channels.CloseChannel(999);
  EXPECT_TRUE(channels.IsOpen(3));
}

TEST_F(ChannelsTest, CountsAndPositionsOutOfRangeFail) {
  folder.Write("DATA.BIN", "abc");
  channels.OpenBinary("DATA.BIN", 1);
  EXPECT_EQ(ErrorOf([&] { channels.SetPosition(1, 0); }), 63);
  EXPECT_EQ(ErrorOf([&] { channels.SetPosition(1, -7); }), 63);
  EXPECT_EQ(ErrorOf([&] { channels.WriteAt(1, 0, "x"); }), 63);
  EXPECT_EQ(ErrorOf([&] { channels.WriteAt(1, 0, ""); }), 63);
  EXPECT_EQ(ErrorOf([&] { channels.ShareLeadingBytes(1, 1, -1); }), 63);
  channels.WriteFrom(1, "!");  // the refusals moved nothing
  EXPECT_EQ(BytesAt(channels, 1, 1, 10), "!bc");
}

TEST_F(ChannelsTest, APositionNeverPassesTheLargestSigned32BitValue) {
  constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max();
  channels.OpenBinary("SPARSE.BIN", 1);
  channels.WriteAt(1, kLargest - 1, "x");  // the file becomes 2 GiB - 1, sparse
  EXPECT_EQ(channels.FileLength(1), kLargest - 1);
  EXPECT_EQ(ErrorOf([&] { channels.WriteFrom(1, "y"); }), 63);  // at kLargest, after the x
  EXPECT_EQ(channels.FileLength(1), kLargest - 1);  // refused before anything was written
  channels.ReadExactly(1, nullptr, 0);              // reading nothing passes nothing
  channels.WriteAt(1, kLargest - 1, "z");           // one byte that ends just below the limit

  // A length that no signed 32-bit number can hold.
  ASSERT_EQ(truncate((folder / "SPARSE.BIN").c_str(), std::int64_t{3} << 30), 0);
  EXPECT_EQ(ErrorOf([&] { channels.FileLength(1); }), 63);
}

TEST_F(ChannelsTest, AReadOnlyFileOpensForReadingOnlyEvenForRoot) {
  folder.Write("WFNBOSS.EXE", "signature");
  folder.MakeReadOnly("WFNBOSS.EXE");
  channels.OpenBinary("WFNBOSS.EXE", 1);
  EXPECT_EQ(BytesAt(channels, 1, 1, 4), "sign");
  EXPECT_EQ(ErrorOf([&] { channels.WriteAt(1, 1, "X"); }), 75);
  EXPECT_EQ(ErrorOf([&] { channels.WriteFrom(1, "X"); }), 75);
  channels.CloseChannel(1);
  EXPECT_EQ(ErrorOf([&] { channels.OpenOutput("WFNBOSS.EXE", 1); }), 75);
  EXPECT_EQ(ErrorOf([&] { channels.DeleteFile("WFNBOSS.EXE"); }), 75);
  EXPECT_EQ(folder.Read("WFNBOSS.EXE"), "signature");
  channels.RenameFile("WFNBOSS.EXE", "$FNBOSS.EXE");  // renaming it is allowed
  EXPECT_EQ(folder.Listing(), "$FNBOSS.EXE");
  EXPECT_EQ(folder.Read("$FNBOSS.EXE"), "signature");
}

TEST_F(ChannelsTest, ADeniedBinaryOpenTriesWriteOnlyThenReadOnly) {
  folder.Write("A.TXT", "abc");
  const int opensBefore = host.Count(HostCall::kOpen);  // the drive's folder
  // read and write denied, write only granted
  host.FailNth(HostCall::kOpen, opensBefore + 1, EACCES);
  channels.OpenBinary("A.TXT", 1);
  EXPECT_EQ(ErrorOf([&] { BytesAt(channels, 1, 1, 1); }), 75);
  channels.WriteAt(1, 1, "X");
  channels.CloseChannel(1);
  EXPECT_EQ(folder.Read("A.TXT"), "Xbc");

  host.FailEvery(HostCall::kOpen, EACCES);
  EXPECT_EQ(ErrorOf([&] { channels.OpenBinary("A.TXT", 1); }), 75);
  EXPECT_EQ(host.Count(HostCall::kOpen), opensBefore + 2 + 3);  // tried with all three accesses
  host.ClearFailures();
  host.FailEvery(HostCall::kOpen, EBUSY);  // a lock is not a denial: no second try
  EXPECT_EQ(ErrorOf([&] { channels.OpenBinary("A.TXT", 1); }), 70);
  EXPECT_EQ(host.Count(HostCall::kOpen), opensBefore + 2 + 3 + 1);
  EXPECT_FALSE(channels.IsOpen(1));
}

TEST_F(ChannelsTest, HostRefusalsOfAnOpenMapByMeaningWithEachModesFallback) {
  struct Case {
    HostCall call;
    int hostError;
    int binary;
    int output;
    int nth = 1;  // of the calls of its kind in the open
    const char* name = "A.TXT";
  };
  // The creating open of a missing file is the second open; the others fail the first. The
  // first lstat is the lookup's look at the name as written, which a listing stands in for; a
  // name that is not there as written is looked for in the folder's listing.
  const Case cases[] = {
      {HostCall::kOpen, EMFILE, 75, 67},
      {HostCall::kOpen, ENFILE, 75, 67},
      {HostCall::kOpen, EBUSY, 70, 70},
      {HostCall::kOpen, EIO, 57, 57},
      {HostCall::kOpen, ENXIO, 71, 71},
      {HostCall::kOpen, EOVERFLOW, 75, 67},  // no row: the fallback of the mode
      {HostCall::kListDirectory, EIO, 57, 57, 1, "B.TXT"},
      {HostCall::kLstat, ENOMEDIUM, 71, 71, 2},
  };
  for (const Case& c : cases) {
    for (bool output : {false, true}) {
      folder.Write("A.TXT", "abc");
      SCOPED_TRACE(std::string(platform::HostCallName(c.call)) + " errno " +
                   std::to_string(c.hostError) + (output ? " output" : " binary"));
      host.ClearFailures();
      host.FailNth(c.call, host.Count(c.call) + c.nth, c.hostError);
      int number = ErrorOf(
          [&] { output ? channels.OpenOutput(c.name, 1) : channels.OpenBinary(c.name, 1); });
      EXPECT_EQ(number, output ? c.output : c.binary);
      EXPECT_FALSE(channels.IsOpen(1));
      // An output open removes the old file before it makes the new one; nothing is emptied.
      if (output && folder.Read("A.TXT") == "<missing>") continue;
      EXPECT_EQ(folder.Read("A.TXT"), "abc");
    }
  }
}

TEST_F(ChannelsTest, ARefusedCreateLeavesNoFileAndTheChannelClosed) {
  struct Case {
    int hostError;
    int binary;
    int output;
  };
  const Case cases[] = {
      {EROFS, 70, 70},     {EACCES, 75, 75},
      {ENOSPC, 67, 67},    {EDQUOT, 67, 67},  // no room for the new entry: a full directory
      {EOVERFLOW, 75, 67},                    // no row: the fallback of the mode
  };
  for (const Case& c : cases) {
    for (bool output : {false, true}) {
      SCOPED_TRACE("errno " + std::to_string(c.hostError) + (output ? " output" : " binary"));
      host.ClearFailures();
      host.FailNth(HostCall::kOpen, host.Count(HostCall::kOpen) + 1, c.hostError);
      int number = ErrorOf(
          [&] { output ? channels.OpenOutput("NEW.TMP", 1) : channels.OpenBinary("NEW.TMP", 1); });
      EXPECT_EQ(number, output ? c.output : c.binary);
      EXPECT_FALSE(channels.IsOpen(1));
    }
  }
  EXPECT_EQ(folder.Listing(), "");
}

TEST_F(ChannelsTest, ADirectoryOrAFifoIsNoFile) {
  folder.MakeFolder("FONTS");
  folder.Write("PLAIN.TXT", "x");
  ASSERT_EQ(mkfifo((folder / "PIPE").c_str(), 0644), 0);
  for (const char* name : {"FONTS", "C:\\", "PIPE"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ErrorOf([&] { channels.OpenBinary(name, 1); }), 75);  // and never blocks
    EXPECT_EQ(ErrorOf([&] { channels.OpenOutput(name, 1); }), 75);
    EXPECT_EQ(ErrorOf([&] { channels.DeleteFile(name); }), 53);
  }
  EXPECT_EQ(ErrorOf([&] { channels.OpenBinary("PLAIN.TXT\\A.TXT", 1); }), 76);
  EXPECT_EQ(ErrorOf([&] { channels.OpenBinary("NOWHERE\\A.TXT", 1); }), 76);
  EXPECT_EQ(folder.Listing(), "FONTS PIPE PLAIN.TXT");
}

TEST_F(ChannelsTest, DeleteFileDeletesEveryOrdinaryFileThatMatches) {
  folder.Write("A.TMP", "1");
  folder.Write("b.tmp", "2");
  folder.Write("C.EXE", "3");
  folder.Write(".HIDDEN.TMP", "4");
  folder.Write("LONGNAME12.TMP", "5");  // matches as LONGNA~1.TMP
  folder.Write("LONGNAME13.TMP", "5");  // as LONGNA~2.TMP, which is LONGNA~1.TMP once ~1 has gone
  folder.Write("LONGNAME12.TXT", "6");
  folder.MakeFolder("DIR.TMP");
  channels.DeleteFile("*.TMP");
  EXPECT_EQ(folder.Listing(), ".HIDDEN.TMP C.EXE DIR.TMP LONGNAME12.TXT");
  EXPECT_EQ(ErrorOf([&] { channels.DeleteFile("*.TMP"); }), 53);
  EXPECT_EQ(ErrorOf([&] { channels.DeleteFile("MISSING.EXE"); }), 53);
  EXPECT_EQ(ErrorOf([&] { channels.DeleteFile("NOWHERE\\C.EXE"); }), 53);
  EXPECT_EQ(ErrorOf([&] { channels.DeleteFile("D*\\C.EXE"); }), 53);  // a wildcard folder
  EXPECT_EQ(ErrorOf([&] { channels.DeleteFile("C;.EXE"); }), 64);
  channels.DeleteFile("c.exe");
  channels.DeleteFile("longna~1.txt");
  EXPECT_EQ(folder.Listing(), ".HIDDEN.TMP DIR.TMP");
}

TEST_F(ChannelsTest, DeleteFileStopsAtAMatchThatIsOpenAndKeepsEarlierDeletes) {
  for (const char* name : {"A.TMP", "B.TMP", "C.TMP"}) folder.Write(name, "x");
  channels.OpenBinary("b.tmp", 2);
  EXPECT_EQ(ErrorOf([&] { channels.DeleteFile("?.TMP"); }), 55);
  EXPECT_EQ(folder.Listing(), "B.TMP C.TMP");

  channels.CloseChannel(2);
  folder.MakeReadOnly("B.TMP");
  EXPECT_EQ(ErrorOf([&] { channels.DeleteFile("*.*"); }), 75);
  EXPECT_EQ(folder.Listing(), "B.TMP C.TMP");

  host.FailNth(HostCall::kUnlink, host.Count(HostCall::kUnlink) + 1, EOVERFLOW);
  EXPECT_EQ(ErrorOf([&] { channels.DeleteFile("C.TMP"); }), 53);  // no row: "not found"
  host.FailNth(HostCall::kUnlink, host.Count(HostCall::kUnlink) + 1, EBUSY);
  EXPECT_EQ(ErrorOf([&] { channels.DeleteFile("C.TMP"); }), 70);
}

TEST_F(ChannelsTest, RenameFileNeverReplacesAFile) {
  folder.Write("WFNBOSS.EXE", "old");
  folder.Write("fontmend.tmp", "new");
  EXPECT_EQ(ErrorOf([&] { channels.RenameFile("FONTMEND.TMP", "WFNBOSS.EXE"); }), 58);
  EXPECT_EQ(ErrorOf([&] { channels.RenameFile("WFNBOSS.EXE", "FontMend.Tmp"); }), 58);
  EXPECT_EQ(ErrorOf([&] { channels.RenameFile("MISSING.EXE", "X.EXE"); }), 53);
  EXPECT_EQ(ErrorOf([&] { channels.RenameFile("WFNBOSS.EXE", "NOWHERE\\X.EXE"); }), 76);
  EXPECT_EQ(ErrorOf([&] { channels.RenameFile("NOWHERE\\X.EXE", "X.EXE"); }), 76);
  EXPECT_EQ(ErrorOf([&] { channels.RenameFile("WFNBOSS.EXE", "*.EXE"); }), 64);
  EXPECT_EQ(ErrorOf([&] { channels.RenameFile("D:X", "B;"); }), 64);  // the new name first
  EXPECT_EQ(ErrorOf([&] { channels.RenameFile("D:X", "B"); }), 68);
  EXPECT_EQ(folder.Listing(), "WFNBOSS.EXE fontmend.tmp");

  channels.RenameFile("WFNBOSS.EXE", "$fnboss.exe");
  channels.RenameFile("C:\\FONTMEND.TMP", "WFNBOSS.EXE");
  EXPECT_EQ(folder.Listing(), "$FNBOSS.EXE WFNBOSS.EXE");
  EXPECT_EQ(folder.Read("$FNBOSS.EXE"), "old");
  EXPECT_EQ(folder.Read("WFNBOSS.EXE"), "new");
}

TEST_F(ChannelsTest, HostRefusalsOfARenameGiveOnlyItsOwnNumbersOrADevicesAndChangeNothing) {
  struct Case {
    HostCall call;
    int hostError;
    int expected;
  };
  const Case cases[] = {
      {HostCall::kRenameNoReplace, EACCES, 75},
      {HostCall::kRenameNoReplace, EPERM, 75},
      {HostCall::kRenameNoReplace, EEXIST, 58},
      {HostCall::kRenameNoReplace, ENOTEMPTY, 58},
      {HostCall::kRenameNoReplace, ENOSPC, 5},
      {HostCall::kRenameNoReplace, EDQUOT, 5},
      {HostCall::kRenameNoReplace, EROFS, 70},
      {HostCall::kRenameNoReplace, EBUSY, 70},
      {HostCall::kRenameNoReplace, EMEDIUMTYPE, 72},
      {HostCall::kLink, EPERM, 75},  // the fallback on a file system without hard links
      {HostCall::kLink, EEXIST, 58},
      {HostCall::kLink, EMLINK, 5},
      {HostCall::kListDirectory, ENXIO, 71},
      {HostCall::kListDirectory, EIO, 57},
  };
  folder.Write("A.TXT", "a");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(platform::HostCallName(c.call)) + " errno " +
                 std::to_string(c.hostError));
    host.ClearFailures();
    if (c.call == HostCall::kLink) host.FailEvery(HostCall::kRenameNoReplace, EINVAL);
    host.FailNth(c.call, host.Count(c.call) + 1, c.hostError);
    EXPECT_EQ(ErrorOf([&] { channels.RenameFile("A.TXT", "B.TXT"); }), c.expected);
    EXPECT_EQ(folder.Listing(), "A.TXT");
  }
}

// A host on which the new name appears an instant before each rename or link.
class RacingHostCalls : public platform::PosixHostCalls {
 public:
  int RenameNoReplace(int fromFolder, const std::string& from, int toFolder,
                      const std::string& to) override {
    Appear(toFolder, to);
    return failRename ? -EINVAL : PosixHostCalls::RenameNoReplace(fromFolder, from, toFolder, to);
  }
  int Link(int fromFolder, const std::string& from, int toFolder, const std::string& to) override {
    Appear(toFolder, to);
    return PosixHostCalls::Link(fromFolder, from, toFolder, to);
  }
  bool failRename = false;

 private:
  static void Appear(int folder, const std::string& name) {
    platform::PosixHostCalls().Close(
        platform::PosixHostCalls().Open(folder, name, O_CREAT | O_WRONLY, 0644));
  }
};

TEST_F(ChannelsTest, ARenameFallsBackToLinkAndUnlinkWhereTheHostCannotRefuseToReplace) {
  folder.Write("A.TXT", "a");
  host.FailEvery(HostCall::kRenameNoReplace, EINVAL);
  channels.RenameFile("A.TXT", "B.TXT");
  EXPECT_EQ(folder.Listing(), "B.TXT");
  EXPECT_EQ(host.Count(HostCall::kLink), 1);

  folder.Write("C.TXT", "c");
  EXPECT_EQ(ErrorOf([&] { channels.RenameFile("B.TXT", "C.TXT"); }), 58);
  host.FailNth(HostCall::kUnlink, host.Count(HostCall::kUnlink) + 1,
               EIO);  // the old name stays: the new link is taken back
  EXPECT_EQ(ErrorOf([&] { channels.RenameFile("B.TXT", "D.TXT"); }), 57);
  EXPECT_EQ(folder.Listing(), "B.TXT C.TXT");
  EXPECT_EQ(folder.Read("B.TXT"), "a");
}

TEST(ChannelsRaceTest, ANewNameThatAppearsAnInstantBeforeTheRenameIsNotReplaced) {
  for (bool fallback : {false, true}) {
    SCOPED_TRACE(fallback ? "link and unlink" : "renameat2");
    testsupport::TempFolder folder;
    RacingHostCalls host;
    host.failRename = fallback;
    platform::PosixDosFiles files(host, folder.Path());
    Channels channels(files);
    folder.Write("FONTMEND.TMP", "patched");
    EXPECT_EQ(ErrorOf([&] { channels.RenameFile("FONTMEND.TMP", "WFNBOSS.EXE"); }), 58);
    EXPECT_EQ(folder.Read("FONTMEND.TMP"), "patched");
    EXPECT_EQ(folder.Read("WFNBOSS.EXE"), "");
  }
}

TEST_F(ChannelsTest, AFailedWriteRaisesByMeaningAndLeavesTheSourceUnchanged) {
  std::string source;
  for (int i = 0; i < 100; ++i) source += AllBytes();
  folder.Write("WFNBOSS.EXE", source);
  const std::pair<int, int> cases[] = {{ENOSPC, 61}, {EDQUOT, 61}, {EIO, 57},
                                       {EAGAIN, 70}, {EROFS, 70},  {EBADF, 75}};
  for (auto [hostError, expected] : cases) {
    SCOPED_TRACE("errno " + std::to_string(hostError));
    host.ClearFailures();
    host.FailNth(HostCall::kPwrite, host.Count(HostCall::kPwrite) + 3, hostError);
    int number = ErrorOf([&] {
      channels.OpenBinary("WFNBOSS.EXE", 1);
      channels.OpenOutput("FONTMEND.TMP", 2);
      channels.CloseChannel(2);
      channels.OpenBinary("FONTMEND.TMP", 2);
      std::string block(4096, '\0');
      for (int left = channels.FileLength(1) / 4096; left > 0; --left) {
        channels.ReadExactly(1, block.data(), block.size());
        channels.WriteFrom(2, block);
      }
    });
    EXPECT_EQ(number, expected);
    EXPECT_TRUE(channels.IsOpen(1) && channels.IsOpen(2));  // until the error trap closes them
    host.ClearFailures();
    channels.WriteFrom(2, "!");  // where the failed write would have gone: it moved nothing
    EXPECT_EQ(channels.FileLength(2), 2 * 4096 + 1);
    channels.CloseAllChannels();
    EXPECT_EQ(folder.Read("WFNBOSS.EXE"), source);
  }
}

TEST_F(ChannelsTest, AShortWriteIsADiskFull) {
  channels.OpenBinary("A.TXT", 1);
  host.ShortenNthWrite(1, 2);
  EXPECT_EQ(ErrorOf([&] { channels.WriteFrom(1, "abcd"); }), 61);
  channels.WriteFrom(1, "X");  // the position stayed at the first byte
  channels.CloseChannel(1);
  EXPECT_EQ(folder.Read("A.TXT"), "Xb");
}

TEST_F(ChannelsTest, AFileSizeLimitMakesARealShortWriteAndThenAFullDisk) {
  struct sigaction ignore {};
  struct sigaction before {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &before), 0);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  channels.OpenBinary("A.TXT", 1);
  rlimit small = saved;
  small.rlim_cur = 10;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int shortWrite = ErrorOf([&] { channels.WriteFrom(1, std::string(16, 'x')); });
  channels.SetPosition(1, 11);
  int pastLimit = ErrorOf([&] { channels.WriteFrom(1, "y"); });  // EFBIG
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &before, nullptr);
  EXPECT_EQ(shortWrite, 61);
  EXPECT_EQ(pastLimit, 61);
  EXPECT_EQ(channels.FileLength(1), 10);
}

TEST_F(ChannelsTest, AFailedCloseRaisesOnlyWhereSomethingWasWritten) {
  folder.Write("RO.TXT", "r");
  folder.MakeReadOnly("RO.TXT");
  channels.OpenBinary("RO.TXT", 1);
  channels.OpenBinary("RW.TXT", 2);
  channels.OpenOutput("OUT.TXT", 3);
  host.FailEvery(HostCall::kClose, EIO);
  channels.CloseChannel(1);  // only read: ignored
  EXPECT_EQ(ErrorOf([&] { channels.CloseChannel(2); }), 57);
  EXPECT_FALSE(channels.IsOpen(2));  // released all the same
  channels.OpenBinary("RW.TXT", 2);
  host.ClearFailures();
  host.FailNth(HostCall::kClose, host.Count(HostCall::kClose) + 1, EOVERFLOW);
  EXPECT_EQ(ErrorOf([&] { channels.CloseAllChannels(); }), 75);  // no row: like a write
  EXPECT_FALSE(channels.IsOpen(2) || channels.IsOpen(3));        // every one closed
}

TEST_F(ChannelsTest, FlushesRaiseLikeWritesAndFallBackToDiskFull) {
  channels.OpenBinary("FONTMEND.TMP", 1);
  channels.WriteFrom(1, "x");
  channels.FlushChannel(1);
  channels.FlushFolder("FONTMEND.TMP");
  channels.FlushFolder("C:\\");
  const std::pair<int, int> cases[] = {{EIO, 57}, {ENOSPC, 61}, {EOVERFLOW, 61}};
  for (auto [hostError, expected] : cases) {
    SCOPED_TRACE("errno " + std::to_string(hostError));
    host.FailNth(HostCall::kFsync, host.Count(HostCall::kFsync) + 1, hostError);
    EXPECT_EQ(ErrorOf([&] { channels.FlushChannel(1); }), expected);
    host.FailNth(HostCall::kFsync, host.Count(HostCall::kFsync) + 1, hostError);
    EXPECT_EQ(ErrorOf([&] { channels.FlushFolder("FONTMEND.TMP"); }), expected);
  }
  EXPECT_EQ(ErrorOf([&] { channels.FlushFolder("NOWHERE\\X"); }), 76);
  // A file system that cannot sync a file or a folder has nothing to wait for.
  for (int cannotSync : {EINVAL, EOPNOTSUPP}) {
    SCOPED_TRACE("errno " + std::to_string(cannotSync));
    host.FailNth(HostCall::kFsync, host.Count(HostCall::kFsync) + 1, cannotSync);
    EXPECT_EQ(ErrorOf([&] { channels.FlushChannel(1); }), 0);
    host.FailNth(HostCall::kFsync, host.Count(HostCall::kFsync) + 1, cannotSync);
    EXPECT_EQ(ErrorOf([&] { channels.FlushFolder("X"); }), 0);
  }
}

TEST_F(ChannelsTest, AFailedMakingOfAnOutputFileLeavesTheChannelClosed) {
  folder.Write("OUT.TXT", "old");
  const int descriptors = OpenDescriptors();
  host.FailNth(HostCall::kOpen, host.Count(HostCall::kOpen) + 1, EIO);
  EXPECT_EQ(ErrorOf([&] { channels.OpenOutput("OUT.TXT", 1); }), 57);
  EXPECT_FALSE(channels.IsOpen(1));
  EXPECT_EQ(OpenDescriptors(), descriptors);  // nothing left open
}

// The file steps of one patching run, as the program makes them.
void InstallRun(Channels& channels) {
  channels.HoldFolderOf("WFNBOSS.EXE");
  channels.OpenBinary("WFNBOSS.EXE", 1);
  channels.FileLength(1);
  channels.CloseChannel(1);
  channels.OpenBinary("$FNBOSS.EXE", 1);
  channels.DeleteOpenFile(1);
  channels.CloseChannel(1);
  channels.OpenBinary("WFNBOSS.EXE", 1);
  channels.OpenNewBinary("FONTMEND.TMP", 2);
  const std::int32_t length = channels.FileLength(1);
  const std::int32_t shared = channels.ShareLeadingBytes(1, 2, length);
  std::string block(16384, '\0');
  channels.SetPosition(1, shared + 1);
  channels.SetPosition(2, shared + 1);
  for (std::int32_t at = shared; at < length; at += static_cast<std::int32_t>(block.size())) {
    block.resize(static_cast<std::size_t>(std::min<std::int32_t>(16384, length - at)));
    channels.ReadExactly(1, block.data(), block.size());
    channels.WriteFrom(2, block);
  }
  channels.CloseChannel(1);
  channels.WriteAt(2, 5, "PATCH");
  channels.FlushChannel(2);
  channels.OpenBinary("$FNBOSS.EXE", 1);
  channels.DeleteOpenFile(1);
  channels.CloseChannel(1);
  channels.RenameFile("WFNBOSS.EXE", "$FNBOSS.EXE");
  channels.RenameOpenFile(2, "WFNBOSS.EXE");
  channels.FlushFolder("WFNBOSS.EXE");
  channels.CloseChannel(2);
}

TEST(ChannelsFaultTest, AFailureAtAnyHostCallRaisesLeaksNothingAndLosesNothing) {
  std::string source;
  for (int i = 0; i < 150; ++i) source += AllBytes();  // three blocks of the copy
  int calls = 0;
  {
    testsupport::TempFolder folder;
    folder.Write("WFNBOSS.EXE", source);
    platform::PosixHostCalls posix;
    platform::FaultyHostCalls host(posix);
    platform::PosixDosFiles files(host, folder.Path());
    Channels channels(files);
    InstallRun(channels);
    calls = host.Calls();
    ASSERT_EQ(folder.Read("$FNBOSS.EXE"), source);
  }
  const int descriptors = OpenDescriptors();
  for (int hostError : {ENOSPC, EIO, EACCES, EROFS, EBUSY}) {
    for (int k = 1; k <= calls; ++k) {
      SCOPED_TRACE("errno " + std::to_string(hostError) + " at call " + std::to_string(k));
      testsupport::TempFolder folder;
      folder.Write("WFNBOSS.EXE", source);
      platform::PosixHostCalls posix;
      platform::FaultyHostCalls host(posix);
      host.FailCall(k, hostError);
      int number = 0;
      {
        // The file system holds the drive's folder open for its life.
        platform::PosixDosFiles files(host, folder.Path());
        Channels channels(files);
        number = ErrorOf([&] { InstallRun(channels); });
        ErrorOf([&] { channels.CloseAllChannels(); });  // as the error trap does
      }
      EXPECT_EQ(host.Failures(), 1);
      if (number == 0) {
        // Unnoticed: the close of a file that was only read, a denial that a binary open got
        // past by trying again with less access, or a lookup's look at a name as written or at
        // the size of its folder (fstat of the folder held), which the folder's listing then
        // settles.
        bool denial = hostError == EACCES || hostError == EROFS;
        HostCall kind = host.Log()[k - 1];
        bool settled =
            kind == HostCall::kLstat || kind == HostCall::kStat || kind == HostCall::kFstat;
        EXPECT_TRUE(kind == HostCall::kClose || settled || denial) << platform::HostCallName(kind);
      } else if (number == 5) {
        // Only a rename's: it has no number for a full disk, so its fallback says it. Its calls
        // are the rename, the lookup's listing and the looks that the file held is still named.
        HostCall kind = host.Log()[k - 1];
        EXPECT_EQ(hostError, ENOSPC);
        EXPECT_TRUE(kind == HostCall::kRenameNoReplace || kind == HostCall::kListDirectory ||
                    kind == HostCall::kFstat || kind == HostCall::kLstat)
            << platform::HostCallName(kind);
      } else {
        EXPECT_TRUE(number != 52 && number != 62) << number;
      }
      EXPECT_EQ(OpenDescriptors(), descriptors);
      // The unpatched bytes are always under one of the two names.
      EXPECT_TRUE(folder.Read("WFNBOSS.EXE") == source || folder.Read("$FNBOSS.EXE") == source);
    }
  }
}

}  // namespace
}  // namespace patch

namespace patch {
namespace {

// A name still leads to the channel's file only when it names that very file: not a link to it,
// not another file put in its place, not nothing.
TEST_F(ChannelsTest, AnOpenFileIsStillNamedOnlyByItsOwnName) {
  const struct {
    const char* name;
    std::function<void(const testsupport::TempFolder&)> change;
    int expected;
  } cases[] = {
      {"unchanged", [](const testsupport::TempFolder&) {}, 0},
      {"renamed away, a link to it in its place",
       [](const testsupport::TempFolder& f) {
         std::filesystem::rename(f / "WORK.TMP", f / "MOVED.TMP");
         std::filesystem::create_symlink("MOVED.TMP", f / "WORK.TMP");
       },
       75},
      {"another file in its place",
       [](const testsupport::TempFolder& f) {
         std::filesystem::remove(f / "WORK.TMP");
         f.Write("WORK.TMP", "someone's");
       },
       75},
      {"gone", [](const testsupport::TempFolder& f) { std::filesystem::remove(f / "WORK.TMP"); },
       53},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempFolder folder;
    platform::PosixHostCalls posix;
    platform::PosixDosFiles files(posix, folder.Path());
    Channels channels(files);
    channels.OpenNewBinary("WORK.TMP", 1);
    c.change(folder);
    EXPECT_EQ(ErrorOf([&] { channels.CheckStillNamed(1); }), c.expected);
    channels.CloseAllChannels();
  }
}

}  // namespace
}  // namespace patch
