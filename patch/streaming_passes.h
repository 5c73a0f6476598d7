// The search-and-overwrite passes computed together on the bytes of the work copy as they
// stream past, in one bounded window, byte for byte as the passes one after the other give.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace patch {

struct PatchRule {
  std::string_view search;
  std::string_view replacement;  // at least as long as search
};

// Bytes from the 0-based file index begin up to (not including) end.
struct ByteSpan {
  std::int64_t begin = 0;
  std::int64_t end = 0;
  bool operator==(const ByteSpan&) const = default;
};

// Each pass reads its file in blocks of blockSize bytes and searches each block as it was read;
// at every occurrence it writes the replacement from the occurrence's first byte; the next block
// starts L - 1 bytes before the byte after the last one read or written (L the search's length);
// it goes on while at least L bytes of the length its file had at the start remain from there.
// Pass k may only look at bytes that pass k - 1 can no longer change: bytes before pass k - 1's
// next block, or all of them once pass k - 1 is done. So each pass needs at most one block and a
// replacement's reach ahead of the one after it, and the window stays that small plus one read.
class StreamingPasses {
 public:
  // rules outlive the object; blockSize is at least the longest search text.
  StreamingPasses(std::span<const PatchRule> rules, int blockSize);

  // Room for the next count bytes of the file at the window's end, to be filled (by a read)
  // before Appended is called; what it holds before is unspecified (it is not cleared).
  std::span<char> AppendSpace(std::size_t count);
  // The bytes of the last AppendSpace are there: every pass that can go on does.
  void Appended();
  // The next bytes of the file, in order, copied in; then as Appended.
  void Append(std::string_view bytes);
  // The file ends here: every pass runs to its end.
  void Finish();

  // Bytes that no pass can change any more, and which of them a replacement wrote.
  struct Settled {
    std::int64_t offset = 0;  // the 0-based file index of bytes' first byte
    std::string_view bytes;
    // The spans of bytes that replacements wrote (some perhaps with the bytes they had),
    // left to right, apart from one another; every byte past the file's appended end is in one.
    std::span<const ByteSpan> changed;
  };
  // The settled bytes from the first not yet taken up to the 0-based file index limit, which are
  // forgotten here. The views stay valid until the next call that is not const.
  Settled TakeSettled(std::int64_t limit = INT64_MAX);

  // The window's last count bytes (at most WindowSize()), as the passes have them now.
  std::string_view Tail(std::size_t count) const {
    return {buffer_.get() + start_ + size_ - count, count};
  }

  // True when pass (0-based) has written at least one replacement.
  bool Found(std::size_t pass) const { return passes_[pass].found; }
  // True when every pass has written at least one replacement.
  bool AllFound() const;
  // The bytes the window holds now.
  std::size_t WindowSize() const { return size_; }

 private:
  struct Pass {
    PatchRule rule;
    std::int64_t blockStart = 0;  // 0-based file index of the next block's first byte
    std::int64_t length = -1;     // the file's length at the pass's start; -1 while unknown
    bool found = false;
    bool done = false;
    std::vector<ByteSpan> written;  // what it wrote in the window, left to right
  };
  // Runs each pass as far as the one before it allows.
  void Advance();
  // Runs pass k over every block it may read now.
  void Run(std::size_t k);
  // The 0-based index up to which pass k's input can no longer change.
  std::int64_t SettledBefore(std::size_t k) const;
  // One block of pass at blockStart, read up to readEnd.
  void SearchBlock(Pass& pass, std::int64_t readEnd);
  std::int64_t End() const { return base_ + static_cast<std::int64_t>(size_); }
  char* Window() { return buffer_.get() + start_; }
  // Room for the window to hold total bytes, its bytes kept.
  void Reserve(std::size_t total);

  std::vector<Pass> passes_;
  std::int64_t blockSize_;
  // The window: file bytes from index base_ on, size_ of them, at buffer_[start_]. A read fills
  // its space straight, without clearing it first; taken bytes leave a gap at the front that
  // the next Reserve closes.
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t start_ = 0;
  std::size_t size_ = 0;
  std::int64_t base_ = 0;  // 0-based file index of the window's first byte
  bool finished_ = false;
  std::vector<std::int64_t> hits_;  // one block's occurrences, found before any write
  std::vector<ByteSpan> taken_;     // the changed spans of the last TakeSettled
};

}  // namespace patch
