#include "patch/engine.h"

#include <algorithm>
#include <cstring>

#include "patch/block_search.h"

namespace patch {

namespace {

// An occurrence of either signature lies whole in one read and the bytes before it that one
// byte fewer than the longer signature hold.
constexpr std::int32_t kSignatureOverlap =
    static_cast<std::int32_t>(std::max(kSignatures[0].size(), kSignatures[1].size())) - 1;

// Writes the bytes that no pass can change any more, up to the 0-based file index limit: whole
// where the host did not share them, else only those that a replacement wrote.
void WriteSettled(Channels& channels, StreamingPasses& passes, std::int64_t limit,
                  std::int64_t shared) {
  const StreamingPasses::Settled settled = passes.TakeSettled(limit);
  const std::int64_t end = settled.offset + static_cast<std::int64_t>(settled.bytes.size());
  const auto write = [&](std::int64_t from, std::int64_t to) {
    channels.WriteAt(kWorkChannel, static_cast<std::int32_t>(from + 1),
                     settled.bytes.substr(static_cast<std::size_t>(from - settled.offset),
                                          static_cast<std::size_t>(to - from)));
  };
  for (const ByteSpan& span : settled.changed) {
    if (span.begin < std::min(span.end, shared)) write(span.begin, std::min(span.end, shared));
  }
  if (end > shared) write(std::max(settled.offset, shared), end);
}

}  // namespace

std::array<Finding, 2> FindSignatures(Channels& channels, const std::string& dir,
                                      const EngineSizes& sizes, const TargetOpenedFn& targetOpened,
                                      ScanKept* kept) {
  if (kept) *kept = ScanKept{};
  const std::string name = dir + std::string(kTargetName);
  channels.OpenBinary(name, kTargetChannel);
  const std::int32_t length = channels.FileLength(kTargetChannel);  // taken once
  if (length == 0) {
    // The open created a missing target; it is removed again, unless the name has been given to
    // another file meanwhile.
    channels.DeleteOpenFile(kTargetChannel);
    channels.CloseAllChannels();
    return {Finding::kEmpty, Finding::kEmpty};
  }
  if (targetOpened) targetOpened(kTargetChannel);
  // Who the target is before a byte is read: a change while it is read shows at the copy's open.
  if (kept) kept->target = channels.Identity(kTargetChannel);

  // The bytes kept are read straight into their place and searched there; the reads past them
  // go to a block of their own, behind the bytes of the read before that an occurrence may
  // straddle. Neither buffer is cleared: every byte searched is one read.
  const std::int32_t keep = kept ? std::min(length, std::max(sizes.keptScan, 0)) : 0;
  std::unique_ptr<char[]> keptBytes(keep > 0 ? new char[static_cast<std::size_t>(keep)] : nullptr);
  std::unique_ptr<char[]> block;
  // How many bytes of those before the next read lie at block[kSignatureOverlap - carried].
  std::size_t carried = 0;
  bool found[2] = {false, false};
  std::int32_t end = 0;  // the bytes read so far
  while (end < length && !(found[0] && found[1])) {
    std::int32_t count = std::min(sizes.signatureBlock, length - end);
    std::string_view searched;
    if (end < keep) {
      count = std::min(count, keep - end);
      channels.ReadExactly(kTargetChannel, keptBytes.get() + end, static_cast<std::size_t>(count));
      const std::int32_t from = std::max(0, end - kSignatureOverlap);
      searched = {keptBytes.get() + from, static_cast<std::size_t>(end + count - from)};
    } else {
      const std::size_t before = static_cast<std::size_t>(kSignatureOverlap);
      if (!block) {
        block.reset(new char[before + static_cast<std::size_t>(sizes.signatureBlock)]);
        // The bytes before the first read of the block are the kept ones' last.
        carried = static_cast<std::size_t>(std::min(end, kSignatureOverlap));
        if (carried > 0) {
          std::memcpy(block.get() + before - carried, keptBytes.get() + end - carried, carried);
        }
      }
      char* const into = block.get() + before;
      channels.ReadExactly(kTargetChannel, into, static_cast<std::size_t>(count));
      searched = {into - carried, carried + static_cast<std::size_t>(count)};
    }
    for (int k = 0; k < 2; ++k) {
      if (!found[k]) found[k] = FindInBlock(searched, kSignatures[k], 0) != std::string_view::npos;
    }
    end += count;
    if (block && end > keep) {
      // The bytes the next read's occurrences may begin in move in front of it.
      const std::size_t next =
          std::min(searched.size(), static_cast<std::size_t>(kSignatureOverlap));
      std::memmove(block.get() + kSignatureOverlap - next, searched.data() + searched.size() - next,
                   next);
      carried = next;
    }
  }
  if (kept && keep > 0) {
    kept->bytes = std::move(keptBytes);
    kept->size = static_cast<std::size_t>(std::min(end, keep));
  }
  channels.CloseAllChannels();
  return {found[0] ? Finding::kFound : Finding::kMissing,
          found[1] ? Finding::kFound : Finding::kMissing};
}

Finding CopyAndPatchWorkFile(Channels& channels, const std::string& dir, const EngineSizes& sizes,
                             const TargetOpenedFn& targetOpened, ScanKept* kept) {
  ScanKept scanned;
  if (kept) std::swap(scanned, *kept);  // used here once, and freed with the copy
  const std::string source = dir + std::string(kTargetName);
  const std::string work = dir + std::string(kWorkName);
  channels.OpenBinary(source, kTargetChannel);
  if (channels.FileLength(kTargetChannel) == 0) {
    channels.DeleteOpenFile(kTargetChannel);
    channels.CloseAllChannels();
    return Finding::kEmpty;
  }
  if (targetOpened) targetOpened(kTargetChannel);
  // A new work file, held from its making: an old one (perhaps longer than the target, perhaps
  // someone else's) is removed, never emptied or written.
  channels.OpenNewBinary(work, kWorkChannel);

  const std::int32_t length = channels.FileLength(kTargetChannel);  // taken once
  // What the scan kept stands for the target's first bytes only while the target is the very
  // file it read, unchanged.
  std::int32_t fromScan = 0;
  if (scanned.size > 0 &&
      platform::SameUnchangedFile(scanned.target, channels.Identity(kTargetChannel))) {
    fromScan = static_cast<std::int32_t>(std::min<std::size_t>(scanned.size, length));
  }
  // The host makes the work file the target's bytes as far as it can; the passes' changes are
  // then written over them, and whatever it could not take is written whole.
  const std::int64_t shared = channels.ShareLeadingBytes(kTargetChannel, kWorkChannel, length);

  StreamingPasses passes(kPatchRules, sizes.passBlock);
  if (fromScan < length) channels.SetPosition(kTargetChannel, fromScan + 1);
  for (std::int32_t offset = 0; offset < length;) {
    std::int32_t count = std::min(sizes.readChunk, length - offset);
    if (offset < fromScan) {
      count = std::min(count, fromScan - offset);
      std::memcpy(passes.AppendSpace(static_cast<std::size_t>(count)).data(),
                  scanned.bytes.get() + offset, static_cast<std::size_t>(count));
    } else {
      const std::span<char> space = passes.AppendSpace(static_cast<std::size_t>(count));
      channels.ReadExactly(kTargetChannel, space.data(), space.size());
    }
    offset += count;
    if (offset == length) scanned = ScanKept{};  // no longer needed: freed before the last writes
    passes.Appended();
    if (offset == length) passes.Finish();
    WriteSettled(channels, passes, length, shared);
  }
  // What the replacements add past the target's end is written only when every pass found
  // something: a run that would stop at a pass finding nothing never fills the disk with it.
  if (passes.AllFound()) WriteSettled(channels, passes, INT64_MAX, shared);
  channels.CloseChannel(kTargetChannel);
  return passes.AllFound() ? Finding::kFound : Finding::kMissing;
}

}  // namespace patch
