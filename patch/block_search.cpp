#include "patch/block_search.h"

#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace patch {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// A first byte that turns out this many times not to start the text sends the rest of the
// block to the filter on first and last byte, whose time hardly depends on the data.
constexpr int kFalseStartsBeforeFilter = 4;

bool MiddleMatches(const char* at, std::string_view text) {
  return text.size() <= 2 || std::memcmp(at + 1, text.data() + 1, text.size() - 2) == 0;
}

#if defined(__x86_64__)
// 32 places at a time, on processors that have AVX2; leaves at where fewer than 32 remain.
__attribute__((target("avx2"))) std::size_t FilterAvx2(const char* begin, const char*& at,
                                                       const char* lastStart,
                                                       std::string_view text) {
  const __m256i first = _mm256_set1_epi8(text.front());
  const __m256i last = _mm256_set1_epi8(text.back());
  const std::size_t lastOffset = text.size() - 1;
  while (lastStart - at >= 32) {
    const __m256i heads = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i tails = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + lastOffset));
    unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(heads, first), _mm256_cmpeq_epi8(tails, last))));
    while (mask != 0) {
      const int bit = __builtin_ctz(mask);
      if (MiddleMatches(at + bit, text)) return static_cast<std::size_t>(at + bit - begin);
      mask &= mask - 1;
    }
    at += 32;
  }
  return kNone;
}

// Asked of the processor on the first search, not with __builtin_cpu_supports, whose
// constructor would question it at every start-up: AVX2, and the system saving its registers.
bool AskAvx2() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || (ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) {
    return false;
  }
  unsigned low = 0, high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  constexpr unsigned kSseAndAvxState = 0x6;
  if ((low & kSseAndAvxState) != kSseAndAvxState) return false;
  return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ebx & bit_AVX2) != 0;
}

#endif

}  // namespace

bool SearchesWithAvx2() {
#if defined(__x86_64__)
  static const bool has = AskAvx2();
  return has;
#else
  return false;
#endif
}

// A place must hold the text's first and its last byte before its middle is compared: 32 or 16
// places at a time where the processor has AVX2 or SSE2. Random and executable bytes rarely
// match both, so few places are compared, however common the first byte is.
std::size_t FindByFirstAndLastByte(std::string_view block, std::string_view text,
                                   std::size_t from) {
  if (text.empty() || from > block.size() || text.size() > block.size() - from) return kNone;
  const char* const begin = block.data();
  const char* const lastStart = begin + (block.size() - text.size());
  const char* at = begin + from;
  const std::size_t lastOffset = text.size() - 1;
#if defined(__x86_64__)
  if (SearchesWithAvx2()) {
    if (std::size_t found = FilterAvx2(begin, at, lastStart, text); found != kNone) return found;
  }
#endif
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(text.front());
  const __m128i last = _mm_set1_epi8(text.back());
  while (lastStart - at >= 16) {
    const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + lastOffset));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(heads, first), _mm_cmpeq_epi8(tails, last))));
    while (mask != 0) {
      const int bit = __builtin_ctz(mask);
      if (MiddleMatches(at + bit, text)) return static_cast<std::size_t>(at + bit - begin);
      mask &= mask - 1;
    }
    at += 16;
  }
#endif
  for (; at <= lastStart; ++at) {
    if (at[0] == text.front() && at[lastOffset] == text.back() && MiddleMatches(at, text)) {
      return static_cast<std::size_t>(at - begin);
    }
  }
  return kNone;
}

// The texts' first bytes (W, V, F, /, C) are uncommon in an executable, so memchr over the
// block finds the few places worth comparing; where the first byte turns out to be common, the
// first-and-last-byte filter takes over.
std::size_t FindInBlock(std::string_view block, std::string_view text, std::size_t from) {
  if (text.empty() || from > block.size() || text.size() > block.size() - from) return kNone;
  const char* const begin = block.data();
  const char* const lastStart = begin + (block.size() - text.size());  // the last place it fits
  const char* at = begin + from;
  for (int falseStarts = 0; falseStarts < kFalseStartsBeforeFilter; ++falseStarts) {
    at = static_cast<const char*>(
        std::memchr(at, text.front(), static_cast<std::size_t>(lastStart - at) + 1));
    if (at == nullptr) return kNone;
    if (std::memcmp(at + 1, text.data() + 1, text.size() - 1) == 0) {
      return static_cast<std::size_t>(at - begin);
    }
    if (at == lastStart) return kNone;
    ++at;
  }
  return FindByFirstAndLastByte(block, text, static_cast<std::size_t>(at - begin));
}

}  // namespace patch
