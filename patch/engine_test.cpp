#include "patch/engine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "patch/run_time_error.h"
#include "platform/console.h"
#include "platform/dos_files_posix.h"
#include "platform/fakes.h"
#include "platform/host_calls.h"
#include "tests/support/faulty_host_calls.h"
#include "tests/support/patch_model.h"
#include "tests/support/sample_target.h"

namespace patch {
namespace {

using platform::HostCall;
using testsupport::MakeSampleTarget;
using testsupport::ModelPass;
using testsupport::Occurrences;
using testsupport::SampleOptions;

// A transfer as the file saw it: 1-based first byte and the count of bytes moved.
struct Transfer {
  std::int64_t first;
  std::int64_t count;
  bool operator==(const Transfer&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Transfer& transfer) {
  return out << "{" << transfer.first << ", " << transfer.count << "}";
}

// The real host calls, with every read and write recorded as it reached the file.
class RecordingHostCalls : public platform::PosixHostCalls {
 public:
  std::int64_t Pread(int fd, void* data, std::size_t size, std::int64_t offset) override {
    const std::int64_t count = PosixHostCalls::Pread(fd, data, size, offset);
    reads.push_back({offset + 1, count});
    return count;
  }
  std::int64_t Pwrite(int fd, const void* data, std::size_t size, std::int64_t offset) override {
    const std::int64_t count = PosixHostCalls::Pwrite(fd, data, size, offset);
    writes.push_back({offset + 1, count});
    return count;
  }
  void Forget() {
    reads.clear();
    writes.clear();
  }
  std::vector<Transfer> reads;
  std::vector<Transfer> writes;
};

// What FatalExit was asked for; thrown, because FatalExit does not return.
struct FatalExitCalled {
  std::string dir;
  std::int16_t code;
  bool channelsClosed;
};

std::string MakeFolder() {
  char pattern[] = "/tmp/engine_test.XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) std::abort();
  return made;
}

const PatchRule& Rule(int pass) { return kPatchRules[pass - 1]; }

// Filler of size bytes with text planted at each 1-based position and nothing else.
std::string WithPlants(std::int64_t size, const std::string& text,
                       const std::vector<std::int64_t>& positions, std::uint64_t seed = 7) {
  SampleOptions options{
      .size = size, .seed = seed, .plantSignatures = false, .copiesOfEachRule = 0, .plants = {}};
  for (std::int64_t position : positions) options.plants.push_back({text, position});
  return MakeSampleTarget(options);
}

// Drive C: in a fresh temporary folder, with the engine's collaborators around it. The host
// calls are the real ones, recorded, behind a FaultyHostCalls that fails nothing until asked.
class EngineTest : public ::testing::Test {
 protected:
  ~EngineTest() override {
    channels_.CloseAllChannels();
    std::filesystem::remove_all(folder_);
  }

  std::string HostPath(const std::string& name) const { return folder_ + "/" + name; }
  void Put(const std::string& name, const std::string& bytes) {
    testsupport::WriteHostFile(HostPath(name), bytes);
  }
  std::string Get(const std::string& name) const {
    return testsupport::ReadHostFile(HostPath(name));
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(HostPath(name)); }

  // The 1-based positions OverlappingBlockScan reports for text in the file name.
  std::vector<std::int64_t> Scan(const std::string& name, std::string_view text, int blockSize) {
    std::vector<std::int64_t> positions;
    channels_.OpenBinary(dir_ + name, 1);
    OverlappingBlockScan(channels_, 1, text, blockSize,
                         [&](std::int32_t position) { positions.push_back(position); });
    channels_.CloseChannel(1);
    return positions;
  }

