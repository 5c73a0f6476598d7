#include "driver/folder_commands.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "driver/error_trap.h"
#include "driver/patch_steps.h"
#include "driver/signal_report.h"
#include "patch/channels.h"
#include "patch/engine.h"
#include "patch/streaming_passes.h"
#include "platform/signals.h"
#include "program/program_end.h"
#include "program/run_time_error.h"
#include "screen/location_prompt.h"

namespace driver {
namespace {

constexpr int kBackupChannel = 3;

FolderEnd End(FolderStatus status, std::string line) {
  return {static_cast<int>(status), std::move(line), false};
}

// The current directory as the prompt offers it, and so as Enter there gives it.
std::string StartDir(const platform::DosFileSystem& files) {
  std::string dir = screen::CurrentDirectory(files.CurrentDirectory());
  if (dir.back() != '\\') dir += '\\';
  return dir;
}

// "error 75 (Path/file access error)", or "error 58" where the message table has no text.
std::string ErrorText(int errorNumber, const std::string& dir) {
  const std::string message = ErrorMessage(errorNumber, dir);
  std::string text = "error " + std::to_string(errorNumber);
  if (!message.starts_with("Error ")) text += " (" + message + ")";
  return text;
}

FolderEnd FileErrorEnd(int errorNumber, const std::string& dir, const std::string& state) {
  return {static_cast<int>(FolderStatus::kFileError),
          "FONTMEND: " + ErrorText(errorNumber, dir) + "; " + state, true};
}

// Every end closes what is still open; a failure to close changes nothing about the end.
void CloseQuietly(patch::Channels& channels) {
  try {
    channels.CloseAllChannels();
  } catch (const program::RunTimeError&) {
  }
}

// The whole file open on channel, from its start.
std::string ReadWhole(patch::Channels& channels, int channel) {
  std::string bytes(static_cast<std::size_t>(channels.FileLength(channel)), '\0');
  channels.ReadInto(channel, bytes);
  return bytes;
}

// What a patch would find in a file's bytes, and what it would make of them.
struct Examined {
  std::array<bool, 2> signatures{};
  std::array<bool, 3> texts{};  // each pass's search text found, as the passes meet it
  std::string patched;          // the patched copy; complete only when all is found
  bool Patchable() const {
    return signatures[0] && signatures[1] && texts[0] && texts[1] && texts[2];
  }
};

Examined Examine(const std::string& bytes) {
  Examined result;
  for (std::size_t i = 0; i < result.signatures.size(); ++i) {
    result.signatures[i] = bytes.find(patch::kSignatures[i]) != std::string::npos;
  }
  // The engine's passes with its block size, so that the copy is the one the patch writes.
  patch::StreamingPasses passes(patch::kPatchRules, patch::kPatchBlockSize);
  passes.Append(bytes);
  passes.Finish();
  for (std::size_t pass = 0; pass < result.texts.size(); ++pass) {
    result.texts[pass] = passes.Found(pass);
  }
  result.patched = std::string(passes.TakeSettled().bytes);
  return result;
}

// The length of the file name leads to without opening or making it; 0 when there is none.
std::int64_t LengthOfName(patch::Channels& channels, const std::string& name) {
  if (channels.HostNamesOf(name) == 0) return 0;
  return channels.NameIdentity(name).length;
}

}  // namespace

FolderEnd CheckFolder(platform::DosFileSystem& files) {
  patch::Channels channels(files);
  const std::string dir = StartDir(files);
  const std::string target = dir + std::string(patch::kTargetName);
  try {
    channels.HoldFolderOf(target);
    if (!channels.OpenExisting(target, patch::kTargetChannel)) {
      return End(FolderStatus::kTargetMissing, target + " is missing");
    }
    const std::string bytes = ReadWhole(channels, patch::kTargetChannel);
    channels.CloseAllChannels();
    if (bytes.empty()) return End(FolderStatus::kTargetMissing, target + " is empty");

    const Examined found = Examine(bytes);
    const patch::PatchRule& header = patch::kPatchRules[0];
    if (found.signatures[0] && found.signatures[1] && !found.texts[0] &&
        bytes.find(header.replacement) != std::string::npos) {
      return End(FolderStatus::kAlreadyPatched, target + " is already patched");
    }
    if (LengthOfName(channels, dir + std::string(kBackupName)) > 0) {
      return End(FolderStatus::kBackupExists,
                 dir + std::string(kBackupName) + " already exists: rename or move it first");
    }
    for (std::size_t i = 0; i < found.signatures.size(); ++i) {
      if (!found.signatures[i]) {
        return End(FolderStatus::kNotExpected, target + " is not the expected file: no \"" +
                                                   std::string(patch::kSignatures[i]) + "\"");
      }
    }
    for (std::size_t pass = 0; pass < found.texts.size(); ++pass) {
      if (!found.texts[pass]) {
        return End(FolderStatus::kNotExpected, target + " is not the expected file: no \"" +
                                                   std::string(patch::kPatchRules[pass].search) +
                                                   "\" to replace");
      }
    }
    return End(FolderStatus::kDone, target + " can be patched");
  } catch (const program::RunTimeError& failure) {
    CloseQuietly(channels);
    return FileErrorEnd(failure.ErrorNumber, dir, target + " not checked");
  }
}

FolderEnd PatchFolder(platform::DosFileSystem& files,
                      const std::function<void()>& betweenFileSteps) {
  patch::Channels channels(files);
  PatchSteps steps(channels, [&betweenFileSteps] { betweenFileSteps(); });
  const std::string dir = StartDir(files);
  const std::string target = dir + std::string(patch::kTargetName);
  const std::string notPatched = target + " not patched: ";
  try {
    steps.HoldFolder(dir);
    betweenFileSteps();
    if (steps.ProbeLength(target) == 0) {
      return End(FolderStatus::kTargetMissing, notPatched + "missing or empty");
    }
    const PatchEnd end = steps.Run();
    channels.CloseAllChannels();
    switch (end) {
      case PatchEnd::kPatched:
        return End(FolderStatus::kDone,
                   target + " patched, the old version renamed " + dir + std::string(kBackupName));
      case PatchEnd::kBackupExists:
        return End(FolderStatus::kBackupExists, notPatched + dir + std::string(kBackupName) +
                                                    " already exists: rename or move it first");
      case PatchEnd::kTargetEmpty:
      case PatchEnd::kTargetEmptyAtCopy:
        return End(FolderStatus::kTargetMissing, notPatched + "missing or empty");
      case PatchEnd::kFirstSignatureMissing:
      case PatchEnd::kSecondSignatureMissing:
        return End(
            FolderStatus::kNotExpected,
            notPatched + "not the expected file: no \"" +
                std::string(patch::kSignatures[end == PatchEnd::kFirstSignatureMissing ? 0 : 1]) +
                "\"");
      case PatchEnd::kReplacementTextMissing:
        return End(FolderStatus::kNotPatched,
                   notPatched + "a text to replace is missing; it may already be patched");
    }
    return End(FolderStatus::kNotPatched, notPatched + "stopped");
  } catch (const program::RunTimeError& failure) {
    CloseQuietly(channels);
    return FileErrorEnd(failure.ErrorNumber, dir, InstallState(steps.Stage(), steps.Names()));
  } catch (const program::ProgramEnd& end) {
    CloseQuietly(channels);
    return {end.status, SignalReport(end.status - 128, steps.Stage(), steps.Names()), true};
  }
}

FolderEnd RestoreFolder(platform::DosFileSystem& files,
                        const std::function<void()>& betweenFileSteps) {
  patch::Channels channels(files);
  const std::string dir = StartDir(files);
  const std::string target = dir + std::string(patch::kTargetName);
  const std::string backup = dir + std::string(kBackupName);
  const std::string work = dir + std::string(patch::kWorkName);
  const std::string unchanged = target + " not restored";
  // How far the renames went: 0 none, 1 the patched copy is the work file, 2 the original is back.
  int renamed = 0;
  try {
    channels.HoldFolderOf(target);
    if (!channels.OpenExisting(backup, kBackupChannel) ||
        channels.FileLength(kBackupChannel) == 0) {
      return End(FolderStatus::kNoBackup, unchanged + ": no backup " + backup);
    }
    const platform::FileIdentity original = channels.Identity(kBackupChannel);
    const std::string originalBytes = ReadWhole(channels, kBackupChannel);
    if (!channels.OpenExisting(target, patch::kTargetChannel) ||
        channels.FileLength(patch::kTargetChannel) == 0) {
      return End(FolderStatus::kTargetMissing, unchanged + ": it is missing or empty");
    }
    const platform::FileIdentity patched = channels.Identity(patch::kTargetChannel);
    const Examined expected = Examine(originalBytes);
    if (!expected.Patchable() || ReadWhole(channels, patch::kTargetChannel) != expected.patched) {
      return End(FolderStatus::kNotPatchedCopy,
                 unchanged + ": it is not the patched copy of " + backup);
    }

    betweenFileSteps();
    // Both files are still the ones compared, and each rename will find its new name free: a
    // refusal here changes nothing.
    if (!platform::SameUnchangedFile(channels.NameIdentity(target), patched) ||
        !platform::SameUnchangedFile(channels.NameIdentity(backup), original)) {
      throw program::RunTimeError(program::kPathFileAccessError);
    }
    if (channels.HostNamesOf(target) > 1 || channels.HostNamesOf(work) > 0) {
      throw program::RunTimeError(program::kFileAlreadyExists);
    }
    platform::FileIdentity patchedAsWork;
    {
      // Never ended between the two renames where closing the window ends the process.
      const platform::RenamesUnderWay renames;
      channels.RenameOpenFile(patch::kTargetChannel, work);
      renamed = 1;
      // The rename itself changes the file's change time.
      patchedAsWork = channels.Identity(patch::kTargetChannel);
      channels.FlushFolder(work);
      channels.RenameOpenFile(kBackupChannel, target);
      renamed = 2;
    }
    channels.FlushFolder(target);
    // Only the patched copy is deleted: a file changed or put at the work name since stays.
    std::string kept;
    if (platform::SameUnchangedFile(channels.Identity(patch::kTargetChannel), patchedAsWork)) {
      try {
        channels.DeleteOpenFile(patch::kTargetChannel);
        channels.FlushFolder(work);
      } catch (const program::RunTimeError& failure) {
        // The original is back and on the disk: a copy left over does not undo that.
        kept = "; the patched copy stays as " + work + ": " + ErrorText(failure.ErrorNumber, dir);
      }
    }
    channels.CloseAllChannels();
    const std::string restored = target + " restored from " + backup + kept;
    // A signal that came during the renames and flushes is answered now, with the truth.
    try {
      betweenFileSteps();
    } catch (const program::ProgramEnd& end) {
      return {end.status, SignalLine(end.status - 128, restored), true};
    }
    return End(FolderStatus::kDone, restored);
  } catch (const program::RunTimeError& failure) {
    if (renamed == 1) {
      // The patched copy goes back to its name where it can, so that the refusal changes nothing.
      try {
        channels.RenameOpenFile(patch::kTargetChannel, target);
        renamed = 0;
        channels.FlushFolder(target);
      } catch (const program::RunTimeError&) {
      }
    }
    CloseQuietly(channels);
    const std::string state =
        renamed == 0   ? unchanged
        : renamed == 1 ? unchanged + ": the original is " + backup + ", the patched copy " + work
                       : target + " restored from " + backup + "; " + work +
                             " may still hold the patched copy";
    return FileErrorEnd(failure.ErrorNumber, dir, state);
  } catch (const program::ProgramEnd& end) {
    CloseQuietly(channels);
    return {end.status, SignalLine(end.status - 128, unchanged), true};
  }
}

}  // namespace driver
