#include "patch/engine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/dos_files_posix.h"
#include "platform/files/host_calls_posix.h"
#include "program/run_time_error.h"
#include "tests/support/faulty_host_calls.h"
#include "tests/support/patch_model.h"
#include "tests/support/sample_target.h"
#include "tests/support/temp_folder.h"

namespace patch {
namespace {

using platform::HostCall;
using testsupport::MakeSampleTarget;
using testsupport::Occurrences;
using testsupport::SampleOptions;

// A transfer as the file saw it: 1-based first byte and the count of bytes moved.
struct Transfer {
  int fd;
  std::int64_t first;
  std::int64_t count;
};

// The real host calls, with every read and write recorded as it reached the file.
class RecordingHostCalls : public platform::PosixHostCalls {
 public:
  std::int64_t Pread(int fd, void* data, std::size_t size, std::int64_t offset) override {
    if (beforeRead) beforeRead(reads.size() + 1);
    const std::int64_t count = PosixHostCalls::Pread(fd, data, size, offset);
    reads.push_back({fd, offset + 1, count});
    return count;
  }
  std::int64_t Pwrite(int fd, const void* data, std::size_t size, std::int64_t offset) override {
    const std::int64_t count = PosixHostCalls::Pwrite(fd, data, size, offset);
    writes.push_back({fd, offset + 1, count});
    return count;
  }
  int CloneRange(int from, int to, std::int64_t offset, std::int64_t size) override {
    const int result = PosixHostCalls::CloneRange(from, to, offset, size);
    if (result == 0) shares.push_back({to, offset + 1, size});
    return result;
  }
  std::int64_t CopyFileRange(int from, int to, std::int64_t offset, std::size_t size) override {
    const std::int64_t count = PosixHostCalls::CopyFileRange(from, to, offset, size);
    if (count > 0) shares.push_back({to, offset + 1, count});
    return count;
  }
  void Forget() {
    reads.clear();
    writes.clear();
    shares.clear();
  }
  std::int64_t BytesRead() const {
    std::int64_t total = 0;
    for (const Transfer& read : reads) total += read.count;
    return total;
  }
  std::vector<Transfer> reads;
  std::vector<Transfer> writes;
  std::vector<Transfer> shares;  // what a clone or copy_file_range made of the work file
  std::function<void(std::size_t nth)> beforeRead;  // called before each read, 1 the first
};

// Filler of size bytes with text planted at each 1-based position and nothing else.
std::string WithPlants(std::int64_t size, const std::string& text,
                       const std::vector<std::int64_t>& positions, std::uint64_t seed = 7) {
  SampleOptions options{
      .size = size, .seed = seed, .plantSignatures = false, .copiesOfEachRule = 0, .plants = {}};
  for (std::int64_t position : positions) options.plants.push_back({text, position});
  return MakeSampleTarget(options);
}

// The generator's ordinary target of size bytes.
SampleOptions Sample(std::int64_t size) {
  SampleOptions options;
  options.size = size;
  return options;
}

Finding Expected(bool present) { return present ? Finding::kFound : Finding::kMissing; }

// How much of the work file the host takes by its own means.
enum class Sharing {
  kAsTheHostCan,  // a clone where the file system shares blocks, else copy_file_range
  kNone,          // neither call is there: every byte is written
  kShortCopies,   // copy_file_range of at most 4093 bytes a call, then none after the third
};

const char* SharingName(Sharing sharing) {
  switch (sharing) {
    case Sharing::kAsTheHostCan:
      return "the host's own copy";
    case Sharing::kNone:
      return "no copy by the host";
    case Sharing::kShortCopies:
      return "three short copies";
  }
  return "?";
}

// The replacements the model's passes write, one after the other, over target.
std::size_t ModelWrites(const std::string& target, int blockSize) {
  std::string bytes = target;
  std::size_t writes = 0;
  for (const testsupport::ModelRule& rule : testsupport::ModelRules()) {
    testsupport::PassOutcome pass =
        testsupport::ModelPass(std::move(bytes), rule.search, rule.replacement, blockSize);
    writes += pass.writes.size();
    bytes = std::move(pass.bytes);
  }
  return writes;
}

// Drive C: in a fresh temporary folder. The host calls are the real ones, recorded, behind a
// FaultyHostCalls that fails nothing until asked.
class EngineTest : public ::testing::Test {
 protected:
  ~EngineTest() override { channels_.CloseAllChannels(); }

