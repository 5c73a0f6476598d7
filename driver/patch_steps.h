// The file steps of a patch once its folder is chosen and its target found, from the backup
// name's check to the install: shared by the full-screen run and the run without the screen, so
// that both keep the same safety.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "driver/signal_report.h"
#include "patch/channels.h"
#include "platform/files/dos_file_system.h"

namespace driver {

inline constexpr std::string_view kBackupName = "$FNBOSS.EXE";

// Where the steps stopped; every end but kPatched leaves the target as it was.
enum class PatchEnd {
  kPatched,                 // installed: the patched copy is the target, the original the backup
  kBackupExists,            // the backup name holds a file with bytes
  kTargetEmpty,             // the signature scan found the target empty (deleted) or missing
  kFirstSignatureMissing,   // "WFN Boss" is not in the target
  kSecondSignatureMissing,  // "Version 2.00 Rev A" is not in the target
  kTargetEmptyAtCopy,       // the copy found the target empty (deleted) or missing
  kReplacementTextMissing,  // a pass found nothing; the work file is deleted
};

class PatchSteps {
 public:
  // betweenFileSteps as Machine's: called where the files are in a state the run may end in.
  PatchSteps(patch::Channels& channels, std::function<void()> betweenFileSteps);

  // The folder the steps work in (a DOS directory ending in "\"), resolved and held from now on.
  void HoldFolder(const std::string& dir);
  // dir + fixedName, in the folder last held.
  std::string Name(std::string_view fixedName) const;
  // Opens name on channel 1 (creating it empty when it is missing), takes its length, deletes it
  // when it is empty and the name still leads to it, closes it.
  std::int32_t ProbeLength(const std::string& name);

  // The backup name's check, the signature scan, the copy with its passes and the install, with
  // betweenFileSteps before each; a file failure raises program::RunTimeError.
  PatchEnd Run();

  // How far the install went, and its names, for the line a termination signal leaves.
  InstallStage Stage() const { return installStage_; }
  const InstallNames& Names() const { return installNames_; }

 private:
  // Holds each opening of the target by the scans and the copy to the first one's file.
  void TargetOpened(int channel);
  // RunTimeError 75 unless the name WFNBOSS.EXE still leads to the file that was scanned and
  // copied, unchanged; 58 when a second host name answers to it (the copy could not take it).
  void CheckTargetUnchanged();
  // RunTimeError 75 unless the name FONTMEND.TMP still leads to the work file held open, so
  // that nothing is renamed when someone has put another file there.
  void CheckWorkFileNamed();
  void Install();

  patch::Channels& channels_;
  std::function<void()> betweenFileSteps_;
  std::string dir_;
  InstallStage installStage_ = InstallStage::kNotBegun;
  InstallNames installNames_;
  // The target as the first scan of this pass through the steps opened it.
  std::optional<platform::FileIdentity> scannedTarget_;
};

}  // namespace driver
