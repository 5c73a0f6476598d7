// Fuzz target: the block scan and the passes on real files, against the in-memory model.
//
// The first byte picks one of two runs:
// - even: a target of under 50 000 bytes (its size near 0 or a multiple of 4096 or 16384, from the
//   input), filled with zeros, noise, near misses of the texts or the input's own bytes, with
//   the signature, search and replacement texts (and pieces of them) planted at block ends,
//   back to back, inside one another and near the file's end. Then what the run does with it:
//   both signature scans, the scan itself for every text, the work copy and the three passes,
//   with the real block sizes. Each must agree with the model: the status, every occurrence's
//   position, the copied bytes, and each pass's bytes, result and written positions; the target
//   is never changed and no channel stays open. An empty target must end through FatalExit 4.
// - odd: a small file, a search text and a replacement at least as long from the input, and a
//   block just long enough for the text or a little longer, so that block ends fall everywhere:
//   the scan without writes finds exactly the occurrences, and with a write at each one it
//   gives the model's bytes and positions for that block size.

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
#include "patch/run_time_error.h"
#include "platform/console.h"
#include "platform/dos_files_posix.h"
#include "platform/fakes.h"
#include "platform/host_calls.h"
#include "platform/temp_folder.h"
#include "platform/text_screen.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/patch_model.h"

