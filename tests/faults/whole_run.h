// The real fontmend in a tmux pane, in a folder of its own as drive C:, with the fault library
// preloaded when a test asks for faults, kills or a log of its file calls.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/folder_promise.h"
#include "tests/support/tmux.h"

namespace faults {

inline constexpr char kPrompt[] = "WFNBOSS.EXE location?";

// Slower builds get longer waits; a passing wait returns at once.
#ifdef FONTMEND_SANITIZED
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
inline constexpr std::chrono::milliseconds kWait = std::chrono::seconds(kSanitized ? 60 : 20);

struct WholeRun {
  std::string folder{};   // drive C:, the pane's working folder
  std::string faults{};   // FONTMEND_FAULTS (the fault library is preloaded when set)
  std::string log{};      // FONTMEND_FAULTS_LOG (the fault library is preloaded when set)
  std::string wrapper{};  // a command line the binary runs under, its path last ("valgrind -q")
};

// Starts the binary (without arguments); throws when tmux cannot.
std::unique_ptr<e2e::Tmux> Start(const WholeRun& run);

// The lines of a call log that name a path inside folder, in order, the folder written as C:
// ("pwrite C:/FONTMEND.TMP", "renameat2 C:/WFNBOSS.EXE -> C:/$FNBOSS.EXE").
std::vector<std::string> CallsInFolder(const std::string& logPath, const std::string& folder);

// The 40 KB synthetic target, and what a patched one holds.
const FolderBefore& SmallTarget();
// The 64 MiB synthetic target (16 MiB in a sanitizer build), and what a patched one holds.
const FolderBefore& LargeTarget();

// True once no process has the id (or it is a zombie) within the timeout.
bool WaitForProcessGone(int pid, std::chrono::milliseconds timeout);
// True once the process is stopped (by SIGSTOP) within the timeout.
bool WaitForProcessStopped(int pid, std::chrono::milliseconds timeout);

}  // namespace faults
