#include "tests/support/patch_model.h"

#include <algorithm>
#include <cstddef>

#include "tests/support/sample_target.h"

// Why ModelPass gives the bytes the real pass gives.
//
// The real pass reads its file in blocks through an unbuffered channel and searches each block
// as it was read; writes made while a block is searched go to the file, not to the block. After
// a block, the next one starts L - 1 bytes before the position that follows the last byte read
// or written (L being the length of the search text), and the pass goes on while at least L
// bytes of the length taken at the start remain from there. ModelPass does exactly that on a
// string: the string is the file, the copy taken before any write is the block as read, and the
// index after the last write (or after the block) gives the next block's start. Everything is
// compared byte by byte, so no library search stands between the model and the rules.
//
// Why, on an ordinary file, this is the simple reading "every occurrence in the original bytes
// gets the replacement, left to right" (ReplaceEveryOccurrence):
// - No search or signature text has a proper beginning that equals its own ending, so two
//   occurrences of one text never overlap, and an occurrence never lies whole in the L - 1 bytes
//   that two consecutive blocks share: each one is met once in some block.
// - Writes go left to right (each block starts after the last write's first byte), so the bytes
//   a block holds beyond the earlier writes are the original bytes.
// - No replacement holds the start of its search text past its first byte, so the part of a
//   replacement that the next block reads again never starts an occurrence.
// What breaks the equality is a near collision: a second occurrence that begins inside the bytes
// the first occurrence's replacement covers. When both lie whole in one block, both are found
// in the block as read and both get their replacement (pass 2's text twice in a row gives 31
// blanks); when the second one runs past the end of the block, the next block starts after its
// first byte and it is never handled (it lies inside the first replacement). ModelPass
// reproduces both because it keeps the block boundaries.
//
// Bytes that a replacement adds past the end of the file are never searched: the pass keeps the
// length taken at its start, and once a write reaches past that end fewer than L bytes remain.

namespace testsupport {

const std::vector<std::string>& ModelSignatures() {
  static const std::vector<std::string> signatures = {"WFN Boss", "Version 2.00 Rev A"};
  return signatures;
}

const std::vector<ModelRule>& ModelRules() {
  static const std::vector<ModelRule> rules = {
      // The header comment of the fonts: 4 bytes after the match are covered, the last a blank.
      {"FontType1-1.0: %s", "PS-AdobeFont-1.0: %s "},
      // Unique ID entries: the text and 11 bytes after it become blanks.
      {"/UniqueID ", std::string(21, ' ')},
      {"Comment UniqueID ", "Comment" + std::string(17, ' ')},
  };
  return rules;
}

namespace {

bool MatchesAt(const std::string& bytes, std::size_t at, const std::string& text) {
  if (at + text.size() > bytes.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (bytes[at + i] != text[i]) return false;
  }
  return true;
}

void WriteOver(std::string& file, std::size_t at, const std::string& text) {
  if (file.size() < at + text.size()) file.resize(at + text.size(), '\0');
  for (std::size_t i = 0; i < text.size(); ++i) file[at + i] = text[i];
}

}  // namespace

std::vector<std::int64_t> Occurrences(const std::string& bytes, const std::string& text) {
  std::vector<std::int64_t> positions;
  if (text.empty()) return positions;
  for (std::size_t at = 0; at + text.size() <= bytes.size(); ++at) {
    if (MatchesAt(bytes, at, text)) positions.push_back(static_cast<std::int64_t>(at) + 1);
  }
  return positions;
}

PassOutcome ModelPass(std::string file, const std::string& search, const std::string& replacement,
                      int blockSize) {
  PassOutcome outcome;
  const std::int64_t length = static_cast<std::int64_t>(file.size());  // taken once
  const std::int64_t searchLength = static_cast<std::int64_t>(search.size());
  std::int64_t blockStart = 0;  // 0-based index of the block's first byte
  while (length - blockStart >= searchLength) {
    const std::int64_t readEnd =
        std::min<std::int64_t>(blockStart + blockSize, static_cast<std::int64_t>(file.size()));
    const std::string block = file.substr(static_cast<std::size_t>(blockStart),
                                          static_cast<std::size_t>(readEnd - blockStart));
    std::int64_t next = readEnd;  // index after the last byte read or written
    bool wrote = false;
    for (std::size_t at = 0; at + search.size() <= block.size(); ++at) {
      if (!MatchesAt(block, at, search)) continue;
      const std::int64_t position = blockStart + static_cast<std::int64_t>(at);
      WriteOver(file, static_cast<std::size_t>(position), replacement);
      outcome.writes.push_back(position + 1);
      next = position + static_cast<std::int64_t>(replacement.size());
      wrote = true;
    }
    if (wrote) outcome.result = 1;
    blockStart = next - searchLength + 1;
  }
  outcome.bytes = std::move(file);
  return outcome;
}

std::string ReplaceEveryOccurrence(std::string file, const std::string& search,
                                   const std::string& replacement) {
  const std::vector<std::int64_t> positions = Occurrences(file, search);
  for (std::int64_t position : positions) {
    WriteOver(file, static_cast<std::size_t>(position - 1), replacement);
  }
  return file;
}

PassesOutcome ModelPasses(const std::string& work) {
  PassesOutcome outcome;
  outcome.bytes = work;
  for (const ModelRule& rule : ModelRules()) {
    PassOutcome pass = ModelPass(std::move(outcome.bytes), rule.search, rule.replacement);
    outcome.bytes = std::move(pass.bytes);
    outcome.results.push_back(pass.result);
    if (pass.result == 2) break;
  }
  return outcome;
}

PassesOutcome ModelEveryPass(const std::string& work, int blockSize) {
  PassesOutcome outcome;
  outcome.bytes = work;
  for (const ModelRule& rule : ModelRules()) {
    PassOutcome pass =
        ModelPass(std::move(outcome.bytes), rule.search, rule.replacement, blockSize);
    outcome.bytes = std::move(pass.bytes);
    outcome.results.push_back(pass.result);
  }
  return outcome;
}

RunOutcome ModelRun(const std::string& target) {
  RunOutcome outcome;
  outcome.target = target;
  if (Occurrences(target, ModelSignatures()[0]).empty()) {
    outcome.end = ModelEnd::kNoFirstSignature;
    return outcome;
  }
  if (Occurrences(target, ModelSignatures()[1]).empty()) {
    outcome.end = ModelEnd::kWrongVersion;
    return outcome;
  }
  PassesOutcome passes = ModelPasses(target);
  if (passes.results.back() == 2) {
    outcome.end = ModelEnd::kPassFoundNothing;
    return outcome;
  }
  outcome.end = ModelEnd::kPatched;
  outcome.target = std::move(passes.bytes);
  return outcome;
}

const std::string& SampleOriginal() {
  static const std::string bytes = MakeSampleTarget({});
  return bytes;
}

const std::string& SamplePatched() {
  static const std::string bytes = ModelRun(SampleOriginal()).target;
  return bytes;
}

}  // namespace testsupport
