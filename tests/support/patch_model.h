// A plain in-memory model of what the program does to the bytes of its target: the signature
// test and the three search-and-overwrite passes, written without files, channels or a library
// search, so that the real engine can be checked against it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct ModelRule {
  std::string search;
  std::string replacement;
};

// "WFN Boss" and "Version 2.00 Rev A", in the order the run scans for them.
const std::vector<std::string>& ModelSignatures();
// The three patch rules in the order the run applies them, spelt out here on their own (not
// taken from the program) so that a slip in the program's table shows up as a difference.
const std::vector<ModelRule>& ModelRules();

// The size of the blocks a pass searches.
inline constexpr int kModelPassBlock = 16384;

// Every 1-based position at which text begins in bytes, left to right.
std::vector<std::int64_t> Occurrences(const std::string& bytes, const std::string& text);

struct PassOutcome {
  std::string bytes;                 // the file after the pass
  std::vector<std::int64_t> writes;  // 1-based positions written, in order
  std::int16_t result = 2;           // 1 when something was written, 2 when nothing was found
};

// One pass over file: blocks of blockSize bytes as read, every occurrence in the block as read
// gets the replacement written from its first byte, the next block starting L - 1 bytes before
// the end of the last write or one byte after the last L - 1 bytes of the block.
PassOutcome ModelPass(std::string file, const std::string& search, const std::string& replacement,
                      int blockSize = kModelPassBlock);

// The simple reading of a pass: every occurrence of search in the original bytes, left to
// right, gets the replacement. Equal to ModelPass on files without near collisions.
std::string ReplaceEveryOccurrence(std::string file, const std::string& search,
                                   const std::string& replacement);

struct PassesOutcome {
  std::string bytes;                  // the work file after the passes that ran
  std::vector<std::int16_t> results;  // one per pass run; the run stops after the first 2
};

// The three passes over the work copy, in order, as the run makes them.
PassesOutcome ModelPasses(const std::string& work);
// All three passes, each over what the one before left whatever that one found, with blocks
// of blockSize: results holds three.
PassesOutcome ModelEveryPass(const std::string& work, int blockSize = kModelPassBlock);

enum class ModelEnd {
  kPatched,           // the target now holds the patched bytes, the backup the original
  kNoFirstSignature,  // "WFN Boss" missing: nothing changes
  kWrongVersion,      // "Version 2.00 Rev A" missing: nothing changes
  kPassFoundNothing,  // a pass found nothing: the work copy is discarded, nothing changes
};

struct RunOutcome {
  ModelEnd end = ModelEnd::kPatched;
  std::string target;  // what WFNBOSS.EXE holds afterwards
};

// The whole run on a non-empty target, as far as file contents go.
RunOutcome ModelRun(const std::string& target);

// The sample target with every option left as it is, and what the model run makes of it; made
// once for all the tests of a binary.
const std::string& SampleOriginal();
const std::string& SamplePatched();

}  // namespace testsupport
