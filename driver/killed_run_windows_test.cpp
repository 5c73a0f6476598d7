// The Windows host's crash loop, under Wine here: a whole run is ended, as a crash would end it,
// just before each of its host calls in turn (in a process of its own, the test's child), and
// the folder must keep its promise every time: the original bytes whole under WFNBOSS.EXE or
// $FNBOSS.EXE, nothing but the three names, no WFNBOSS.EXE holding part of anything. The same
// for fontmend --restore's run.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

#include "tests/support/current_temp_folder_windows.h"
#include "tests/support/folder_promise.h"
#include "tests/support/patch_model.h"
#include "tests/support/sample_target.h"

namespace driver {
namespace {

namespace fs = std::filesystem;

// The child that dies, beside this test's own executable.
fs::path DyingRun() {
  wchar_t own[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, own, MAX_PATH);
  return fs::path(own).parent_path() / L"killed_run_windows_test_child.exe";
}

// Runs the child in the current directory with its arguments; its exit status.
DWORD RunDying(const std::wstring& arguments) {
  std::wstring command = L"\"" + DyingRun().wstring() + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return static_cast<DWORD>(-1);
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return status;
}

TEST(KilledRunWindows, AtEachHostCallLeavesTheFolderKeepingItsPromise) {
  testsupport::SampleOptions options;
  options.size = 600 * 1024;  // two reads and two writes of the copy
  const faults::FolderBefore before{testsupport::MakeSampleTarget(options), {}, std::nullopt};
  const_cast<std::string&>(before.patched) = testsupport::ModelRun(before.original).target;

  int calls = 0;
  {
    testsupport::CurrentTempFolder folder;
    folder.Write("WFNBOSS.EXE", before.original);
    const fs::path count =
        folder.Path().parent_path() / (folder.Path().filename().wstring() + L".n");
    ASSERT_EQ(RunDying(L"0 \"" + count.wstring() + L"\""), 0u) << "the clean run did not patch";
    std::ifstream(count) >> calls;
    fs::remove(count);
    ASSERT_EQ(folder.Read("WFNBOSS.EXE"), before.patched);
  }
  ASSERT_GT(calls, 50);

  std::map<std::string, int> tally;
  for (int n = 1; n <= calls; ++n) {
    SCOPED_TRACE("killed before host call " + std::to_string(n) + " of " + std::to_string(calls));
    testsupport::CurrentTempFolder folder;
    folder.Write("WFNBOSS.EXE", before.original);
    EXPECT_EQ(RunDying(std::to_wstring(n)), 137u);
    EXPECT_EQ(faults::CheckPromise(folder.Path().string(), before), "");
    const bool installed =
        folder.Exists("WFNBOSS.EXE") && folder.Read("WFNBOSS.EXE") == before.patched;
    ++tally[!folder.Exists("WFNBOSS.EXE")   ? "between the renames"
            : installed                     ? "installed"
            : folder.Exists("FONTMEND.TMP") ? "with a work file"
                                            : "before the copy"];
  }
  std::cout << "[ faults   ] killed before each of the " << calls
            << " host calls of a run on the Windows host:";
  for (const auto& [moment, count] : tally) std::cout << " " << moment << " " << count << ";";
  std::cout << "\n";
}

TEST(KilledRunWindows, RestoreAtEachHostCallLeavesTheOriginalWholeUnderOneOfItsNames) {
  const std::string original = testsupport::MakeSampleTarget({});
  const faults::FolderBefore before{original, testsupport::ModelRun(original).target, original};
  const auto patchedFolder = [&](const testsupport::CurrentTempFolder& folder) {
    folder.Write("WFNBOSS.EXE", before.patched);
    folder.Write("$FNBOSS.EXE", before.original);
  };

  int calls = 0;
  {
    testsupport::CurrentTempFolder folder;
    patchedFolder(folder);
    const fs::path count =
        folder.Path().parent_path() / (folder.Path().filename().wstring() + L".n");
    ASSERT_EQ(RunDying(L"--restore 0 \"" + count.wstring() + L"\""), 0u) << "not restored";
    std::ifstream(count) >> calls;
    fs::remove(count);
    ASSERT_EQ(folder.Read("WFNBOSS.EXE"), before.original);
    ASSERT_FALSE(folder.Exists("$FNBOSS.EXE"));
  }
  ASSERT_GT(calls, 10);

  std::map<std::string, int> tally;
  for (int n = 1; n <= calls; ++n) {
    SCOPED_TRACE("killed before host call " + std::to_string(n) + " of " + std::to_string(calls));
    testsupport::CurrentTempFolder folder;
    patchedFolder(folder);
    EXPECT_EQ(RunDying(L"--restore " + std::to_wstring(n)), 137u);
    EXPECT_EQ(faults::CheckRestorePromise(folder.Path().string(), before), "");
    std::string names;
    for (const char* name : {"WFNBOSS.EXE", "$FNBOSS.EXE", "FONTMEND.TMP"}) {
      if (folder.Exists(name)) names += std::string(names.empty() ? "" : " ") + name;
    }
    ++tally[names];
  }
  std::cout << "[ faults   ] --restore killed before each of its " << calls
            << " host calls on the Windows host:";
  for (const auto& [names, count] : tally) std::cout << " " << names << " " << count << ";";
  std::cout << "\n";
  EXPECT_EQ(tally.size(), 4u) << "not every state of the restore was met";
}

}  // namespace
}  // namespace driver
