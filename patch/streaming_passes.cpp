#include "patch/streaming_passes.h"

#include <algorithm>
#include <cstring>

#include "patch/block_search.h"

namespace patch {

StreamingPasses::StreamingPasses(std::span<const PatchRule> rules, int blockSize)
    : blockSize_(blockSize) {
  for (const PatchRule& rule : rules) passes_.push_back({.rule = rule});
}

std::span<char> StreamingPasses::AppendSpace(std::size_t count) {
  const std::size_t end = window_.size();
  window_.resize(end + count);
  return {window_.data() + end, count};
}

void StreamingPasses::Appended() { Advance(); }

void StreamingPasses::Append(std::string_view bytes) {
  std::memcpy(AppendSpace(bytes.size()).data(), bytes.data(), bytes.size());
  Appended();
}

void StreamingPasses::Finish() {
  finished_ = true;
  Advance();
}

bool StreamingPasses::AllFound() const {
  return std::all_of(passes_.begin(), passes_.end(), [](const Pass& pass) { return pass.found; });
}

void StreamingPasses::TakeSettled(std::string& out, std::int64_t limit) {
  const std::int64_t settled =
      std::max(base_, std::min(limit, passes_.empty() ? End() : SettledBefore(passes_.size())));
  const std::size_t count = static_cast<std::size_t>(settled - base_);
  if (count == 0) {
    out.clear();
    return;
  }
  // The settled bytes lead the window: the window's buffer goes to out, and the few bytes
  // behind them (up to a block and a reach for each pass) go to out's old buffer.
  out.swap(window_);
  window_.assign(out, count);
  out.resize(count);
  base_ = settled;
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
  const std::string_view block =
      std::string_view(window_).substr(first, static_cast<std::size_t>(readEnd - pass.blockStart));
  // Every occurrence of the block as read, before any of them is written over.
  hits_.clear();
  for (std::size_t h = FindInBlock(block, search, 0); h != std::string_view::npos;
       h = FindInBlock(block, search, h + 1)) {
    hits_.push_back(pass.blockStart + static_cast<std::int64_t>(h));
  }
  std::int64_t next = readEnd;  // the index after the last byte read or written
  for (std::int64_t at : hits_) {
    const std::int64_t end = at + static_cast<std::int64_t>(replacement.size());
    if (end > End()) window_.resize(static_cast<std::size_t>(end - base_), '\0');
    std::memcpy(window_.data() + (at - base_), replacement.data(), replacement.size());
    next = end;
    pass.found = true;
  }
  pass.blockStart = next - static_cast<std::int64_t>(search.size()) + 1;
}

}  // namespace patch
