// Fuzz target: the signature scan, the streamed copy with its passes, and the streamed passes
// alone, against the in-memory model.
//
// The first byte picks one of two runs (its lowest bit) and the sizes the engine cuts its files
// in (the bits above it: 0 gives the program's own sizes; otherwise small blocks, down to the
// longest text, and reads down to one byte):
// - even: a target of under 50 000 bytes (its size near 0 or a multiple of 4096 or 16384, from the
//   input), filled with zeros, noise, near misses of the texts or the input's own bytes, with
//   the signature, search and replacement texts (and pieces of them) planted at block ends,
//   back to back, inside one another and near the file's end. Then what the run does with it:
//   the signature scan, and the work copy with the three passes, going on from what the scan
//   kept, with the host taking all, none or part of the work file in calls of a few bytes (a
//   byte of the input after the plants picks which). Each must agree with the
//   model: each signature found or missing, each pass's finding and, when all found something,
//   the work file's bytes; the target is never changed and no channel stays open. An empty
//   target must be reported empty and deleted.
// - odd: a small file, a search text and a replacement at least as long from the input, and a
//   block just long enough for the text or a little longer, so that block ends fall everywhere:
//   the one pass streamed in pieces of every size gives the model's bytes for that block size.

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "patch/channels.h"
#include "patch/engine.h"
#include "patch/streaming_passes.h"
#include "platform/files/dos_files_posix.h"
#include "platform/files/host_calls_posix.h"
#include "platform/text_screen.h"
#include "program/run_time_error.h"
#include "tests/support/fakes.h"
#include "tests/support/faulty_host_calls.h"
#include "tests/support/fuzz_input.h"
#include "tests/support/patch_model.h"
#include "tests/support/temp_folder.h"

namespace patch {
namespace {

using fuzzing::FuzzInput;
using fuzzing::Printable;

// Drive C: in a temporary folder made once per process; every input rewrites its files. The
// host calls go through a fault seam that decides how much of the work file the host shares.
struct Drive {
  testsupport::TempFolder folder;
  platform::PosixHostCalls host;
  platform::FaultyHostCalls faulty{host};
  platform::PosixDosFiles files{faulty, folder.Path()};
  Channels channels{files};