  // One pass over work as FONTMEND.TMP, checked against the model: the bytes, the result
  // (whatever the variable held before) and the positions written.
  void ExpectPassAsModel(const std::string& work, int pass) {
    const testsupport::ModelRule& modelRule = testsupport::ModelRules()[pass - 1];
    const testsupport::PassOutcome expected =
        ModelPass(work, modelRule.search, modelRule.replacement);
    Put("FONTMEND.TMP", work);
    recorded_.Forget();
    std::int16_t result = expected.result == kPassPatched ? kPassFoundNothing : kPassPatched;
    PatchWorkFile(context_, dir_, Rule(pass).search, Rule(pass).replacement, result);
    EXPECT_EQ(result, expected.result);
    EXPECT_FALSE(channels_.IsOpen(1));
    const std::string patched = Get("FONTMEND.TMP");
    EXPECT_EQ(patched.size(), expected.bytes.size());
    EXPECT_TRUE(patched == expected.bytes) << "the pass and the model differ";
    std::vector<std::int64_t> written;
    for (const Transfer& write : recorded_.writes) written.push_back(write.first);
    EXPECT_EQ(written, expected.writes);
  }

  const std::string folder_ = MakeFolder();
  const std::string dir_ = "C:\\";
  RecordingHostCalls recorded_;
  platform::FaultyHostCalls host_{recorded_};
  platform::PosixDosFiles files_{host_, folder_};
  Channels channels_{files_};
  platform::TextScreen screen_;
  platform::RecordingDisplay display_;
  EngineContext context_{
      channels_, screen_, display_, [this](const std::string& dir, std::int16_t code) {
        throw FatalExitCalled{dir, code, !channels_.IsOpen(1) && !channels_.IsOpen(2)};
      }};
};

// Occurrences at the edges of blocks: the last that fits in a block, the first that straddles
// its end, one ending at the block's last byte, one ending at the file's last byte.
TEST_F(EngineTest, ScanFindsEveryOccurrenceOnceAtBlockEdges) {
  const std::string wfn = "WFN Boss";                // L = 8
  const std::string version = "Version 2.00 Rev A";  // L = 18
  const std::string unique = "/UniqueID ";           // L = 10
  struct Case {
    std::int64_t size;
    int blockSize;
    std::string text;
    std::vector<std::int64_t> positions;
  };
  const Case cases[] = {
      {10000, 4096, wfn, {4089}},
      {10000, 4096, wfn, {4090}},
      {10000, 4096, wfn, {4096}},
      {10000, 4096, wfn, {4097}},
      {10000, 4096, wfn, {1, 4081, 4089, 8171, 8179, 9993}},
      {4097, 4096, wfn, {4090}},  // the block before ends one byte short of the end
      {4104, 4096, wfn, {4097}},
      {8, 4096, wfn, {1}},
      {7, 4096, wfn, {}},
      {10000, 4096, version, {4079, 8159, 9983}},
      {10000, 4096, version, {4080}},
      {50000, 16384, unique, {16375, 32750, 49991}},
      {50000, 16384, unique, {16376, 32751}},
      {50000, 16384, unique, {16384, 32768}},
      {50000, 16384, unique, {16385}},
      {50000, 16384, unique, {16365, 16375}},  // back to back, the second at the block's end
      {50000, 16384, unique, {16367, 16377}},  // the second straddling the block's end
      {16384, 16384, unique, {16375}},
      {16385, 16384, unique, {16376}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " in " + std::to_string(c.size) + " bytes, block " +
                 std::to_string(c.blockSize) + ", first at " +
                 (c.positions.empty() ? "-" : std::to_string(c.positions[0])));
    const std::string bytes = WithPlants(c.size, c.text, c.positions);
    ASSERT_EQ(Occurrences(bytes, c.text), c.positions);
    Put("WFNBOSS.EXE", bytes);
    EXPECT_EQ(Scan("WFNBOSS.EXE", c.text, c.blockSize), c.positions);
  }
}

// Files made of the text's own bytes, where its first byte is everywhere and most places that
// start like it are not it.
TEST_F(EngineTest, ScanFindsTextsAmongTheirOwnBytes) {
  std::vector<std::string> texts(std::begin(kSignatures), std::end(kSignatures));
  for (const PatchRule& rule : kPatchRules) texts.emplace_back(rule.search);
  std::uint64_t state = 12345;
  for (const std::string& text : texts) {
    for (int blockSize : {kScanBlockSize, kPatchBlockSize}) {
      SCOPED_TRACE(text + ", block " + std::to_string(blockSize));
      std::string bytes;
      while (bytes.size() < 50000) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const std::uint64_t pick = state >> 33;
        // Mostly the first byte, sometimes the whole text or the text less its last byte.
        if (pick % 50 == 0) {
          bytes += text;
        } else if (pick % 50 == 1) {
          bytes += text.substr(0, text.size() - 1);
        } else {
          bytes += text[pick % 3 == 0 ? (pick >> 8) % text.size() : 0];
        }
      }
      Put("WFNBOSS.EXE", bytes);
      const std::vector<std::int64_t> expected = Occurrences(bytes, text);
      EXPECT_GT(expected.size(), 100u);
      EXPECT_EQ(Scan("WFNBOSS.EXE", text, blockSize), expected);
    }
  }
}

TEST_F(EngineTest, FindSignatureAgreesWithTheModelOnGeneratedTargets) {
  for (std::uint64_t seed = 1; seed <= 24; ++seed) {
    SampleOptions options{.size = 1000 + static_cast<std::int64_t>(seed * 7919 % 60000),
                          .seed = seed,
                          .plantSignatures = seed % 3 != 0,
                          .copiesOfEachRule = 1,
                          .plants = {}};
    if (seed % 4 == 1) options.plants.push_back({"WFN Boss", 4090});
    if (seed % 4 == 2) options.plants.push_back({"Version 2.00 Rev A", 4096 - 17 + 1});
    const std::string bytes = MakeSampleTarget(options);
    Put("WFNBOSS.EXE", bytes);
    for (std::string_view text : kSignatures) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::string(text));
      const bool present = !Occurrences(bytes, std::string(text)).empty();
      std::int16_t status = present ? kSignatureMissing : kSignatureFound;
      FindSignature(context_, dir_, text, status);
      EXPECT_EQ(status, present ? kSignatureFound : kSignatureMissing);
      EXPECT_FALSE(channels_.IsOpen(1));
    }
    EXPECT_EQ(Get("WFNBOSS.EXE"), bytes);
  }
}

