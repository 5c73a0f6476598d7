#include "patch/engine.h"

#include <algorithm>

#include "patch/block_search.h"

namespace patch {

namespace {

// An occurrence of either signature lies whole in one of two blocks that share this many bytes.
constexpr std::int32_t kSignatureOverlap =
    static_cast<std::int32_t>(std::max(kSignatures[0].size(), kSignatures[1].size())) - 1;

// Writes the bytes that no pass can change any more, up to the 0-based file index limit.
void WriteSettled(Channels& channels, StreamingPasses& passes, std::int64_t limit,
                  std::string& buffer) {
  passes.TakeSettled(buffer, limit);
  channels.WriteFrom(kWorkChannel, buffer);
}

}  // namespace

std::array<Finding, 2> FindSignatures(Channels& channels, const std::string& dir,
                                      const EngineSizes& sizes,
                                      const TargetOpenedFn& targetOpened) {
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
  bool found[2] = {false, false};
  std::string block;
  for (std::int32_t offset = 0;;) {
    block.resize(static_cast<std::size_t>(std::min(sizes.signatureBlock, length - offset)));
    channels.SetPosition(kTargetChannel, offset + 1);
    channels.ReadExactly(kTargetChannel, block.data(), block.size());
    for (int k = 0; k < 2; ++k) {
      if (!found[k]) found[k] = FindInBlock(block, kSignatures[k], 0) != std::string_view::npos;
    }
    const std::int32_t end = offset + static_cast<std::int32_t>(block.size());
    if ((found[0] && found[1]) || end >= length) break;
    offset = end - kSignatureOverlap;
  }
  channels.CloseAllChannels();
  return {found[0] ? Finding::kFound : Finding::kMissing,
          found[1] ? Finding::kFound : Finding::kMissing};
}

Finding CopyAndPatchWorkFile(Channels& channels, const std::string& dir, const EngineSizes& sizes,
                             const TargetOpenedFn& targetOpened) {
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
  StreamingPasses passes(kPatchRules, sizes.passBlock);
  std::string settled;
  for (std::int32_t remaining = length; remaining > 0;) {
    const std::span<char> space =
        passes.AppendSpace(static_cast<std::size_t>(std::min(sizes.readChunk, remaining)));
    channels.ReadExactly(kTargetChannel, space.data(), space.size());
    remaining -= static_cast<std::int32_t>(space.size());
    passes.Appended();
    if (remaining == 0) passes.Finish();
    WriteSettled(channels, passes, length, settled);
  }
  // What the replacements add past the target's end is written only when every pass found
  // something: a run that would stop at a pass finding nothing never fills the disk with it.
  if (passes.AllFound()) WriteSettled(channels, passes, INT64_MAX, settled);
  channels.CloseChannel(kTargetChannel);
  return passes.AllFound() ? Finding::kFound : Finding::kMissing;
}

}  // namespace patch
