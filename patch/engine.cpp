#include "patch/engine.h"

#include <algorithm>
#include <cstring>

#include "platform/console.h"

namespace patch {

namespace {

constexpr int kTargetChannel = 1;
constexpr int kWorkChannel = 2;

// A first byte that turns out this many times not to start the text sends the rest of the
// block search to memmem, whose time does not depend on the data.
constexpr int kFalseStartsBeforeMemmem = 16;

// 1-based position of the first occurrence of text at or after the 1-based position start in
// block, or 0. The texts' first bytes (W, V, F, /, C) are uncommon in an executable, so memchr
// over the block finds the few places worth comparing, several times faster than memmem; where
// the first byte turns out to be common, memmem takes over.
int FindInBlock(std::string_view block, std::string_view text, int start) {
  const std::size_t from = static_cast<std::size_t>(start - 1);
  if (text.empty() || from > block.size() || text.size() > block.size() - from) return 0;
  const char* const begin = block.data();
  const char* const lastStart = begin + (block.size() - text.size());  // the last place it fits
  const char* at = begin + from;
  for (int falseStarts = 0; falseStarts < kFalseStartsBeforeMemmem; ++falseStarts) {
    at = static_cast<const char*>(
        std::memchr(at, text.front(), static_cast<std::size_t>(lastStart - at) + 1));
    if (at == nullptr) return 0;
    if (std::memcmp(at + 1, text.data() + 1, text.size() - 1) == 0) {
      return static_cast<int>(at - begin) + 1;
    }
    if (at == lastStart) return 0;
    ++at;
  }
  const void* hit =
      memmem(at, static_cast<std::size_t>(begin + block.size() - at), text.data(), text.size());
  return hit == nullptr ? 0 : static_cast<int>(static_cast<const char*>(hit) - begin) + 1;
}

}  // namespace

void OverlappingBlockScan(Channels& channels, int channel, std::string_view text, int blockSize,
                          const std::function<void(std::int32_t position)>& onOccurrence) {
  const std::int32_t length = static_cast<std::int32_t>(text.size());
  if (length == 0) return;  // an empty text occurs nowhere, and would never move the scan on
  const std::int32_t fileLength =
      channels.FileLength(channel);  // taken once: growth is not scanned
  std::int32_t offset = 0;
  std::int32_t remaining = fileLength;
  // One buffer for the whole scan: ReadInto makes the same single read at the position as
  // ReadUpTo(channel, blockSize) would, without a new text for every block.
  std::string buffer(static_cast<std::size_t>(blockSize), '\0');
  while (remaining >= length) {
    const std::int32_t first = channels.NextPosition(channel);
    // ReadInto must be given no more than the length taken at the start leaves.
    buffer.resize(static_cast<std::size_t>(std::min(blockSize, remaining)));
    channels.ReadInto(channel, buffer);
    // The block stays as it was read: writes made at its occurrences change only the file.
    const std::string_view block(buffer.data(),
                                 static_cast<std::size_t>(channels.NextPosition(channel) - first));
    for (int h = FindInBlock(block, text, 1); h > 0; h = FindInBlock(block, text, h + 1)) {
      onOccurrence(offset + h);
    }
    // After a write this is the end of the last replacement, so the rest of the block is read
    // again with the replacements in place.
    const std::int32_t next = channels.NextPosition(channel);
    offset = next - length;
    channels.SetPosition(channel, offset + 1);
    remaining = fileLength - offset;
  }
}

void FindSignature(EngineContext& context, const std::string& dir, std::string_view text,
                   std::int16_t& status) {
  Channels& channels = context.channels;
  const std::string name = dir + std::string(kTargetName);
  channels.OpenBinary(name, kTargetChannel);
  if (channels.FileLength(kTargetChannel) == 0) {
    // The open created a missing target; remove it again before the run ends.
    channels.CloseChannel(kTargetChannel);
    channels.DeleteFile(name);
    context.fatalExit(dir, 4);
  }
  context.targetOpened(kTargetChannel);
  bool found = false;
  OverlappingBlockScan(channels, kTargetChannel, text, kScanBlockSize, [&](std::int32_t) {
    status = kSignatureFound;
    found = true;
  });
  channels.CloseChannel(kTargetChannel);
  if (!found) status = kSignatureMissing;
  channels.CloseAllChannels();
}

void CopyToWorkFile(EngineContext& context, const std::string& dir) {
  Channels& channels = context.channels;
  const std::string source = dir + std::string(kTargetName);
  const std::string work = dir + std::string(kWorkName);
  channels.OpenBinary(source, kTargetChannel);
  if (channels.FileLength(kTargetChannel) == 0) {
    channels.CloseAllChannels();
    channels.DeleteFile(source);
    platform::ClearScreen(context.screen);
    platform::PrintLine(context.screen, "Program Aborted - File Not Found");
    platform::EndProgram(platform::ExitStatus::kNotPatched);
  }
  context.targetOpened(kTargetChannel);
  // An old work file, perhaps longer than the target, is emptied before the copy.
  channels.OpenOutput(work, kWorkChannel);
  channels.CloseChannel(kWorkChannel);
  channels.OpenBinary(work, kWorkChannel);

  const std::int16_t chunk = kPatchBlockSize;
  std::string buffer(static_cast<std::size_t>(chunk), ' ');
  std::int32_t remaining = channels.FileLength(kTargetChannel);
  do {
    if (chunk > remaining) buffer.assign(static_cast<std::size_t>(remaining), ' ');
    channels.ReadInto(kTargetChannel, buffer);
    channels.WriteFrom(kWorkChannel, buffer);
    remaining -= static_cast<std::int32_t>(buffer.size());
  } while (remaining != 0);
  channels.CloseChannel(kTargetChannel);
  channels.CloseChannel(kWorkChannel);
}

void PatchWorkFile(EngineContext& context, const std::string& dir, std::string_view search,
                   std::string_view replacement, std::int16_t& result) {
  Channels& channels = context.channels;
  const std::string name = dir + std::string(kWorkName);
  channels.OpenBinary(name, kTargetChannel);
  if (channels.FileLength(kTargetChannel) == 0) {
    channels.CloseChannel(kTargetChannel);
    channels.DeleteFile(name);
    context.display.Beep();
    platform::ClearScreen(context.screen);
    platform::PrintLine(context.screen, "File Not Found");
    platform::EndProgram(platform::ExitStatus::kNotPatched);
  }
  const std::string text(replacement);
  bool found = false;
  OverlappingBlockScan(channels, kTargetChannel, search, kPatchBlockSize,
                       [&](std::int32_t position) {
                         channels.WriteAt(kTargetChannel, position, text);
                         found = true;
                         result = kPassPatched;
                       });
  channels.CloseChannel(kTargetChannel);
  if (!found) result = kPassFoundNothing;
}

}  // namespace patch
