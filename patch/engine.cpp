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
  ScanKept unkept;
  ScanKept& scan = kept ? *kept : unkept;
  scan = ScanKept{};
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
  if (kept) scan.target = channels.Identity(kTargetChannel);

  // Each read goes straight into the passes' window (never cleared first) and is searched there
  // before the passes run on it, so that the scan sees the target's bytes as they are; the bytes
  // before it that an occurrence may straddle are kept apart as read, since a replacement may
  // have been written over them since, and searched with the read's first bytes.
  scan.passes = std::make_unique<StreamingPasses>(kPatchRules, sizes.passBlock);
  StreamingPasses& passes = *scan.passes;
  constexpr std::size_t kOverlap = kSignatureOverlap;
  char border[2 * kOverlap];  // the bytes carried, then the read's first bytes
  std::size_t carried = 0;    // at border[0]
  bool found[2] = {false, false};
  const auto keep = static_cast<std::size_t>(std::max(sizes.keptScan, 0));
  std::size_t changeBytes = 0;  // the bytes of the changes kept
  const auto search = [&](std::string_view bytes) {
    for (int k = 0; k < 2; ++k) {
      if (!found[k]) found[k] = FindInBlock(bytes, kSignatures[k], 0) != std::string_view::npos;
    }
  };
  while (scan.read < length && !(found[0] && found[1])) {
    const std::int32_t count =
        std::min(sizes.signatureBlock, length - static_cast<std::int32_t>(scan.read));
    const std::span<char> space = passes.AppendSpace(static_cast<std::size_t>(count));
    channels.ReadExactly(kTargetChannel, space.data(), space.size());
    const std::string_view bytes(space.data(), space.size());
    search(bytes);
    const std::size_t head = std::min(bytes.size(), kOverlap);
    std::memcpy(border + carried, bytes.data(), head);
    search(std::string_view(border, carried + head));
    // The last bytes of the two, as read, for the next read's border.
    const std::size_t next = std::min(carried + bytes.size(), kOverlap);
    if (bytes.size() >= next) {
      std::memcpy(border, bytes.data() + bytes.size() - next, next);
    } else {  // all of the read is in the border already, behind the bytes carried
      std::memmove(border, border + carried + bytes.size() - next, next);
    }
    carried = next;
    scan.read += count;
    passes.Appended();
    // The file's end is the copy's to reach: what lies past it is not given up here.
    const StreamingPasses::Settled settled = passes.TakeSettled(scan.read);
    scan.settled = settled.offset + static_cast<std::int64_t>(settled.bytes.size());
    if (scan.bytesKept && static_cast<std::size_t>(scan.settled) <= keep) {
      scan.settledBytes += settled.bytes;
    } else if (scan.bytesKept) {
      scan.bytesKept = false;
      scan.settledBytes = {};
    }
    for (const ByteSpan& span : settled.changed) {
      if (!scan.changesKept) break;
      const std::size_t size = static_cast<std::size_t>(span.end - span.begin);
      changeBytes += size;
      if (changeBytes > keep) {
        scan.changesKept = false;
        scan.changes = {};
        break;
      }
      scan.changes.push_back(
          {span.begin, std::string(settled.bytes.substr(
                           static_cast<std::size_t>(span.begin - settled.offset), size))});
    }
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
  // The host makes the work file the target's bytes as far as it can; the passes' changes are
  // then written over them, and whatever it could not take is written whole.
  const std::int64_t shared = channels.ShareLeadingBytes(kTargetChannel, kWorkChannel, length);

  // The scan's passes go on only over the very file it read, unchanged, and only when what they
  // gave up can be written: their changes over what the host took, their bytes past it.
  std::unique_ptr<StreamingPasses> passes;
  std::int32_t offset = 0;
  const bool goOn = scanned.passes && scanned.read <= length &&
                    (shared == 0 || scanned.changesKept) &&
                    (scanned.settled <= shared || scanned.bytesKept) &&
                    platform::SameUnchangedFile(scanned.target, channels.Identity(kTargetChannel));
  if (goOn) {
    for (const ScanKept::Change& change : scanned.changes) {
      if (change.offset >= shared) break;
      const std::int64_t end = std::min<std::int64_t>(
          shared, change.offset + static_cast<std::int64_t>(change.bytes.size()));
      channels.WriteAt(
          kWorkChannel, static_cast<std::int32_t>(change.offset + 1),
          std::string_view(change.bytes).substr(0, static_cast<std::size_t>(end - change.offset)));
    }
    if (scanned.settled > shared) {
      channels.WriteAt(
          kWorkChannel, static_cast<std::int32_t>(shared + 1),
          std::string_view(scanned.settledBytes).substr(static_cast<std::size_t>(shared)));
    }
    passes = std::move(scanned.passes);
    offset = static_cast<std::int32_t>(scanned.read);
  } else {
    passes = std::make_unique<StreamingPasses>(kPatchRules, sizes.passBlock);
  }
  scanned = ScanKept{};
  if (offset < length) channels.SetPosition(kTargetChannel, offset + 1);
  for (bool finished = false; !finished;) {
    if (offset < length) {
      const std::int32_t count = std::min(sizes.readChunk, length - offset);
      const std::span<char> space = passes->AppendSpace(static_cast<std::size_t>(count));
      channels.ReadExactly(kTargetChannel, space.data(), space.size());
      offset += count;
      passes->Appended();
    }
    finished = offset == length;
    if (finished) passes->Finish();
    WriteSettled(channels, *passes, length, shared);
  }
  // What the replacements add past the target's end is written only when every pass found
  // something: a run that would stop at a pass finding nothing never fills the disk with it.
  if (passes->AllFound()) WriteSettled(channels, *passes, INT64_MAX, shared);
  channels.CloseChannel(kTargetChannel);
  return passes->AllFound() ? Finding::kFound : Finding::kMissing;
}

}  // namespace patch