// Two occurrences of one search text, the second right after the first, slid across the end of
// the first block: found together in one block, or the second missed because the next block
// starts after it, exactly as the model has it.
TEST_F(EngineTest, BackToBackOccurrencesAcrossTheBlockEndMatchTheModel) {
  for (int pass = 1; pass <= 3; ++pass) {
    const std::string search(Rule(pass).search);
    const std::int64_t length = static_cast<std::int64_t>(search.size());
    for (std::int64_t first = kPatchBlockSize - 2 * length - 14;
         first <= kPatchBlockSize - length + 2; ++first) {
      SCOPED_TRACE("pass " + std::to_string(pass) + ", first at " + std::to_string(first));
      ExpectPassAsModel(WithPlants(40000, search, {first, first + length}), pass);
    }
  }
}

TEST_F(EngineTest, PassTwiceInARowLeavesThirtyOneBlanksOrTheSecondUnhandled) {
  const std::string search(Rule(2).search);
  {
    SCOPED_TRACE("both in one block");
    const std::string work = WithPlants(20000, search, {5000, 5010});
    ExpectPassAsModel(work, 2);
    const std::string patched = Get("FONTMEND.TMP");
    EXPECT_EQ(patched.substr(4999, 31), std::string(31, ' '));
    EXPECT_EQ(patched.substr(5030), work.substr(5030));
    EXPECT_EQ(recorded_.writes, (std::vector<Transfer>{{5000, 21}, {5010, 21}}));
  }
  {
    SCOPED_TRACE("the second runs past the block's end");
    const std::string work = WithPlants(40000, search, {16367, 16377});
    ExpectPassAsModel(work, 2);
    const std::string patched = Get("FONTMEND.TMP");
    EXPECT_EQ(patched.substr(16366, 21), std::string(21, ' '));
    EXPECT_EQ(patched.substr(16387), work.substr(16387));
    EXPECT_EQ(recorded_.writes, (std::vector<Transfer>{{16367, 21}}));
  }
}

