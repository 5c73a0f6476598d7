#include "patch/block_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace patch {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

std::size_t Naive(const std::string& block, const std::string& text, std::size_t from) {
  if (text.empty()) return kNone;
  for (std::size_t at = from; at + text.size() <= block.size(); ++at) {
    if (block.compare(at, text.size(), text) == 0) return at;
  }
  return kNone;
}

// Both searches, from every start, on blocks where the text's first byte, its last byte or
// both are everywhere (the filter's worst case), with occurrences at the first and the last
// place, inside and across the filter's 16-place steps, and bytes above 7Fh.
TEST(BlockSearchTest, TakesAvx2WhereTheProcessorAndTheSystemOfferIt) {
#if defined(__x86_64__)
  EXPECT_EQ(SearchesWithAvx2(), __builtin_cpu_supports("avx2") != 0);
#else
  EXPECT_FALSE(SearchesWithAvx2());
#endif
}

TEST(BlockSearchTest, BothSearchesFindTheLeftmostOccurrenceFromEveryStart) {
  const std::vector<std::string> texts = {"C",
                                          "CF",
                                          "C\xF0"
                                          "F",
                                          "Comment UniqueID ",
                                          "Version 2.00 Rev A",
                                          std::string("\xFF\x00\xFF", 3)};
  std::uint64_t state = 99;
  int searches = 0;
  for (const std::string& text : texts) {
    for (std::size_t size : {0, 1, 2, 15, 16, 17, 18, 33, 47, 300}) {
      for (int seed = 0; seed < 12; ++seed) {
        std::string block(size, '\0');
        for (char& byte : block) {
          state = state * 6364136223846793005ull + 1442695040888963407ull;
          const std::uint64_t pick = state >> 33;
          byte = pick % 3 == 0   ? text.front()
                 : pick % 3 == 1 ? text.back()
                                 : text[(pick >> 8) % text.size()];
        }
        // Plant whole copies at the start, the end and somewhere between.
        if (seed % 3 == 0 && size >= text.size()) block.replace(0, text.size(), text);
        if (seed % 3 == 1 && size >= text.size()) {
          block.replace(size - text.size(), text.size(), text);
        }
        if (seed % 3 == 2 && size >= 2 * text.size()) {
          block.replace(size / 2, text.size(), text);
        }
        for (std::size_t from = 0; from <= size + 1; ++from) {
          SCOPED_TRACE("text of " + std::to_string(text.size()) + ", block of " +
                       std::to_string(size) + ", from " + std::to_string(from));
          const std::size_t expected = Naive(block, text, from);
          ASSERT_EQ(FindInBlock(block, text, from), expected);
          ASSERT_EQ(FindByFirstAndLastByte(block, text, from), expected);
          searches += expected != kNone;
        }
      }
    }
  }
  EXPECT_GT(searches, 1000);
  EXPECT_EQ(FindInBlock("abc", "", 0), kNone);
  EXPECT_EQ(FindByFirstAndLastByte("abc", "", 0), kNone);
}

}  // namespace
}  // namespace patch