  std::string HostPath(const std::string& name) const { return folder_ / name; }
  void Put(const std::string& name, const std::string& bytes) {
    testsupport::WriteHostFile(HostPath(name), bytes);
  }
  std::string Get(const std::string& name) const {
    return testsupport::ReadHostFile(HostPath(name));
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(HostPath(name)); }

  // Both signatures looked for in bytes, as the model says.
  void ExpectSignaturesAsModel(const std::string& bytes, const EngineSizes& sizes) {
    Put("WFNBOSS.EXE", bytes);
    const std::array<Finding, 2> found = FindSignatures(channels_, dir_, sizes);
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(found[k], Expected(!Occurrences(bytes, testsupport::ModelSignatures()[k]).empty()))
          << testsupport::ModelSignatures()[k];
    }
    EXPECT_FALSE(channels_.IsOpen(1));
    EXPECT_TRUE(Get("WFNBOSS.EXE") == bytes);
  }

  void PlanSharing(Sharing sharing) {
    host_.ClearFailures();
    host_.copyLimit = 0;
    if (sharing == Sharing::kAsTheHostCan) return;
    if (sharing == Sharing::kNone) {
      host_.FailEvery(HostCall::kCloneRange, EOPNOTSUPP);
      host_.FailEvery(HostCall::kCopyFileRange, ENOSYS);
      return;
    }
    // A file system that shares, but not this range: copy_file_range takes over.
    host_.FailEvery(HostCall::kCloneRange, EINVAL);
    host_.copyLimit = 4093;
    host_.FailNth(HostCall::kCopyFileRange, host_.Count(HostCall::kCopyFileRange) + 4, EXDEV);
  }

  // The copy and the passes of target, checked against the model's run with the same block
  // size: the outcome, and the work file's bytes when every pass found something. The target
  // is read once, scan and copy together when scanFirst (the copy goes on from the scan's
  // passes, which keep all they gave up of these small files);
  // the work file's bytes are each written once, by the host's copy or a write, except those a
  // replacement writes over the host's copy.
  void ExpectCopyAsModel(const std::string& target, const EngineSizes& sizes,
                         Sharing sharing = Sharing::kAsTheHostCan, bool scanFirst = false) {
    SCOPED_TRACE(std::string(SharingName(sharing)) + (scanFirst ? ", after the scan" : ""));
    Put("WFNBOSS.EXE", target);
    PlanSharing(sharing);
    recorded_.Forget();
    ScanKept kept;
    if (scanFirst) FindSignatures(channels_, dir_, sizes, {}, &kept);
    const Finding finding = CopyAndPatchWorkFile(channels_, dir_, sizes, {}, &kept);
    EXPECT_EQ(kept.passes, nullptr) << "the copy did not let go of what the scan kept";
    const testsupport::PassesOutcome model = testsupport::ModelEveryPass(target, sizes.passBlock);
    const std::string& expected = model.bytes;
    const bool allFound = std::count(model.results.begin(), model.results.end(), 1) == 3;
    EXPECT_EQ(finding, Expected(allFound));
    EXPECT_FALSE(channels_.IsOpen(1));
    // The work file stays open for the install, which renames the file the copy made.
    EXPECT_TRUE(channels_.IsOpen(kWorkChannel));
    channels_.CloseChannel(kWorkChannel);
    EXPECT_TRUE(Get("WFNBOSS.EXE") == target);
    const std::string work = Get("FONTMEND.TMP");
    if (allFound) {
      EXPECT_EQ(work.size(), expected.size());
      EXPECT_TRUE(work == expected) << "the work file and the model differ";
    } else {
      EXPECT_TRUE(work == expected.substr(0, target.size()));
    }
    // The host's copies come first, front to back from the first byte.
    std::int64_t shared = 0;
    for (const Transfer& share : recorded_.shares) {
      EXPECT_EQ(share.first, shared + 1);
      shared += share.count;
    }
    if (sharing == Sharing::kNone) {
      EXPECT_EQ(shared, 0);
    }
    ExpectEachByteReadOnce(static_cast<std::int64_t>(target.size()));
    if (sharing == Sharing::kShortCopies) {
      EXPECT_EQ(shared, std::min<std::int64_t>(3 * 4093, static_cast<std::int64_t>(target.size())));
    }
    // Past them every byte is written once, front to back; inside them only a replacement's.
    std::int64_t next = shared + 1;
    std::int64_t insideShared = 0;
    for (const Transfer& write : recorded_.writes) {
      if (write.first <= shared) {
        EXPECT_LE(write.first + write.count - 1, shared) << "a write across the copy's end";
        insideShared += write.count;
        continue;
      }
      EXPECT_EQ(write.first, next);
      next += write.count;
    }
    EXPECT_EQ(next - 1, std::max(shared, static_cast<std::int64_t>(work.size())));
    EXPECT_LE(insideShared, static_cast<std::int64_t>(24 * ModelWrites(target, sizes.passBlock)));
  }