namespace patch {
namespace {

using fuzzing::FuzzInput;
using fuzzing::Printable;
using Positions = std::vector<std::int64_t>;

// The real host calls, with the 1-based first byte of every write recorded.
class RecordingHostCalls : public platform::PosixHostCalls {
 public:
  std::int64_t Pwrite(int fd, const void* data, std::size_t size, std::int64_t offset) override {
    writes.push_back(offset + 1);
    return PosixHostCalls::Pwrite(fd, data, size, offset);
  }
  Positions writes;
};

// What the FatalExit of a test run was asked for; thrown, since FatalExit does not return.
struct FatalExitCalled {
  std::string dir;
  std::int16_t code;
};

// Drive C: in a temporary folder made once per process; every input rewrites its files.
struct Drive {
  platform::TempFolder folder;
  RecordingHostCalls host;
  platform::PosixDosFiles files{host, folder.Path()};
  Channels channels{files};
  platform::TextScreen screen;
  platform::RecordingDisplay display;
  EngineContext context{channels, screen, display, [](const std::string& dir, std::int16_t code) {
                          throw FatalExitCalled{dir, code};
                        }};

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

std::string List(const Positions& positions) {
  std::string out;
  for (std::size_t i = 0; i < positions.size() && i < 12; ++i) {
    out += (i ? " " : "") + std::to_string(positions[i]);
  }
  if (positions.size() > 12) out += " ... (" + std::to_string(positions.size()) + ")";
  return "{" + out + "}";
}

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

// The positions OverlappingBlockScan reports on channel 1; with a replacement, written at each.
Positions Scan(Drive& drive, const std::string& name, std::string_view text, int blockSize,
               const std::string* replacement = nullptr) {
  Positions positions;
  drive.channels.OpenBinary(kDir + name, 1);
  OverlappingBlockScan(drive.channels, 1, text, blockSize, [&](std::int32_t position) {
    positions.push_back(position);
    if (replacement) drive.channels.WriteAt(1, position, *replacement);
  });
  drive.channels.CloseChannel(1);
  return positions;
}

void ExpectNoChannelOpen(Drive& drive, const char* after) {
  for (int channel = 1; channel <= kChannelCount; ++channel) {
    FUZZ_CHECK(!drive.channels.IsOpen(channel), "channel " << channel << " open after " << after);
  }
}

// The run's file work on one target, with the real block sizes.
void Run(Drive& drive, FuzzInput& input) {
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
  const std::string where = std::to_string(target.size()) + "-byte target";

  drive.Remove(std::string(kWorkName));
  drive.Put(std::string(kTargetName), target);

  for (std::size_t scan = 0; scan < 2; ++scan) {
    const std::string& signature = testsupport::ModelSignatures()[scan];
    std::int16_t status = static_cast<std::int16_t>(-1 - static_cast<int>(scan));
    try {
      FindSignature(drive.context, kDir, kSignatures[scan], status);
    } catch (const FatalExitCalled& exit) {
      FUZZ_CHECK(target.empty() && exit.code == 4 && exit.dir == kDir,
                 where << ": FatalExit " << exit.code << " for " << exit.dir);
      FUZZ_CHECK(!drive.folder.Exists(std::string(kTargetName)),
                 "the empty target was not deleted");
      ExpectNoChannelOpen(drive, "the empty-target stop");
      return;
    }
    FUZZ_CHECK(!target.empty(), "an empty target was scanned, status " << status);
    const bool present = !testsupport::Occurrences(target, signature).empty();
    FUZZ_CHECK(status == (present ? kSignatureFound : kSignatureMissing),
               where << ": " << Printable(signature) << " gave the status " << status);
    ExpectNoChannelOpen(drive, "FindSignature");
  }

  // Every occurrence of every text, once, left to right, in the target's scan blocks.
  for (const std::string& text : texts) {
    const Positions found = Scan(drive, std::string(kTargetName), text, kScanBlockSize);
    const Positions expected = testsupport::Occurrences(target, text);
    FUZZ_CHECK(found == expected, where << ": " << Printable(text) << " found at " << List(found)
                                        << " instead of " << List(expected));
  }
  FUZZ_CHECK(drive.Get(std::string(kTargetName)) == target, where << ": the scans changed it");

  CopyToWorkFile(drive.context, kDir);
  ExpectNoChannelOpen(drive, "CopyToWorkFile");
  std::string work = drive.Get(std::string(kWorkName));
  FUZZ_CHECK(work == target, where << ": the copy has " << work.size()
                                   << " bytes, first difference at "
                                   << FirstDifference(work, target));

  for (std::size_t pass = 0; pass < 3; ++pass) {
    const testsupport::ModelRule& rule = testsupport::ModelRules()[pass];
    const testsupport::PassOutcome expected =
        testsupport::ModelPass(work, rule.search, rule.replacement);
    std::int16_t result = static_cast<std::int16_t>(-7 - static_cast<int>(pass));
    drive.host.writes.clear();
    PatchWorkFile(drive.context, kDir, kPatchRules[pass].search, kPatchRules[pass].replacement,
                  result);
    ExpectNoChannelOpen(drive, "PatchWorkFile");
    const std::string patched = drive.Get(std::string(kWorkName));
    FUZZ_CHECK(result == expected.result, where << ", pass " << pass + 1 << ": result " << result
                                                << ", not " << expected.result);
    FUZZ_CHECK(drive.host.writes == expected.writes,
               where << ", pass " << pass + 1 << ": wrote at " << List(drive.host.writes)
                     << " instead of " << List(expected.writes));
    FUZZ_CHECK(patched == expected.bytes, where << ", pass " << pass + 1 << ": " << patched.size()
                                                << " bytes instead of " << expected.bytes.size()
                                                << ", first difference at "
                                                << FirstDifference(patched, expected.bytes));
    work = patched;
  }
  FUZZ_CHECK(drive.Get(std::string(kTargetName)) == target, where << ": the passes changed it");
}

// The scan itself on a small file with small blocks and texts from the input.
void SmallBlocks(Drive& drive, FuzzInput& input) {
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

  const std::string name = "SCAN.BIN";
  drive.Put(name, file);
  const Positions found = Scan(drive, name, search, blockSize);
  const Positions occurrences = testsupport::Occurrences(file, search);
  FUZZ_CHECK(found == occurrences,
             where << ": found at " << List(found) << " instead of " << List(occurrences));

  const testsupport::PassOutcome expected =
      testsupport::ModelPass(file, search, replacement, blockSize);
  const Positions written = Scan(drive, name, search, blockSize, &replacement);
  const std::string patched = drive.Get(name);
  FUZZ_CHECK(written == expected.writes,
             where << ": wrote at " << List(written) << " instead of " << List(expected.writes));
  FUZZ_CHECK(patched == expected.bytes, where << ": " << patched.size() << " bytes instead of "
                                              << expected.bytes.size() << ", first difference at "
                                              << FirstDifference(patched, expected.bytes));
  ExpectNoChannelOpen(drive, "the scans");
}

}  // namespace
}  // namespace patch

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace patch;
  FuzzInput input(data, size);
  Drive& drive = TheDrive();
  try {
    if (input.Byte() % 2 == 0) {
      Run(drive, input);
    } else {
      SmallBlocks(drive, input);
    }
  } catch (const RunTimeError& error) {
    FUZZ_CHECK(false, "run-time error " << error.ErrorNumber << " on a healthy file");
  } catch (const platform::ProgramEnd& end) {
    FUZZ_CHECK(false, "the run ended with status " << end.status << " on a healthy file");
  } catch (const std::exception& error) {
    FUZZ_CHECK(false, "exception: " << error.what());
  }
  return 0;
}