TEST_F(EngineTest, PassAtTheFileEdges) {
  struct Case {
    const char* name;
    int pass;
    std::string work;
    std::string expected;
    std::int16_t result;
  };
  const std::string filler = WithPlants(100, "", {});
  const std::string search1(Rule(1).search);
  const std::string replacement1(Rule(1).replacement);
  const std::string search3(Rule(3).search);
  const std::string replacement3(Rule(3).replacement);
  const Case cases[] = {
      // The replacement runs 4 bytes past the end; the added bytes are not searched.
      {"ends with the text", 1, filler + search1, filler + replacement1, kPassPatched},
      {"exactly the text", 3, search3, replacement3, kPassPatched},
      {"shorter than the text", 3, search3.substr(0, 16), search3.substr(0, 16), kPassFoundNothing},
      {"one byte", 2, "/", "/", kPassFoundNothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectPassAsModel(c.work, c.pass);
    EXPECT_EQ(Get("FONTMEND.TMP"), c.expected);
  }
}

// Ordinary generated files, the three passes one after the other: the model, and also the
// simple reading (every occurrence of the bytes before the pass replaced, left to right).
TEST_F(EngineTest, ThreePassesMatchTheModelAndTheSimpleReading) {
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    SampleOptions options{.size = 20000 + static_cast<std::int64_t>(seed * 104729 % 150000),
                          .seed = seed,
                          .plantSignatures = true,
                          .copiesOfEachRule = static_cast<int>(1 + seed % 6),
                          .plants = {}};
    // One of each at a block edge, where the next block starts after a write.
    options.plants.push_back({std::string(Rule(1 + seed % 3).search), 16384 - 3});
    std::string work = MakeSampleTarget(options);
    for (int pass = 1; pass <= 3; ++pass) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", pass " + std::to_string(pass));
      ExpectPassAsModel(work, pass);
      const testsupport::ModelRule& rule = testsupport::ModelRules()[pass - 1];
      work = testsupport::ReplaceEveryOccurrence(work, rule.search, rule.replacement);
      EXPECT_TRUE(Get("FONTMEND.TMP") == work) << "the pass and the simple reading differ";
    }
  }
}

// The block positions as the file sees them, for the scan, the copy and the pass.
TEST_F(EngineTest, BlocksStartWhereTheWorkedExamplesSay) {
  struct Case {
    const char* name;
    std::string bytes;
    int pass;  // 0: FindSignature of "WFN Boss"; -1: CopyToWorkFile
    std::vector<Transfer> reads;
    std::vector<Transfer> writes;
  };
  const std::string unique(Rule(2).search);
  const std::string pass1(Rule(1).search);
  const std::string pass3(Rule(3).search);
  // clang-format off
  const Case cases[] = {
      {"scan of 10000 bytes", WithPlants(10000, "", {}), 0,
       {{1, 4096}, {4090, 4096}, {8179, 1822}}, {}},
      {"scan ending on the text", WithPlants(4097, "WFN Boss", {4090}), 0,
       {{1, 4096}, {4090, 8}}, {}},
      {"scan of exactly the text", "WFN Boss", 0, {{1, 8}}, {}},
      {"scan of a shorter file", "WFN Bos", 0, {}, {}},
      {"copy of 40000 bytes", WithPlants(40000, "", {}), -1,
       {{1, 16384}, {16385, 16384}, {32769, 7232}}, {{1, 16384}, {16385, 16384}, {32769, 7232}}},
      {"copy of 32768 bytes", WithPlants(32768, "", {}), -1,
       {{1, 16384}, {16385, 16384}}, {{1, 16384}, {16385, 16384}}},
      {"pass 2 over 20000 bytes", WithPlants(20000, unique, {5000}), 2,
       {{1, 16384}, {5012, 14989}}, {{5000, 21}}},
      // After an occurrence near a block's start the next block begins 5, 12 or 8 bytes on.
      {"pass 1 near the start", WithPlants(20000, pass1, {100}), 1,
       {{1, 16384}, {105, 16384}, {16473, 3528}}, {{100, 21}}},
      {"pass 2 near the start", WithPlants(20000, unique, {100}), 2,
       {{1, 16384}, {112, 16384}, {16487, 3514}}, {{100, 21}}},
      {"pass 3 near the start", WithPlants(20000, pass3, {100}), 3,
       {{1, 16384}, {108, 16384}, {16476, 3525}}, {{100, 24}}},
  };
  // clang-format on

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put("WFNBOSS.EXE", c.bytes);
    Put("FONTMEND.TMP", c.bytes);
    std::int16_t status = 0;
    if (c.pass == 0) {
      recorded_.Forget();
      FindSignature(context_, dir_, kSignatures[0], status);
    } else if (c.pass < 0) {
      recorded_.Forget();
      CopyToWorkFile(context_, dir_);
      EXPECT_EQ(Get("FONTMEND.TMP"), c.bytes);
    } else {
      recorded_.Forget();
      PatchWorkFile(context_, dir_, Rule(c.pass).search, Rule(c.pass).replacement, status);
    }
    EXPECT_EQ(recorded_.reads, c.reads);
    EXPECT_EQ(recorded_.writes, c.writes);
  }
}

