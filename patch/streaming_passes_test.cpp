#include "patch/streaming_passes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "patch/engine.h"
#include "tests/support/patch_model.h"

namespace patch {
namespace {

using testsupport::ModelRules;

// The three passes one after the other as the model makes them, each on the whole file the one
// before left, whatever the one before found.
struct ModelResult {
  std::string bytes;
  bool found[3];
};

ModelResult ModelPasses(const std::string& file, int blockSize) {
  const testsupport::PassesOutcome model = testsupport::ModelEveryPass(file, blockSize);
  return {model.bytes, {model.results[0] == 1, model.results[1] == 1, model.results[2] == 1}};
}

struct StreamResult {
  std::string bytes;
  // The file as a copy that takes only the changed spans from the stream makes it: the
  // original's bytes elsewhere, and nothing past the original's end but what a span covers.
  std::string fromChanges;
  bool found[3];
  std::size_t largestWindow = 0;
};

// The file fed in pieces of chunk bytes, the settled bytes taken after each.
StreamResult Stream(const std::string& file, int blockSize, std::size_t chunk) {
  StreamingPasses passes(kPatchRules, blockSize);
  StreamResult result{};
  result.fromChanges = file;
  auto take = [&] {
    result.largestWindow = std::max(result.largestWindow, passes.WindowSize());
    const StreamingPasses::Settled settled = passes.TakeSettled();
    EXPECT_EQ(settled.offset, static_cast<std::int64_t>(result.bytes.size()));
    result.bytes += settled.bytes;
    std::int64_t after = settled.offset;  // spans come left to right, apart, inside the bytes
    for (const ByteSpan& span : settled.changed) {
      EXPECT_LT(after, span.begin + (after == settled.offset ? 1 : 0));
      EXPECT_LT(span.begin, span.end);
      EXPECT_LE(span.end, static_cast<std::int64_t>(result.bytes.size()));
      after = span.end;
      const std::size_t begin = static_cast<std::size_t>(span.begin);
      const std::size_t count = static_cast<std::size_t>(span.end - span.begin);
      if (result.fromChanges.size() < begin + count) result.fromChanges.resize(begin + count, '?');
      result.fromChanges.replace(begin, count, result.bytes, begin, count);
    }
  };
  for (std::size_t at = 0; at < file.size(); at += chunk) {
    passes.Append(std::string_view(file).substr(at, chunk));
    take();
  }
  passes.Finish();
  take();
  for (std::size_t k = 0; k < 3; ++k) result.found[k] = passes.Found(k);
  EXPECT_EQ(passes.AllFound(), result.found[0] && result.found[1] && result.found[2]);
  return result;
}

// A seeded file of pieces: the search texts, their replacements, their beginnings and endings,
// a search text with one byte changed, and runs of blanks and other bytes, so that
// occurrences fall back to back, inside replacements and across every block border.
std::string PiecesFile(std::uint64_t seed, std::size_t size) {
  std::vector<std::string> texts;
  for (const testsupport::ModelRule& rule : ModelRules()) {
    texts.push_back(rule.search);
    texts.push_back(rule.replacement);
  }
  std::string file;
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  auto next = [&](std::uint64_t below) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (state >> 33) % below;
  };
  while (file.size() < size) {
    const std::string& text = texts[next(texts.size())];
    switch (next(6)) {
      case 0:
      case 1:
        file += text;
        break;
      case 2:
        file += text.substr(0, 1 + next(text.size()));
        break;
      case 3:
        file += text.substr(next(text.size()));
        break;
      case 4: {
        std::string miss = text;
        miss[next(miss.size())] ^= 1;
        file += miss;
        break;
      }
      default:
        file += std::string(next(40), next(2) == 0 ? ' ' : static_cast<char>(next(256)));
    }
  }
  file.resize(size);
  return file;
}

// Every pass's bytes and findings as the model gives them, for block sizes down to the longest
// search text and chunks down to one byte, and lengths 0, 1, one block and one block plus one.
TEST(StreamingPassesTest, MatchesThePassesOneAfterTheOther) {
  int cases = 0;
  for (int blockSize : {17, 18, 23, 40, 97, 16384}) {
    const std::size_t block = static_cast<std::size_t>(blockSize);
    std::vector<std::size_t> sizes = {0, 1, 16, 17, block - 1, block, block + 1, 2 * block + 5};
    for (std::size_t size : {300, 2000, 70000}) sizes.push_back(size);
    for (std::size_t size : sizes) {
      for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{7}, block - 1, block,
                                block + 1, std::size_t{4096}, std::size_t{1} << 20}) {
        if (size > 5000 && chunk < 7) continue;  // the short chunks are met in the smaller files
        for (std::uint64_t seed = 1; seed <= 3; ++seed) {
          SCOPED_TRACE("block " + std::to_string(blockSize) + ", size " + std::to_string(size) +
                       ", chunk " + std::to_string(chunk) + ", seed " + std::to_string(seed));
          const std::string file = PiecesFile(seed * 1000 + size, size);
          const ModelResult expected = ModelPasses(file, blockSize);
          const StreamResult streamed = Stream(file, blockSize, chunk);
          ASSERT_TRUE(streamed.bytes == expected.bytes) << "the stream and the model differ";
          ASSERT_TRUE(streamed.fromChanges == expected.bytes) << "a change is not in a span";
          for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(streamed.found[k], expected.found[k]);
          ++cases;
        }
      }
    }
  }
  EXPECT_GT(cases, 1000);
}