  // The reads since the last Forget took every byte of the target once: none twice, none left.
  void ExpectEachByteReadOnce(std::int64_t size) {
    std::vector<Transfer> reads;
    for (const Transfer& read : recorded_.reads) {
      if (read.count > 0) reads.push_back(read);
    }
    std::sort(reads.begin(), reads.end(),
              [](const Transfer& a, const Transfer& b) { return a.first < b.first; });
    std::int64_t next = 1;
    for (const Transfer& read : reads) {
      EXPECT_EQ(read.first, next) << "a read of bytes read before, or bytes left out";
      next = std::max(next, read.first + read.count);
    }
    EXPECT_EQ(next - 1, size);
    EXPECT_EQ(recorded_.BytesRead(), size);
  }

  const testsupport::TempFolder folder_;
  const std::string dir_ = "C:\\";
  RecordingHostCalls recorded_;
  platform::FaultyHostCalls host_{recorded_};
  platform::PosixDosFiles files_{host_, folder_.Path()};
  Channels channels_{files_};
};

// Occurrences at the edges of blocks: the last that fits in a block, the first that straddles
// its end, one ending at the block's last byte, one ending at the file's last byte, with the
// blocks as small as the longer signature allows and as large as the program reads.
TEST_F(EngineTest, SignaturesAreFoundAcrossEveryBlockBorder) {
  const std::string wfn = "WFN Boss";
  const std::string version = "Version 2.00 Rev A";
  struct Case {
    std::int64_t size;
    std::string text;
    std::vector<std::int64_t> positions;
  };
  const std::vector<Case> cases = {
      {8, wfn, {1}},         {7, wfn, {}},
      {18, version, {1}},    {17, version.substr(0, 17), {1}},
      {1, "W", {1}},         {100000, wfn, {100000 - 7}},
      {100000, version, {}}, {262144 + 5, version, {262144 - 17 + 3}},
  };
  for (int block : {18, 19, 26, 35, 4096, kSignatureBlockSize}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text + " in " + std::to_string(c.size) + ", block " + std::to_string(block));
      ExpectSignaturesAsModel(WithPlants(c.size, c.text, c.positions), {.signatureBlock = block});
    }
    // Each signature slid across the border between the first and the second block.
    for (const std::string& text : {wfn, version}) {
      const std::int64_t length = static_cast<std::int64_t>(text.size());
      for (std::int64_t at = block - length - 1; at <= block + 2; ++at) {
        if (at < 1) continue;
        SCOPED_TRACE(text + " at " + std::to_string(at) + ", block " + std::to_string(block));
        ExpectSignaturesAsModel(WithPlants(block * 2 + 40, text, {at}), {.signatureBlock = block});
      }
    }
  }
}

