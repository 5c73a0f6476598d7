// The runs without the screen on the build's own host (POSIX, or Windows under Wine): check,
// patch, check, restore and each refusal in turn on one folder; and --restore with every call of
// the host failing in turn, the original whole under WFNBOSS.EXE or $FNBOSS.EXE after each.
#include <gtest/gtest.h>
#include <signal.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "driver/folder_commands.h"
#include "platform/files/dos_files.h"
#include "platform/files/host_files.h"
#include "platform/signals.h"
#ifdef _WIN32
#include "platform/signals_windows.h"
#include "platform/wide_text_windows.h"
#include "tests/support/current_temp_folder_windows.h"
#endif
#include "tests/support/faulty_file_host.h"
#include "tests/support/folder_promise.h"
#include "tests/support/patch_model.h"
#include "tests/support/run_folder.h"

namespace driver {
namespace {

using testsupport::RunFolder;
using testsupport::SampleOriginal;
using testsupport::SamplePatched;
using Files = std::map<std::string, std::string>;  // host name -> bytes

Files Read(const RunFolder& folder) {
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    const std::string name = entry.path().filename().string();
    files[name] = folder.Read(name);
  }
  return files;
}

// The DOS name of the drive's current directory, ending in "\", as the lines name it.
std::string DirOf(const platform::DosFileSystem& files) {
  const platform::DosCurrentDirectory current = files.CurrentDirectory();
  return std::string(1, current.drive) + ":\\" + current.path + (current.path.empty() ? "" : "\\");
}

TEST(FolderCommandsOnTheHost, CheckPatchAndRestoreEachEndWithItsStatusAndLine) {
  RunFolder folder;
  folder.Write("WFNBOSS.EXE", SampleOriginal());
  platform::DosFiles files(folder.Host());
  const std::string target = DirOf(files) + "WFNBOSS.EXE";
  const std::string backup = DirOf(files) + "$FNBOSS.EXE";
  const struct {
    const char* name;
    std::function<void()> before;
    std::function<FolderEnd()> run;
    int status;
    std::string line;
    Files after;
  } steps[] = {
      {"check",
       [] {},
       [&] { return CheckFolder(files); },
       0,
       target + " can be patched",
       {{"WFNBOSS.EXE", SampleOriginal()}}},
      {"patch",
       [] {},
       [&] { return PatchFolder(files); },
       0,
       target + " patched, the old version renamed " + backup,
       {{"WFNBOSS.EXE", SamplePatched()}, {"$FNBOSS.EXE", SampleOriginal()}}},
      {"check again",
       [] {},
       [&] { return CheckFolder(files); },
       3,
       target + " is already patched",
       {{"WFNBOSS.EXE", SamplePatched()}, {"$FNBOSS.EXE", SampleOriginal()}}},
      {"patch again",
       [] {},
       [&] { return PatchFolder(files); },
       6,
       target + " not patched: " + backup + " already exists: rename or move it first",
       {{"WFNBOSS.EXE", SamplePatched()}, {"$FNBOSS.EXE", SampleOriginal()}}},
      {"restore with the work name taken",
       [&] { folder.Write("FONTMEND.TMP", "mine"); },
       [&] { return RestoreFolder(files); },
       7,
       "FONTMEND: error 58; " + target + " not restored",
       {{"WFNBOSS.EXE", SamplePatched()},
        {"$FNBOSS.EXE", SampleOriginal()},
        {"FONTMEND.TMP", "mine"}}},
      {"restore over a newer file",
       [&] {
         std::filesystem::remove(std::filesystem::path(folder.Path()) / "FONTMEND.TMP");
         folder.Write("WFNBOSS.EXE", SamplePatched() + "x");
       },
       [&] { return RestoreFolder(files); },
       9,
       target + " not restored: it is not the patched copy of " + backup,
       {{"WFNBOSS.EXE", SamplePatched() + "x"}, {"$FNBOSS.EXE", SampleOriginal()}}},
      {"restore",
       [&] { folder.Write("WFNBOSS.EXE", SamplePatched()); },
       [&] { return RestoreFolder(files); },
       0,
       target + " restored from " + backup,
       {{"WFNBOSS.EXE", SampleOriginal()}}},
      {"restore again",
       [] {},
       [&] { return RestoreFolder(files); },
       8,
       target + " not restored: no backup " + backup,
       {{"WFNBOSS.EXE", SampleOriginal()}}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.before();
    const FolderEnd end = step.run();
    EXPECT_EQ(end.status, step.status);
    EXPECT_EQ(end.line, step.line);
    EXPECT_TRUE(Read(folder) == step.after);
  }
}

TEST(FolderCommandsOnTheHost, RestoreWithEveryHostCallFailingInTurnKeepsTheOriginal) {
  std::map<std::string, int> ends;
  const auto run = [&ends](int failCall, program::FileError error, std::string& broken) {
    RunFolder folder;
    folder.Write("WFNBOSS.EXE", SamplePatched());
    folder.Write("$FNBOSS.EXE", SampleOriginal());
    const auto promise = [&] {
      return faults::CheckRestorePromise(folder.Path(),
                                         {SampleOriginal(), SamplePatched(), SampleOriginal()});
    };
    testsupport::FaultyFileHost faulty(folder.Host());
    platform::DosFiles files(faulty);
    const int start = faulty.Calls();
    if (failCall > 0) faulty.FailCall(start + failCall, error);
      // On Windows the files the run holds open, to rename them by handle, let no other reader in
      // meanwhile: there the folder is looked at after the run alone.
#ifdef _WIN32
    const FolderEnd end = RestoreFolder(files);
#else
    const FolderEnd end = RestoreFolder(files, [&] { broken += promise(); });
#endif
    broken += promise();
    const Files after = Read(folder);
    // Done means the original is back; a refusal that says nothing changed leaves all as it was.
    if (end.status == 0 && after.at("WFNBOSS.EXE") != SampleOriginal())
      broken += " done, not restored";
    if (end.status != 0 && end.line.ends_with("not restored") &&
        !(after == Files{{"WFNBOSS.EXE", SamplePatched()}, {"$FNBOSS.EXE", SampleOriginal()}})) {
      broken += " said nothing changed, but the folder changed";
    }
    if (end.status != 0 && end.status != 7) broken += " status " + std::to_string(end.status);
    ++ends[end.line.substr(0, end.line.find(';'))];
    return faulty.Calls() - start;
  };
  std::string broken;
  const int calls = run(0, program::FileError::kNone, broken);
  ASSERT_EQ(broken, "");
  ASSERT_GT(calls, 10);
  for (int k = 1; k <= calls; ++k) {
    for (const program::FileError error :
         {program::FileError::kDiskFull, program::FileError::kDeviceError,
          program::FileError::kAccessDenied}) {
      SCOPED_TRACE("call " + std::to_string(k) + " of " + std::to_string(calls) + " failing with " +
                   std::to_string(static_cast<int>(error)));
      broken.clear();
      run(k, error, broken);
      EXPECT_EQ(broken, "");
    }
  }
  // Restored, restored with the patched copy left over, and refused: each was met.
  std::string seen;
  for (const auto& [line, count] : ends) seen += line + " (" + std::to_string(count) + ")\n";
  EXPECT_GE(ends.size(), 4u) << seen;
}

#ifdef _WIN32
// --patch on a folder deeper than MAX_PATH (260 characters) by its long names, named as a user
// types it: the folder is taken as a path, never made the process's current directory, and every
// call below the drive's root goes by handle.
TEST(FolderCommandsOnTheHost, PatchesAFolderDeeperThanMaxPath) {
  testsupport::CurrentTempFolder base;
  std::wstring deep = base.Path().wstring();
  // Long host names, whose short names keep the DOS name within DOS's limit.
  for (int level = 1; level <= 3; ++level) {
    deep += L"\\Fonts of level " + std::to_wstring(level) + L" " + std::wstring(80, L'x');
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr)) << GetLastError();
  }
  ASSERT_GT(deep.size(), 260u);
  const std::wstring inLongForm = L"\\\\?\\" + deep + L"\\";
  // Through the wide calls, which take the \\?\ form beyond MAX_PATH.
  const auto write = [&](const wchar_t* name, const std::string& bytes) {
    std::ofstream(std::filesystem::path(inLongForm + name), std::ios::binary) << bytes;
  };
  const auto read = [&](const wchar_t* name) {
    std::ifstream in(std::filesystem::path(inLongForm + name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  write(L"WFNBOSS.EXE", SampleOriginal());

  {
    std::string failure;
    const std::unique_ptr<platform::DosFileSystem> files =
        platform::OpenFolderFiles(platform::Narrow(deep), failure);
    ASSERT_TRUE(files) << failure;
    const FolderEnd end = PatchFolder(*files);
    EXPECT_EQ(end.status, 0) << end.line;
    EXPECT_TRUE(read(L"WFNBOSS.EXE") == SamplePatched());
    EXPECT_TRUE(read(L"$FNBOSS.EXE") == SampleOriginal());
  }  // the folders held are let go
  for (const wchar_t* name : {L"WFNBOSS.EXE", L"$FNBOSS.EXE"})
    DeleteFileW((inLongForm + name).c_str());
  // From the deepest up: the test folder's own removal then walks no path that long.
  for (int level = 3; level > 0; --level) {
    EXPECT_TRUE(RemoveDirectoryW((L"\\\\?\\" + deep).c_str())) << GetLastError();
    deep.resize(deep.rfind(L'\\'));
  }
}
#endif

// Passes every call on; the first FlushFolder, the install's just before its renames, asks the
// run to end first, as closing the window (Windows) or a hang-up (POSIX) would.
class EndAskedBeforeTheRenames : public testsupport::FaultyFileHost {
 public:
  using FaultyFileHost::FaultyFileHost;
  program::FileError FlushFolder(platform::HostFolder folder) override {
    if (!asked_) {
      asked_ = true;
#ifdef _WIN32
      platform::HandleControlEvent(CTRL_CLOSE_EVENT, 0);
#else
      std::raise(SIGHUP);
#endif
    }
    return FaultyFileHost::FlushFolder(folder);
  }

 private:
  bool asked_ = false;
};

// Where closing the window ends the process soon after (Windows), renames are not begun once an
// end is asked for; on POSIX the signal waits, as before, for the check after both renames.
// Either way the run never ends between them.
TEST(FolderCommandsOnTheHost, AnEndAskedForJustBeforeTheRenamesNeverFallsBetweenThem) {
  RunFolder folder;
  folder.Write("WFNBOSS.EXE", SampleOriginal());
  EndAskedBeforeTheRenames host(folder.Host());
  platform::DosFiles files(host);
  const std::string target = DirOf(files) + "WFNBOSS.EXE";
  platform::InstallSignalFlags();
  const FolderEnd end = PatchFolder(files, [] { platform::ActOnPendingSignal(); });
  platform::ForgetPendingSignal();  // for the tests after this one in the process
  EXPECT_EQ(end.status, 128 + SIGHUP);
#ifdef _WIN32
  EXPECT_EQ(end.line, "FONTMEND: hung up; WFNBOSS.EXE not patched");
  EXPECT_EQ(host.Count(testsupport::FileHostCall::kRename), 0);
  EXPECT_TRUE((Read(folder) ==
               Files{{"WFNBOSS.EXE", SampleOriginal()}, {"FONTMEND.TMP", SamplePatched()}}));
#else
  EXPECT_EQ(end.line, "FONTMEND: hung up; " + target + " patched, the old version renamed " +
                          DirOf(files) + "$FNBOSS.EXE");
  EXPECT_TRUE(
      (Read(folder) == Files{{"WFNBOSS.EXE", SamplePatched()}, {"$FNBOSS.EXE", SampleOriginal()}}));
#endif
}

}  // namespace
}  // namespace driver