// An empty or missing file is deleted and the run ends with the routine's own words.
TEST_F(EngineTest, EmptyFileStops) {
  enum Routine { kFind, kCopy, kPatch };
  struct Case {
    Routine routine;
    bool present;  // an empty file is there; else it is missing
  };
  const Case cases[] = {{kFind, true},  {kFind, false}, {kCopy, true},
                        {kCopy, false}, {kPatch, true}, {kPatch, false}};
  const std::string target = WithPlants(5000, "WFN Boss", {10});
  for (const Case& c : cases) {
    const std::string empty = c.routine == kPatch ? "FONTMEND.TMP" : "WFNBOSS.EXE";
    SCOPED_TRACE(empty + (c.present ? " empty" : " missing"));
    std::filesystem::remove(HostPath("WFNBOSS.EXE"));
    std::filesystem::remove(HostPath("FONTMEND.TMP"));
    if (c.routine == kPatch) Put("WFNBOSS.EXE", target);
    if (c.present) Put(empty, "");
    screen_.Fill({'#', 0x1E});
    screen_.cursor() = {5, 9, true, {}};
    const int beepsBefore = display_.beeps;
    std::int16_t status = 123;

    if (c.routine == kFind) {
      try {
        FindSignature(context_, dir_, kSignatures[0], status);
        ADD_FAILURE() << "FindSignature returned";
      } catch (const FatalExitCalled& exit) {
        EXPECT_EQ(exit.dir, dir_);
        EXPECT_EQ(exit.code, 4);
        EXPECT_TRUE(exit.channelsClosed);
      }
      EXPECT_EQ(screen_.At(1, 1).character, '#');  // FatalExit draws its own screen
    } else {
      try {
        if (c.routine == kCopy) {
          CopyToWorkFile(context_, dir_);
        } else {
          PatchWorkFile(context_, dir_, Rule(1).search, Rule(1).replacement, status);
        }
        ADD_FAILURE() << "the routine returned";
      } catch (const platform::ProgramEnd& end) {
        EXPECT_EQ(end.status, static_cast<int>(platform::ExitStatus::kNotPatched));
      }
      const std::string line =
          c.routine == kCopy ? "Program Aborted - File Not Found" : "File Not Found";
      EXPECT_EQ(screen_.RowCharacters(1), line + std::string(80 - line.size(), ' '));
      EXPECT_EQ(screen_.RowCharacters(2), std::string(80, ' '));
      EXPECT_EQ(screen_.At(25, 80), (platform::Cell{' ', platform::kDefaultAttr}));
      EXPECT_EQ(screen_.cursor().row, 2);
      EXPECT_EQ(screen_.cursor().column, 1);
      EXPECT_FALSE(channels_.IsOpen(1));
      EXPECT_FALSE(channels_.IsOpen(2));
    }
    EXPECT_FALSE(Exists(empty));
    EXPECT_EQ(display_.beeps - beepsBefore, c.routine == kPatch ? 1 : 0);
    EXPECT_EQ(status, 123);
    if (c.routine == kPatch) {
      EXPECT_EQ(Get("WFNBOSS.EXE"), target);
    } else {
      EXPECT_FALSE(Exists("FONTMEND.TMP"));
    }
  }
}