// The scan sees the target's bytes, not the work copy's: a signature that a replacement covers
// (the first pass's reaches 4 bytes past its text, up to the newest bytes read) is found wherever
// a read's border cuts it, with the passes' blocks small enough that they write while the scan
// reads.
TEST_F(EngineTest, SignaturesUnderAReplacementAreFoundAcrossEveryBorder) {
  const std::string covered = "FontType1-1.0: %sWFN Boss";
  for (int block : {18, 19, 26}) {
    for (std::int64_t at = 1; at <= 2 * block; ++at) {
      SCOPED_TRACE("\"" + covered + "\" at " + std::to_string(at) + ", reads of " +
                   std::to_string(block));
      std::string target = WithPlants(4 * block + 60, covered, {at});
      target.replace(target.size() - 20, 18, "Version 2.00 Rev A");
      ExpectSignaturesAsModel(target, {.signatureBlock = block, .passBlock = 17});
    }
  }
}

TEST_F(EngineTest, SignaturesAgreeWithTheModelOnGeneratedTargets) {
  for (std::uint64_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE(seed);
    SampleOptions options{.size = 1000 + static_cast<std::int64_t>(seed * 7919 % 60000),
                          .seed = seed,
                          .plantSignatures = seed % 3 != 0,
                          .copiesOfEachRule = 1,
                          .plants = {}};
    if (seed % 4 == 1) options.plants.push_back({"WFN Boss", 4090});
    if (seed % 4 == 2) options.plants.push_back({"Version 2.00 Rev A", 4096 - 17 + 1});
    const std::string bytes = MakeSampleTarget(options);
    for (int block : {20, 4096, kSignatureBlockSize}) {
      ExpectSignaturesAsModel(bytes, {.signatureBlock = block});
    }
  }
}

// The scan stops as soon as both are known; without them it reads the whole file once, each
// read starting where the one before ended.
TEST_F(EngineTest, SignatureScanReadsOnceAndStopsWhenBothAreFound) {
  const std::int64_t size = 3 * kSignatureBlockSize;
  SampleOptions early{.size = size,
                      .seed = 3,
                      .plantSignatures = false,
                      .copiesOfEachRule = 0,
                      .plants = {{"WFN Boss", 100}, {"Version 2.00 Rev A", 5000}}};
  Put("WFNBOSS.EXE", MakeSampleTarget(early));
  recorded_.Forget();
  EXPECT_EQ(FindSignatures(channels_, dir_), (std::array{Finding::kFound, Finding::kFound}));
  EXPECT_EQ(recorded_.reads.size(), 1u);

  Put("WFNBOSS.EXE", WithPlants(size, "", {}));
  recorded_.Forget();
  EXPECT_EQ(FindSignatures(channels_, dir_), (std::array{Finding::kMissing, Finding::kMissing}));
  ASSERT_EQ(recorded_.reads.size(), 3u);
  ExpectEachByteReadOnce(size);
}

