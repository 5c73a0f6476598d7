#include "patch/streaming_passes.h"

#include <algorithm>
#include <cstring>

#include "patch/block_search.h"

namespace patch {

StreamingPasses::StreamingPasses(std::span<const PatchRule> rules, int blockSize)
    : blockSize_(blockSize) {
  for (const PatchRule& rule : rules) passes_.push_back({.rule = rule});
}

void StreamingPasses::Append(std::string_view bytes) {
  // What every pass has left behind is taken and gone: only the rest is kept.
  const std::int64_t unneeded = taken_ - base_;
  if (unneeded > 0) {
    window_.erase(0, static_cast<std::size_t>(unneeded));
    base_ = taken_;
  }
  window_.append(bytes);
  Advance();
}

void StreamingPasses::Finish() {
  finished_ = true;
  Advance();
}

bool StreamingPasses::AllFound() const {
  return std::all_of(passes_.begin(), passes_.end(), [](const Pass& pass) { return pass.found; });
}

std::string_view StreamingPasses::Ready() const {
  const std::int64_t settled = passes_.empty() ? End() : SettledBefore(passes_.size());
  return std::string_view(window_).substr(static_cast<std::size_t>(taken_ - base_),
                                          static_cast<std::size_t>(settled - taken_));
}

void StreamingPasses::Take(std::size_t count) { taken_ += static_cast<std::int64_t>(count); }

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
