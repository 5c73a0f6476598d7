// The program's work on file contents: the signature scan of the target, and the work copy with
// the search-and-overwrite passes made on the way.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "patch/channels.h"
#include "patch/streaming_passes.h"

namespace patch {

inline constexpr int kPatchBlockSize = 16384;
inline constexpr int kSignatureBlockSize = 256 * 1024;
inline constexpr int kStreamChunkSize = 512 * 1024;
// The signature scan keeps the bytes its passes gave up as far as this (for a host that cannot
// take the work file's bytes itself), and at most this many bytes of their changes; past them
// the copy may have to start again from the first byte.
inline constexpr int kKeptScanSize = 1024 * 1024;

// The channels the engine opens the target and the work file on.
inline constexpr int kTargetChannel = 1;
inline constexpr int kWorkChannel = 2;

inline constexpr std::string_view kTargetName = "WFNBOSS.EXE";
inline constexpr std::string_view kWorkName = "FONTMEND.TMP";

inline constexpr std::string_view kSignatures[] = {"WFN Boss", "Version 2.00 Rev A"};

inline constexpr PatchRule kPatchRules[] = {
    {"FontType1-1.0: %s", "PS-AdobeFont-1.0: %s "},
    {"/UniqueID ", "                     "},
    {"Comment UniqueID ", "Comment                 "},
};

// What the engine found in a file; the driver decides what the run does about it.
enum class Finding {
  kFound,    // the text (every pass's search text) occurs
  kMissing,  // it does not (one pass found nothing)
  kEmpty,    // the file was empty or missing; it has been deleted
};

// How the engine cuts its files; tests make them small so that every border is met.
struct EngineSizes {
  int signatureBlock = kSignatureBlockSize;  // a read of the signature scan; above 17 bytes
  int passBlock = kPatchBlockSize;           // a block of a pass; at least 17 bytes
  int readChunk = kStreamChunkSize;          // a read of the copy; at least 1 byte
  int keptScan = kKeptScanSize;              // what the scan keeps for the copy; 0 or more
};

// What the signature scan made of the bytes it read, so that the copy goes on from there and
// no byte of the target is read twice: the three passes, run over every byte the scan read, and
// what they gave up (no pass can change those bytes any more): the changes they made to them,
// and the bytes themselves as far as sizes.keptScan.
struct ScanKept {
  struct Change {
    std::int64_t offset = 0;  // 0-based, in the target
    std::string bytes;
  };
  std::unique_ptr<StreamingPasses> passes;  // over the bytes the scan read
  std::int64_t read = 0;                    // the bytes read, from the first
  std::int64_t settled = 0;                 // the bytes the passes gave up
  std::vector<Change> changes;              // in settled, left to right
  bool changesKept = true;                  // false when they outgrew keptScan: none are kept
  std::string settledBytes;       // all of settled, as the passes left it, while it fits keptScan
  bool bytesKept = true;          // false when settled outgrew keptScan: settledBytes is empty
  platform::FileIdentity target;  // the target they are of, before it was read
};

// Told the target's channel each time the engine has opened the target (not empty), so that the
// run can hold every open to one unchanged file; it may raise.
using TargetOpenedFn = std::function<void(int channel)>;

// Reads dir + "WFNBOSS.EXE" once, front to back, each read searched with the bytes before it
// that an occurrence may straddle (one less than the longer signature), until both signatures
// are found or the file ends: one Finding per signature of kSignatures. The reads go straight
// into the window of the passes, which run on them; with kept, what they made is kept there
// for CopyAndPatchWorkFile (it is emptied first). An empty (or missing) target is deleted and
// both are kEmpty. Closes all channels.
std::array<Finding, 2> FindSignatures(Channels& channels, const std::string& dir,
                                      const EngineSizes& sizes = {},
                                      const TargetOpenedFn& targetOpened = {},
                                      ScanKept* kept = nullptr);

// dir + "FONTMEND.TMP" is made new (whatever held the name is removed) and becomes the copy of
// dir + "WFNBOSS.EXE" with the three passes of kPatchRules made. The work file takes the
// target's bytes by the host's own means first (sharing the disk's blocks where it can); then
// the target is read once, and only the bytes the passes change (all bytes past what the host
// took) are written. With kept from the scan of the same, unchanged target, the passes go on
// from where the scan stopped, unless the host took fewer bytes than the scan's passes gave up
// and their bytes were not kept: then they start again from the first byte.
// kFound when every pass wrote a replacement, kMissing when one found nothing (the work file is
// then incomplete), kEmpty for an empty target (deleted as FindSignatures does; no work file
// made). The work file stays open on kWorkChannel, from its making on, for what the caller does
// with it: it is never found again by its name. Closes kTargetChannel; empties kept.
Finding CopyAndPatchWorkFile(Channels& channels, const std::string& dir,
                             const EngineSizes& sizes = {}, const TargetOpenedFn& targetOpened = {},
                             ScanKept* kept = nullptr);

}  // namespace patch