  void Put(const std::string& name, const std::string& bytes) {
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FUZZ_CHECK(out.good(), "cannot write " << folder / name);
  }
  std::string Get(const std::string& name) { return folder.Read(name); }
  void Remove(const std::string& name) {
    std::error_code ignored;
    std::filesystem::remove(folder / name, ignored);
  }
};

Drive& TheDrive() {
  static Drive drive;
  return drive;
}

const std::string kDir = "C:\\";

// The first 1-based position at which two byte strings differ, or 0.
std::size_t FirstDifference(const std::string& a, const std::string& b) {
  for (std::size_t i = 0; i < a.size() || i < b.size(); ++i) {
    if (i >= a.size() || i >= b.size() || a[i] != b[i]) return i + 1;
  }
  return 0;
}

// The texts worth planting, all spelt out by the model: the two signatures, the three search
// texts and their replacements.
std::vector<std::string> PlantTexts() {
  std::vector<std::string> texts = testsupport::ModelSignatures();
  for (const testsupport::ModelRule& rule : testsupport::ModelRules()) {
    texts.push_back(rule.search);
    texts.push_back(rule.replacement);
  }
  return texts;
}

// A text to plant: whole, cut short, or with one byte changed (a near miss).
std::string PlantText(FuzzInput& input, const std::vector<std::string>& texts) {
  const unsigned choice = input.Byte();
  std::string text = texts[choice % texts.size()];
  switch ((choice >> 4) % 4) {
    case 0:
      text.resize(1 + input.Below(static_cast<unsigned>(text.size())));
      break;
    case 1:
      text[input.Below(static_cast<unsigned>(text.size()))] ^=
          static_cast<char>(1 + input.Below(255));
      break;
    default:
      break;
  }
  return text;
}

// Fills a file of size bytes with one of a few fillers.
std::string Filler(FuzzInput& input, std::size_t size, const std::vector<std::string>& texts) {
  std::string bytes(size, '\0');
  const unsigned mode = input.Byte();
  switch (mode % 4) {
    case 0:
      break;   // zeros
    case 1: {  // noise
      std::uint32_t state = 0x9E3779B9u ^ (mode << 8 | input.Byte());
      for (char& c : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = static_cast<char>(state >> 24);
      }
      break;
    }
    case 2: {  // one near miss after another: many false starts for the search
      std::string miss = texts[(mode >> 2) % texts.size()];
      miss.pop_back();
      for (std::size_t i = 0; i < size; ++i) bytes[i] = miss[i % miss.size()];
      break;
    }
    default: {  // the input's own bytes, over and over
      const std::string own = input.Bytes(1 + input.Below(64));
      if (own.empty()) break;
      for (std::size_t i = 0; i < size; ++i) bytes[i] = own[i % own.size()];
      break;
    }
  }
  return bytes;
}

// Plants texts until the input runs out: at the start, near a multiple of 4096 or 16384, near
// the end, right after the last plant, inside it, or anywhere; what passes the end is cut off.
void Plant(FuzzInput& input, std::string& bytes, const std::vector<std::string>& texts) {
  const std::int64_t size = static_cast<std::int64_t>(bytes.size());
  std::int64_t last = 0;
  std::int64_t lastLength = 1;
  for (int plants = 0; plants < 96 && !input.Empty(); ++plants) {
    const unsigned anchor = input.Byte();
    const std::string text = PlantText(input, texts);
    const std::int64_t length = static_cast<std::int64_t>(text.size());
    std::int64_t at = 0;
    switch (anchor % 8) {
      case 0:
        at = input.Byte();
        break;
      case 1:
        at = 4096 * (1 + (anchor >> 3) % 12) + input.Signed() / 2;
        break;
      case 2:
        at = 16384 * (1 + (anchor >> 3) % 3) + input.Signed() / 2;
        break;
      case 3:
        at = size - length + input.Signed() % 8;
        break;
      case 4:
        at = last + lastLength;
        break;
      case 5:
        at = last + 1 + input.Below(static_cast<unsigned>(lastLength + 8));
        break;
      case 6:
        at = last + input.Below(32);
        break;
      default:
        at = size > 0 ? input.Word() * 7919 % size : 0;
        break;
    }
    if (at < 0 || at >= size) continue;
    for (std::int64_t i = 0; i < length && at + i < size; ++i) {
      bytes[static_cast<std::size_t>(at + i)] = text[static_cast<std::size_t>(i)];
    }
    last = at;
    lastLength = length;
  }
}

void ExpectNoChannelOpen(Drive& drive, const char* after) {
  for (int channel = 1; channel <= kChannelCount; ++channel) {
    FUZZ_CHECK(!drive.channels.IsOpen(channel), "channel " << channel << " open after " << after);
  }
}

// The sizes picked by the bits of the first byte above the lowest.
EngineSizes Sizes(unsigned pick) {
  if (pick == 0) return {};
  return {.signatureBlock = 18 + static_cast<int>(pick % 7) * 5,
          .passBlock = 17 + static_cast<int>((pick / 7) % 6) * 9,
          .readChunk = 1 + static_cast<int>(pick % 5) * 11,
          .keptScan = pick % 3 == 0 ? 0 : static_cast<int>(pick % 11) * 23};
}

// How much of the work file the host takes, from a byte of the input: 0 as the file system
// does (all of it where it shares blocks, else nothing), 1 nothing (no clone, no copy_file_range),
// 2 a few bytes per call, as a kernel that stops short, 3 the same for a few calls and then nothing
// more (the rest is written).
std::string PlanSharing(platform::FaultyHostCalls& faulty, unsigned pick) {
  faulty.ClearFailures();
  faulty.copyLimit = 0;
  const unsigned mode = pick % 4;
  if (mode == 0) return "the host's own copy";
  if (mode == 1) {
    faulty.FailEvery(platform::HostCall::kCloneRange, EOPNOTSUPP);
    faulty.FailEvery(platform::HostCall::kCopyFileRange, ENOSYS);
    return "no copy by the host";
  }
  faulty.FailEvery(platform::HostCall::kCloneRange, EINVAL);  // copy_file_range takes over
  faulty.copyLimit = 1 + (pick >> 2) % 64;
  const std::string copies = "copies of " + std::to_string(faulty.copyLimit) + " bytes";
  if (mode == 2) return copies;
  const int calls = 1 + static_cast<int>((pick >> 2) % 5);
  faulty.FailNth(platform::HostCall::kCopyFileRange,
                 faulty.Count(platform::HostCall::kCopyFileRange) + calls + 1, EXDEV);
  return std::to_string(calls) + " " + copies + ", then none";
}

// The run's file work on one target.
void Run(Drive& drive, FuzzInput& input, const EngineSizes& sizes) {
  const std::vector<std::string> texts = PlantTexts();
  static constexpr std::int64_t kSizeAnchors[] = {0, 4096, 8192, 16384, 32768, 49152, 12288};
  const unsigned sizeChoice = input.Byte() % 8;
  std::int64_t size = 0;
  if (sizeChoice == 0) {
    size = input.Byte();
  } else if (sizeChoice == 7) {
    size = input.Word() % 50000;
  } else {
    size = kSizeAnchors[sizeChoice] + input.Signed();
  }
  std::string target = Filler(input, static_cast<std::size_t>(size), texts);
  Plant(input, target, texts);
  const std::string sharing = PlanSharing(drive.faulty, input.Byte());
  const std::string where = std::to_string(target.size()) + "-byte target, blocks " +
                            std::to_string(sizes.signatureBlock) + "/" +
                            std::to_string(sizes.passBlock) + ", reads " +
                            std::to_string(sizes.readChunk) + ", " +
                            std::to_string(sizes.keptScan) + " bytes of changes kept, " + sharing;

  drive.Remove(std::string(kWorkName));
  drive.Put(std::string(kTargetName), target);

  ScanKept kept;
  const std::array<Finding, 2> signatures = FindSignatures(drive.channels, kDir, sizes, {}, &kept);
  ExpectNoChannelOpen(drive, "FindSignatures");
  if (target.empty()) {
    FUZZ_CHECK(signatures[0] == Finding::kEmpty && signatures[1] == Finding::kEmpty,
               "an empty target was not reported empty");
    FUZZ_CHECK(!drive.folder.Exists(std::string(kTargetName)), "the empty target was not deleted");
    return;
  }
  for (std::size_t k = 0; k < 2; ++k) {
    const std::string& signature = testsupport::ModelSignatures()[k];
    const bool present = !testsupport::Occurrences(target, signature).empty();
    FUZZ_CHECK(
        signatures[k] == (present ? Finding::kFound : Finding::kMissing),
        where << ": " << Printable(signature) << " gave " << static_cast<int>(signatures[k]));
  }
  FUZZ_CHECK(drive.Get(std::string(kTargetName)) == target, where << ": the scan changed it");

  const Finding passes = CopyAndPatchWorkFile(drive.channels, kDir, sizes, {}, &kept);
  FUZZ_CHECK(drive.channels.IsOpen(kWorkChannel), where << ": the work file was not left open");
  drive.channels.CloseChannel(kWorkChannel);
  ExpectNoChannelOpen(drive, "CopyAndPatchWorkFile");
  const testsupport::PassesOutcome model = testsupport::ModelEveryPass(target, sizes.passBlock);
  std::string expected = model.bytes;
  const bool allFound = std::count(model.results.begin(), model.results.end(), 1) == 3;
  FUZZ_CHECK(passes == (allFound ? Finding::kFound : Finding::kMissing),
             where << ": the passes gave " << static_cast<int>(passes));
  if (!allFound) expected.resize(target.size());  // the growth is not written then
  const std::string work = drive.Get(std::string(kWorkName));
  FUZZ_CHECK(work == expected, where << ": the work file has " << work.size()
                                     << " bytes instead of " << expected.size()
                                     << ", first difference at "
                                     << FirstDifference(work, expected));
  FUZZ_CHECK(drive.Get(std::string(kTargetName)) == target, where << ": the passes changed it");
}

// One pass with a text and a replacement from the input over a small file, streamed in pieces
// of one size after another.
void SmallBlocks(FuzzInput& input) {
  const std::vector<std::string> texts = PlantTexts();
  std::string search;
  const unsigned textChoice = input.Byte();
  if (textChoice % 2 == 0) {
    search = texts[(textChoice >> 1) % texts.size()];
  } else {
    search = input.Bytes(1 + (textChoice >> 1) % 20);
    if (search.empty()) search = "a";
  }
  const int length = static_cast<int>(search.size());
  std::string replacement = input.Bytes(static_cast<std::size_t>(length) + input.Below(12));
  if (replacement.size() < search.size()) replacement.resize(search.size(), ' ');
  const int blockSize = length + static_cast<int>(input.Below(48));

  // The filler's near miss of this one text is the text itself: occurrences back to back.
  std::string file = Filler(input, input.Below(600), {search + "!"});
  const std::vector<std::string> plants = {search, replacement};
  Plant(input, file, plants);
  const std::string where = std::to_string(file.size()) + "-byte file, block " +
                            std::to_string(blockSize) + ", text " + Printable(search) +
                            ", replacement " + Printable(replacement);

  const testsupport::PassOutcome expected =
      testsupport::ModelPass(file, search, replacement, blockSize);
  const PatchRule rules[] = {{search, replacement}};
  for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{5},
                            static_cast<std::size_t>(blockSize), std::size_t{4096}}) {
    StreamingPasses pass(rules, blockSize);
    std::string streamed;
    std::string fromChanges = file;  // the file with only the changed spans taken from the stream
    auto take = [&] {
      const StreamingPasses::Settled settled = pass.TakeSettled();
      streamed += settled.bytes;
      for (const ByteSpan& span : settled.changed) {
        const auto begin = static_cast<std::size_t>(span.begin);
        const auto count = static_cast<std::size_t>(span.end - span.begin);
        if (fromChanges.size() < begin + count) fromChanges.resize(begin + count);
        fromChanges.replace(begin, count, streamed, begin, count);
      }
    };
    for (std::size_t at = 0; at < file.size(); at += chunk) {
      pass.Append(std::string_view(file).substr(at, chunk));
      take();
    }
    pass.Finish();
    take();
    FUZZ_CHECK(pass.Found(0) == (expected.result == 1),
               where << ", pieces of " << chunk << ": found " << pass.Found(0));
    FUZZ_CHECK(streamed == expected.bytes,
               where << ", pieces of " << chunk << ": " << streamed.size() << " bytes instead of "
                     << expected.bytes.size() << ", first difference at "
                     << FirstDifference(streamed, expected.bytes));
    FUZZ_CHECK(fromChanges == expected.bytes,
               where << ", pieces of " << chunk << ": a change outside the changed spans at "
                     << FirstDifference(fromChanges, expected.bytes));
  }
}

}  // namespace
}  // namespace patch

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace patch;
  FuzzInput input(data, size);
  Drive& drive = TheDrive();
  try {
    const unsigned first = input.Byte();
    if (first % 2 == 0) {
      Run(drive, input, Sizes(first >> 1));
    } else {
      SmallBlocks(input);
    }
  } catch (const program::RunTimeError& error) {
    FUZZ_CHECK(false, "run-time error " << error.ErrorNumber << " on a healthy file");
  } catch (const std::exception& error) {
    FUZZ_CHECK(false, "exception: " << error.what());
  }
  return 0;
}