// The scan and the copy after it read the target once between them: the copy's passes go on
// from the scan's, whether the scan stopped early or read the file to its end, and whether the
// host takes the work file's bytes or they are written. Where what the scan's passes gave up
// outgrows what it keeps (their changes, or their bytes for a host that takes none), the copy
// starts again from the first byte (and reads the target's bytes a second time).
TEST_F(EngineTest, TheScanAndTheCopyReadEachByteOnce) {
  const std::int64_t block = kSignatureBlockSize;
  struct Case {
    const char* name;
    std::int64_t size;
    std::int64_t second;  // where "Version 2.00 Rev A" is
    int keptScan;
    Sharing sharing;
    bool again;  // the copy reads the whole target again
  };
  const Case cases[] = {
      {"both in the first block", 3 * block + 5, 5000, kKeptScanSize, Sharing::kAsTheHostCan,
       false},
      {"the second at the very end", 3 * block + 5, 3 * block + 5 - 17, kKeptScanSize,
       Sharing::kAsTheHostCan, false},
      {"the second in the middle", 3 * block, block + 7, kKeptScanSize, Sharing::kAsTheHostCan,
       false},
      {"no copy by the host", 3 * block, 2 * block + 7, kKeptScanSize, Sharing::kNone, false},
      {"changes past what is kept", 3 * block, 2 * block + 7, 20, Sharing::kAsTheHostCan, true},
      {"no copy by the host, bytes past what is kept", 3 * block, 2 * block + 7, 20, Sharing::kNone,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SampleOptions options{.size = c.size,
                          .seed = 5,
                          .plantSignatures = false,
                          .copiesOfEachRule = 1,
                          .plants = {{"WFN Boss", 100}, {"Version 2.00 Rev A", c.second}}};
    const std::string target = MakeSampleTarget(options);
    Put("WFNBOSS.EXE", target);
    PlanSharing(c.sharing);
    recorded_.Forget();
    ScanKept kept;
    const EngineSizes sizes{.keptScan = c.keptScan};
    EXPECT_EQ(FindSignatures(channels_, dir_, sizes, {}, &kept),
              (std::array{Finding::kFound, Finding::kFound}));
    const std::int64_t scanRead = recorded_.BytesRead();
    EXPECT_EQ(scanRead, std::min(c.size, (c.second + 17 + block - 1) / block * block));
    EXPECT_EQ(CopyAndPatchWorkFile(channels_, dir_, sizes, {}, &kept), Finding::kFound);
    channels_.CloseAllChannels();
    EXPECT_TRUE(Get("FONTMEND.TMP") == testsupport::ModelRun(target).target);
    if (c.again) {
      EXPECT_EQ(recorded_.BytesRead(), scanRead + c.size);
    } else {
      ExpectEachByteReadOnce(c.size);
    }
  }
}

// What the scan kept is not used for a target that changed since: the copy reads it all again.
TEST_F(EngineTest, TheCopyReadsATargetThatChangedSinceTheScanAgain) {
  const std::string target = MakeSampleTarget(Sample(40000));
  Put("WFNBOSS.EXE", target);
  ScanKept kept;
  FindSignatures(channels_, dir_, {}, {}, &kept);
  ASSERT_EQ(kept.read, static_cast<std::int64_t>(target.size()));
  std::string changed = target;
  changed[7] ^= 1;
  Put("WFNBOSS.EXE", changed);  // a new file under the name: another inode
  recorded_.Forget();
  EXPECT_EQ(CopyAndPatchWorkFile(channels_, dir_, {}, {}, &kept), Finding::kFound);
  channels_.CloseAllChannels();
  EXPECT_TRUE(Get("FONTMEND.TMP") == testsupport::ModelRun(changed).target);
  ExpectEachByteReadOnce(static_cast<std::int64_t>(changed.size()));
}

// The copy and the passes against the model on generated targets: occurrences at and across
// block borders, back to back, near the end (growth), small files; blocks down to the longest
// search text and reads down to one byte.
TEST_F(EngineTest, CopyAndPassesMatchTheModel) {
  const std::string unique = testsupport::ModelRules()[1].search;
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    for (const EngineSizes& sizes : {EngineSizes{}, EngineSizes{.passBlock = 17, .readChunk = 1},
                                     EngineSizes{.passBlock = 30, .readChunk = 29},
                                     EngineSizes{.passBlock = 4096, .readChunk = 4097}}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", block " + std::to_string(sizes.passBlock) +
                   ", read " + std::to_string(sizes.readChunk));
      SampleOptions options{.size = 300 + static_cast<std::int64_t>(seed * 104729 % 40000),
                            .seed = seed,
                            .plantSignatures = true,
                            .copiesOfEachRule = static_cast<int>(seed % 4),
                            .plants = {}};
      // Back to back at a border of the real blocks and of the small ones.
      options.plants.push_back({unique + unique, 16384 % options.size - 12});
      options.plants.push_back({unique + unique, 17 * 9 - 13});
      // At the very end in some: the replacement makes the file longer.
      const std::string& last = testsupport::ModelRules()[seed % 3].search;
      if (seed % 2 == 0) {
        options.plants.push_back({last, options.size - static_cast<std::int64_t>(last.size()) + 1});
      }
      const std::string target = MakeSampleTarget(options);
      for (Sharing sharing : {Sharing::kAsTheHostCan, Sharing::kNone, Sharing::kShortCopies}) {
        ExpectCopyAsModel(target, sizes, sharing, seed % 2 == 1);
      }
    }
  }
  for (const std::string& tiny : {std::string("/"), unique, testsupport::ModelRules()[0].search}) {
    for (Sharing sharing : {Sharing::kAsTheHostCan, Sharing::kNone, Sharing::kShortCopies}) {
      ExpectCopyAsModel(tiny, {}, sharing);
      ExpectCopyAsModel(tiny, {}, sharing, true);
    }
  }
}

