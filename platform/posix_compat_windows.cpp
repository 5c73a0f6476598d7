/*
 * Supplies memmem for Windows by a Boyer-Moore-Horspool search over raw bytes, so a zero byte is
 * data like any other.
 */
#include <algorithm>
#include <cstring>
#include <functional>

extern "C" void* memmem(const void* haystack, size_t haystackSize, const void* needle,
                        size_t needleSize) {
  if (needleSize == 0) return const_cast<void*>(haystack);
  if (needleSize > haystackSize) return nullptr;
  const char* begin = static_cast<const char*>(haystack);
  const char* end = begin + haystackSize;
  const char* pattern = static_cast<const char*>(needle);
  const char* hit =
      std::search(begin, end, std::boyer_moore_horspool_searcher(pattern, pattern + needleSize));
  // std::search returns end when nothing matches.
  return hit == end ? nullptr : const_cast<char*>(hit);
}