TEST_F(EngineTest, CopyEmptiesAnOldLongerWorkFile) {
  const std::string target = WithPlants(40000, "WFN Boss", {4090});
  Put("WFNBOSS.EXE", target);
  Put("FONTMEND.TMP", WithPlants(100000, "/UniqueID ", {39995}, 99));
  CopyToWorkFile(context_, dir_);
  EXPECT_EQ(Get("FONTMEND.TMP"), target);
  EXPECT_FALSE(channels_.IsOpen(1));
  EXPECT_FALSE(channels_.IsOpen(2));
}

TEST_F(EngineTest, ReadOnlyTargetIsStillScannedAndCopied) {
  const std::string target = MakeSampleTarget({});
  Put("WFNBOSS.EXE", target);
  std::filesystem::permissions(HostPath("WFNBOSS.EXE"), std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::group_read |
                                                            std::filesystem::perms::others_read);
  for (std::string_view text : kSignatures) {
    std::int16_t status = kSignatureMissing;
    FindSignature(context_, dir_, text, status);
    EXPECT_EQ(status, kSignatureFound) << text;
  }
  CopyToWorkFile(context_, dir_);
  EXPECT_EQ(Get("FONTMEND.TMP"), target);
  std::int16_t result = kPassFoundNothing;
  PatchWorkFile(context_, dir_, Rule(1).search, Rule(1).replacement, result);
  EXPECT_EQ(result, kPassPatched);
  EXPECT_EQ(Get("WFNBOSS.EXE"), target);
}

// Failures reach the caller as RunTimeErrors; the routine closes nothing itself, the target is
// never written, and the work file stays as the failure left it.
TEST_F(EngineTest, FailuresLeaveTheTargetUnchanged) {
  const std::string target = WithPlants(60000, std::string(Rule(2).search), {100, 20000, 40000});
  const std::string oldWork = "an earlier work file";
  struct Case {
    const char* name;
    bool copy;          // CopyToWorkFile, else pass 2 over a copy of the target
    bool readOnlyWork;  // FONTMEND.TMP read-only, else the third (second) pwrite fails
    int number;
    std::string work;  // FONTMEND.TMP afterwards
    std::int16_t result;
  };
  std::string patchedOnce = target;
  patchedOnce.replace(99, 21, std::string(21, ' '));
  const Case cases[] = {
      {"disk full during the copy", true, false, 61, target.substr(0, 32768), 0},
      {"read-only work file at the copy", true, true, 75, oldWork, 0},
      {"disk full at the second replacement", false, false, 61, patchedOnce, kPassPatched},
      {"read-only work file at the pass", false, true, 75, target, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    channels_.CloseAllChannels();
    host_.ClearFailures();
    std::filesystem::remove(HostPath("FONTMEND.TMP"));
    Put("WFNBOSS.EXE", target);
    Put("FONTMEND.TMP", c.copy ? oldWork : target);
    if (c.readOnlyWork) {
      chmod(HostPath("FONTMEND.TMP").c_str(), 0444);
    } else {
      host_.FailNth(HostCall::kPwrite, host_.Count(HostCall::kPwrite) + (c.copy ? 3 : 2), ENOSPC);
    }
    std::int16_t result = 0;
    try {
      if (c.copy) {
        CopyToWorkFile(context_, dir_);
      } else {
        PatchWorkFile(context_, dir_, Rule(2).search, Rule(2).replacement, result);
      }
      ADD_FAILURE() << "no failure";
    } catch (const RunTimeError& failure) {
      EXPECT_EQ(failure.ErrorNumber, c.number);
    }
    EXPECT_TRUE(channels_.IsOpen(1));
    EXPECT_EQ(result, c.result);
    EXPECT_TRUE(Get("WFNBOSS.EXE") == target);
    EXPECT_TRUE(Get("FONTMEND.TMP") == c.work);
  }
}

}  // namespace
}  // namespace patch