TEST_F(EngineTest, EmptyOrMissingTargetIsDeletedAndReportedEmpty) {
  for (bool copy : {false, true}) {
    for (bool present : {true, false}) {
      SCOPED_TRACE(std::string(copy ? "copy" : "scan") + (present ? ", empty" : ", missing"));
      if (present) Put("WFNBOSS.EXE", "");
      if (copy) {
        EXPECT_EQ(CopyAndPatchWorkFile(channels_, dir_), Finding::kEmpty);
      } else {
        EXPECT_EQ(FindSignatures(channels_, dir_), (std::array{Finding::kEmpty, Finding::kEmpty}));
      }
      EXPECT_FALSE(Exists("WFNBOSS.EXE"));
      EXPECT_FALSE(Exists("FONTMEND.TMP"));
      EXPECT_FALSE(channels_.IsOpen(1));
      EXPECT_FALSE(channels_.IsOpen(2));
    }
  }
}

TEST_F(EngineTest, CopyEmptiesAnOldLongerWorkFile) {
  const std::string target = MakeSampleTarget(Sample(40000));
  Put("WFNBOSS.EXE", target);
  Put("FONTMEND.TMP", WithPlants(100000, "/UniqueID ", {39995}, 99));
  ExpectCopyAsModel(target, {});
}

TEST_F(EngineTest, ReadOnlyTargetIsStillScannedAndCopied) {
  const std::string target = MakeSampleTarget({});
  Put("WFNBOSS.EXE", target);
  chmod(HostPath("WFNBOSS.EXE").c_str(), 0444);
  EXPECT_EQ(FindSignatures(channels_, dir_), (std::array{Finding::kFound, Finding::kFound}));
  EXPECT_EQ(CopyAndPatchWorkFile(channels_, dir_), Finding::kFound);
  EXPECT_TRUE(Get("FONTMEND.TMP") == testsupport::ModelRun(target).target);
  EXPECT_TRUE(Get("WFNBOSS.EXE") == target);
}

