// The program's work on file contents: the signature scan of the target, the work copy and the
// search-and-overwrite passes over the copy.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "patch/channels.h"
#include "patch/fatal_exit.h"
#include "platform/display.h"
#include "platform/text_screen.h"

namespace patch {

inline constexpr int kScanBlockSize = 4096;
inline constexpr int kPatchBlockSize = 16384;

inline constexpr std::int16_t kSignatureFound = 1000;
inline constexpr std::int16_t kSignatureMissing = 999;
inline constexpr std::int16_t kPassPatched = 1;
inline constexpr std::int16_t kPassFoundNothing = 2;

inline constexpr std::string_view kTargetName = "WFNBOSS.EXE";
inline constexpr std::string_view kWorkName = "FONTMEND.TMP";

struct PatchRule {
  std::string_view search;
  std::string_view replacement;
};

inline constexpr std::string_view kSignatures[] = {"WFN Boss", "Version 2.00 Rev A"};

inline constexpr PatchRule kPatchRules[] = {
    {"FontType1-1.0: %s", "PS-AdobeFont-1.0: %s "},
    {"/UniqueID ", "                     "},
    {"Comment UniqueID ", "Comment                 "},
};

// What the engine needs besides the channels: the end screens of its empty-file stops.
struct EngineContext {
  Channels& channels;
  platform::TextScreen& screen;
  platform::Display& display;
  FatalExitFn fatalExit;
  // Told the target's channel each time a scan or the copy has opened the target (not empty),
  // so that the run can hold them all to one unchanged file.
  std::function<void(int channel)> targetOpened = [](int) {};
};

// Reads the channel (open for binary, at position 1) in blocks of blockSize that overlap by
// L - 1 bytes and calls onOccurrence with the 1-based file position of each occurrence of text,
// block by block, left to right, in the bytes as read.
void OverlappingBlockScan(Channels& channels, int channel, std::string_view text, int blockSize,
                          const std::function<void(std::int32_t position)>& onOccurrence);

// status becomes 1000 when text occurs in dir + "WFNBOSS.EXE", 999 when it does not. An empty
// (or missing) target is deleted and the run ends through FatalExit code 4.
void FindSignature(EngineContext& context, const std::string& dir, std::string_view text,
                   std::int16_t& status);

// dir + "FONTMEND.TMP" becomes a byte-for-byte copy of dir + "WFNBOSS.EXE". An empty target is
// deleted and the run ends with "Program Aborted - File Not Found".
void CopyToWorkFile(EngineContext& context, const std::string& dir);

// One pass over dir + "FONTMEND.TMP": replacement is written at every occurrence of search;
// result becomes 1 (patched) or 2 (nothing found). An empty work file is deleted and the run
// ends with a beep and "File Not Found".
void PatchWorkFile(EngineContext& context, const std::string& dir, std::string_view search,
                   std::string_view replacement, std::int16_t& result);

}  // namespace patch
