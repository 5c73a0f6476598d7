#include "patch/streaming_passes.h"

#include <algorithm>
#include <cstring>

#include "patch/block_search.h"

namespace patch {

StreamingPasses::StreamingPasses(std::span<const PatchRule> rules, int blockSize)
    : blockSize_(blockSize) {
  for (const PatchRule& rule : rules) passes_.push_back({.rule = rule, .written = {}});
}

void StreamingPasses::Reserve(std::size_t total) {
  if (start_ + total <= capacity_) return;
  if (total <= capacity_ && size_ <= capacity_ / 2) {
    // The bytes still held are few beside what was taken before them: they move to the front.
    std::memmove(buffer_.get(), Window(), size_);
  } else {
    const std::size_t capacity = std::max(total, capacity_ + capacity_ / 2);
    std::unique_ptr<char[]> larger(new char[capacity]);  // not cleared: it is written first
    if (size_ != 0) std::memcpy(larger.get(), Window(), size_);
    buffer_ = std::move(larger);
    capacity_ = capacity;
  }
  start_ = 0;
}

std::span<char> StreamingPasses::AppendSpace(std::size_t count) {
  Reserve(size_ + count);
  const std::size_t end = size_;
  size_ += count;
  return {Window() + end, count};
}

void StreamingPasses::Appended() { Advance(); }

void StreamingPasses::Append(std::string_view bytes) {
  if (!bytes.empty()) std::memcpy(AppendSpace(bytes.size()).data(), bytes.data(), bytes.size());
  Appended();
}

void StreamingPasses::Finish() {
  finished_ = true;
  Advance();
}

bool StreamingPasses::AllFound() const {
  return std::all_of(passes_.begin(), passes_.end(), [](const Pass& pass) { return pass.found; });
}

StreamingPasses::Settled StreamingPasses::TakeSettled(std::int64_t limit) {
  const std::int64_t settled =
      std::max(base_, std::min(limit, passes_.empty() ? End() : SettledBefore(passes_.size())));
  const std::size_t count = static_cast<std::size_t>(settled - base_);
  Settled out{.offset = base_, .bytes = {Window(), count}, .changed = {}};

  // Each pass's writes before the settled index, the pass's list keeping what lies after it.
  taken_.clear();
  for (Pass& pass : passes_) {
    std::size_t whole = 0;
    for (; whole < pass.written.size() && pass.written[whole].end <= settled; ++whole) {
      taken_.push_back(pass.written[whole]);
    }
    if (whole < pass.written.size() && pass.written[whole].begin < settled) {
      taken_.push_back({pass.written[whole].begin, settled});
      pass.written[whole].begin = settled;
    }
    pass.written.erase(pass.written.begin(), pass.written.begin() + static_cast<long>(whole));
  }
  // The passes' spans as one list, left to right, those that overlap or touch made one.
  std::sort(taken_.begin(), taken_.end(),
            [](const ByteSpan& a, const ByteSpan& b) { return a.begin < b.begin; });
  std::size_t merged = 0;
  for (const ByteSpan& span : taken_) {
    if (merged > 0 && span.begin <= taken_[merged - 1].end) {
      taken_[merged - 1].end = std::max(taken_[merged - 1].end, span.end);
    } else {
      taken_[merged++] = span;
    }
  }
  taken_.resize(merged);
  out.changed = taken_;

  start_ += count;
  size_ -= count;
  base_ = settled;
  return out;
}

std::int64_t StreamingPasses::SettledBefore(std::size_t k) const {
  if (k == 0) return End();  // the bytes as appended
  const Pass& before = passes_[k - 1];
  return before.done ? End() : before.blockStart;
}

void StreamingPasses::Advance() {
  for (std::size_t k = 0; k < passes_.size(); ++k) Run(k);
}

void StreamingPasses::Run(std::size_t k) {
  Pass& pass = passes_[k];
  const std::int64_t searchLength = static_cast<std::int64_t>(pass.rule.search.size());
  // How far past its block a replacement may write.
  const std::int64_t reach = static_cast<std::int64_t>(pass.rule.replacement.size()) - searchLength;
  if (searchLength == 0) pass.done = true;  // an empty text occurs nowhere
  while (!pass.done) {
    const bool inputDone = k == 0 ? finished_ : passes_[k - 1].done;
    if (inputDone) {
      // The pass's file is complete: its length is the one taken at its start.
      if (pass.length < 0) pass.length = End();
      if (pass.length - pass.blockStart < searchLength) {
        pass.done = true;
        break;
      }
      SearchBlock(pass, std::min(pass.blockStart + blockSize_, End()));
    } else {
      // A whole block, and every byte its replacements may cover, must be settled.
      if (SettledBefore(k) < pass.blockStart + blockSize_ + reach) break;
      SearchBlock(pass, pass.blockStart + blockSize_);
    }
  }
}

void StreamingPasses::SearchBlock(Pass& pass, std::int64_t readEnd) {
  const std::string_view search = pass.rule.search;
  const std::string_view replacement = pass.rule.replacement;
  const std::size_t first = static_cast<std::size_t>(pass.blockStart - base_);
  const std::string_view block(Window() + first,
                               static_cast<std::size_t>(readEnd - pass.blockStart));
  // Every occurrence of the block as read, before any of them is written over.
  hits_.clear();
  for (std::size_t h = FindInBlock(block, search, 0); h != std::string_view::npos;
       h = FindInBlock(block, search, h + 1)) {
    hits_.push_back(pass.blockStart + static_cast<std::int64_t>(h));
  }
  std::int64_t next = readEnd;  // the index after the last byte read or written
  for (std::int64_t at : hits_) {
    const std::int64_t end = at + static_cast<std::int64_t>(replacement.size());
    if (end > End()) {
      // Past the end the replacement alone fills the bytes: nothing needs clearing first.
      Reserve(static_cast<std::size_t>(end - base_));
      size_ = static_cast<std::size_t>(end - base_);
    }
    std::memcpy(Window() + (at - base_), replacement.data(), replacement.size());
    // A pass writes left to right, so its list stays in order.
    if (!pass.written.empty() && at <= pass.written.back().end) {
      pass.written.back().end = std::max(pass.written.back().end, end);
    } else {
      pass.written.push_back({at, end});
    }
    next = end;
    pass.found = true;
  }
  pass.blockStart = next - static_cast<std::int64_t>(search.size()) + 1;
}

}  // namespace patch