// Failures reach the caller as RunTimeErrors with the numbers the block-by-block copy gave; the
// engine closes nothing itself, the target is never written, and the work file stays as the
// failure left it.
TEST_F(EngineTest, FailuresLeaveTheTargetUnchanged) {
  const std::string target = MakeSampleTarget(Sample(3 * kStreamChunkSize + 1000));
  const std::string oldWork = "an earlier work file";
  const std::string patched = testsupport::ModelRun(target).target;
  struct Case {
    const char* name;
    HostCall call;  // the call that fails with error at its nth time; nth 0: read-only work file
    int nth;
    int error;
    int number;
    Sharing sharing = Sharing::kAsTheHostCan;
  };
  const Case cases[] = {
      {"disk full at the second write", HostCall::kPwrite, 2, ENOSPC, 61, Sharing::kNone},
      {"disk full at the second write over the copy", HostCall::kPwrite, 2, ENOSPC, 61},
      {"device error at the first read", HostCall::kPread, 1, EIO, 57},
      {"device error at the third read", HostCall::kPread, 3, EIO, 57},
      {"read-only work file", HostCall::kOpen, 0, 0, 75},
      {"device error in the clone", HostCall::kCloneRange, 1, EIO, 57},
      {"disk full in the host's copy", HostCall::kCopyFileRange, 1, ENOSPC, 61,
       Sharing::kShortCopies},
      {"device error in the host's second copy", HostCall::kCopyFileRange, 2, EIO, 57,
       Sharing::kShortCopies},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    channels_.CloseAllChannels();
    PlanSharing(c.sharing);
    std::filesystem::remove(HostPath("FONTMEND.TMP"));
    Put("WFNBOSS.EXE", target);
    Put("FONTMEND.TMP", oldWork);
    if (c.nth == 0) {
      chmod(HostPath("FONTMEND.TMP").c_str(), 0444);
    } else {
      host_.FailNth(c.call, host_.Count(c.call) + c.nth, c.error);
    }
    try {
      CopyAndPatchWorkFile(channels_, dir_);
      ADD_FAILURE() << "no failure";
    } catch (const program::RunTimeError& failure) {
      EXPECT_EQ(failure.ErrorNumber, c.number);
    }
    EXPECT_TRUE(channels_.IsOpen(1));
    EXPECT_TRUE(Get("WFNBOSS.EXE") == target);
    const std::string work = Get("FONTMEND.TMP");
    if (c.nth == 0) {
      EXPECT_EQ(work, oldWork);
    } else if (c.sharing == Sharing::kNone) {
      // What was settled before the failure, and no more than the reads so far.
      EXPECT_TRUE(patched.starts_with(work));
      EXPECT_LE(work.size(), static_cast<std::size_t>(c.nth) * kStreamChunkSize);
    } else {
      // The host's copy of the target, with some of the replacements written over it.
      EXPECT_LE(work.size(), target.size());
      for (std::size_t i = 0; i < work.size(); ++i) {
        if (work[i] != target[i] && work[i] != patched[i]) {
          ADD_FAILURE() << "byte " << i + 1 << " is neither the target's nor the patch's";
          break;
        }
      }
    }
  }
}

// A target that someone shortens while it is read: the read that meets the new end raises 62
// ("Input past end of file"), in the signature scan and in the copy.
TEST_F(EngineTest, ATargetThatShrinksWhileItIsReadRaises62) {
  const std::string target = WithPlants(3 * kStreamChunkSize, "", {});  // the scan reads it all
  for (bool copy : {false, true}) {
    SCOPED_TRACE(copy ? "copy" : "signature scan");
    channels_.CloseAllChannels();
    Put("WFNBOSS.EXE", target);
    recorded_.Forget();
    recorded_.beforeRead = [&](std::size_t nth) {
      if (nth == 2) std::filesystem::resize_file(HostPath("WFNBOSS.EXE"), kStreamChunkSize + 100);
    };
    try {
      if (copy) {
        CopyAndPatchWorkFile(channels_, dir_);
      } else {
        FindSignatures(channels_, dir_, {.signatureBlock = kStreamChunkSize});
      }
      ADD_FAILURE() << "no failure";
    } catch (const program::RunTimeError& failure) {
      EXPECT_EQ(failure.ErrorNumber, program::kInputPastEnd);
    }
    recorded_.beforeRead = nullptr;
    // The second read hands over the bytes that are left, the third finds the end.
    ASSERT_EQ(recorded_.reads.size(), 3u);
    EXPECT_EQ(recorded_.reads[1].count, 100);
    EXPECT_EQ(recorded_.reads[2].count, 0);
  }
}

}  // namespace
}  // namespace patch