// The cases the block rules are about, placed at the border of small blocks.
TEST(StreamingPassesTest, BorderCasesMatchTheModel) {
  const std::string search1 = ModelRules()[0].search;
  const std::string search2 = ModelRules()[1].search;
  const std::string search3 = ModelRules()[2].search;
  const std::string filler(200, '.');
  const std::vector<std::string> files = {
      search1,                                   // exactly the text: 4 bytes of growth
      filler + search1,                          // growth at the end
      filler + search2 + search2,                // back to back at the end
      search2 + search2 + filler,                // back to back: 31 blanks
      filler.substr(0, 20) + search2 + search2,  // the second past the block's end
      "Comment" + search2 + filler,              // "Comment" and blanks: no third occurrence
      search3 + search2 + search1 + filler,      // each pass's text, touching
      search1.substr(0, 16) + search1 + filler,  // a near miss right before
  };
  for (const std::string& file : files) {
    for (int blockSize : {17, 18, 20, 27, 31, 64}) {
      for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{19}, file.size()}) {
        for (std::size_t shift : {0, 1, 5, 13}) {
          const std::string shifted = filler.substr(0, shift) + file;
          SCOPED_TRACE(shifted + " / block " + std::to_string(blockSize) + ", chunk " +
                       std::to_string(chunk));
          const ModelResult expected = ModelPasses(shifted, blockSize);
          const StreamResult streamed = Stream(shifted, blockSize, chunk);
          EXPECT_EQ(streamed.bytes, expected.bytes);
          EXPECT_EQ(streamed.fromChanges, expected.bytes);
          for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(streamed.found[k], expected.found[k]);
        }
      }
    }
  }
}

// The window holds one read and, for each pass, a block and a replacement's reach, whatever
// the file's length.
TEST(StreamingPassesTest, WindowStaysBoundedWhateverTheLength) {
  const std::size_t chunk = 64 * 1024;
  for (std::size_t size : {std::size_t{1} << 20, std::size_t{8} << 20}) {
    SCOPED_TRACE(size);
    const StreamResult streamed = Stream(PiecesFile(9, size), kPatchBlockSize, chunk);
    EXPECT_EQ(streamed.bytes.size() >= size, true);
    EXPECT_LE(streamed.largestWindow, chunk + 3 * (kPatchBlockSize + 16));
  }
}

}  // namespace
}  // namespace patch
