#include "driver/patch_steps.h"

#include <array>
#include <utility>

#include "patch/engine.h"
#include "platform/signals.h"
#include "program/run_time_error.h"

namespace driver {

PatchSteps::PatchSteps(patch::Channels& channels, std::function<void()> betweenFileSteps)
    : channels_(channels), betweenFileSteps_(std::move(betweenFileSteps)) {}

void PatchSteps::HoldFolder(const std::string& dir) {
  dir_ = dir;
  channels_.HoldFolderOf(Name(patch::kTargetName));
}

std::string PatchSteps::Name(std::string_view fixedName) const {
  return dir_ + std::string(fixedName);
}

std::int32_t PatchSteps::ProbeLength(const std::string& name) {
  channels_.OpenBinary(name, 1);
  const std::int32_t length = channels_.FileLength(1);
  // An empty file, perhaps made by the open itself, is not kept; a file that has taken the name
  // since the open is not this one and stays.
  if (length == 0) channels_.DeleteOpenFile(1);
  channels_.CloseChannel(1);
  return length;
}

PatchEnd PatchSteps::Run() {
  betweenFileSteps_();
  if (ProbeLength(Name(kBackupName)) > 0) return PatchEnd::kBackupExists;

  scannedTarget_.reset();
  const patch::TargetOpenedFn targetOpened = [this](int channel) { TargetOpened(channel); };
  betweenFileSteps_();
  // What the scan reads of the target is kept for the copy, which reads on from there.
  patch::ScanKept scanKept;
  const std::array<patch::Finding, 2> signatures =
      patch::FindSignatures(channels_, dir_, {}, targetOpened, &scanKept);
  if (signatures[0] == patch::Finding::kEmpty) return PatchEnd::kTargetEmpty;
  if (signatures[0] == patch::Finding::kMissing) return PatchEnd::kFirstSignatureMissing;
  if (signatures[1] == patch::Finding::kMissing) return PatchEnd::kSecondSignatureMissing;

  betweenFileSteps_();
  const patch::Finding passes =
      patch::CopyAndPatchWorkFile(channels_, dir_, {}, targetOpened, &scanKept);
  if (passes == patch::Finding::kEmpty) return PatchEnd::kTargetEmptyAtCopy;
  if (passes == patch::Finding::kMissing) {
    channels_.DeleteOpenFile(patch::kWorkChannel);
    return PatchEnd::kReplacementTextMissing;
  }

  betweenFileSteps_();
  Install();
  // A signal during the last flush is answered now, with the line that the file is patched.
  betweenFileSteps_();
  return PatchEnd::kPatched;
}

void PatchSteps::TargetOpened(int channel) {
  const platform::FileIdentity opened = channels_.Identity(channel);
  if (!scannedTarget_) {
    scannedTarget_ = opened;
  } else if (!platform::SameUnchangedFile(*scannedTarget_, opened)) {
    throw program::RunTimeError(program::kPathFileAccessError);
  }
}

void PatchSteps::CheckTargetUnchanged() {
  const std::string target = Name(patch::kTargetName);
  if (!platform::SameUnchangedFile(channels_.NameIdentity(target), scannedTarget_.value())) {
    throw program::RunTimeError(program::kPathFileAccessError);
  }
  // With a twin (WFNBOSS.EXE and wfnboss.exe), the copy could not take the name once the
  // target has left it: the install would stop halfway.
  if (channels_.HostNamesOf(target) > 1) throw program::RunTimeError(program::kFileAlreadyExists);
}

void PatchSteps::CheckWorkFileNamed() { channels_.CheckStillNamed(patch::kWorkChannel); }

void PatchSteps::Install() {
  // The work file is the one the copy made and wrote, still open: the patched program belongs to
  // whom the original did, with its permissions, and reaches the disk before any name changes,
  // so that a power cut can never leave a WFNBOSS.EXE whose bytes are not all there.
  channels_.TakeOwnerAndMode(patch::kWorkChannel, scannedTarget_.value());
  channels_.FlushChannel(patch::kWorkChannel);
  // A signal during the flush is answered before anything is renamed.
  betweenFileSteps_();

  // The backup name must be free for the no-replace rename. A file that took the name since the
  // check and holds bytes belongs to someone else: it is left alone, and the rename below then
  // fails with 58 instead of the file being emptied.
  ProbeLength(Name(kBackupName));

  CheckTargetUnchanged();
  CheckWorkFileNamed();
  // The work file's name reaches the disk before the target's rename can.
  channels_.FlushFolder(Name(patch::kWorkName));
  installNames_ = {Name(patch::kTargetName), Name(kBackupName), Name(patch::kWorkName)};
  {
    // Where closing the window ends the process (Windows), a termination asked for by now ends
    // the run before the first rename, and one asked for meanwhile waits for the second.
    const platform::RenamesUnderWay renames;
    channels_.RenameFile(Name(patch::kTargetName), Name(kBackupName));
    installStage_ = InstallStage::kOriginalKept;
    // The file renamed is the one held open: a file put at the work file's name since is not.
    channels_.RenameOpenFile(patch::kWorkChannel, Name(patch::kTargetName));
    installStage_ = InstallStage::kInstalled;
  }
  channels_.FlushFolder(Name(patch::kTargetName));
  channels_.CloseChannel(patch::kWorkChannel);
}

}  // namespace driver
