#include "tests/faults/whole_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "tests/support/patch_model.h"
#include "tests/support/sample_target.h"

namespace faults {

std::unique_ptr<e2e::Tmux> Start(const WholeRun& run) {
  // The variables go to the binary alone, not to the shell lines after it in the pane.
  std::string variables;
  if (!run.faults.empty() || !run.log.empty()) {
    variables = "LD_PRELOAD=" + e2e::Quote(FAULTS_PATH) +
                " FONTMEND_FAULTS=" + e2e::Quote(run.faults) +
                " FONTMEND_FAULTS_LOG=" + e2e::Quote(run.log) +
                // The sanitizer runtime then comes after the preloaded library.
                " ASAN_OPTIONS=verify_asan_link_order=0 ";
  }
  const std::string command =
      variables + (run.wrapper.empty() ? "" : run.wrapper + " ") + e2e::Quote(FONTMEND_PATH);
  e2e::TmuxOptions options = e2e::Options(command);
  options.workingDirectory = run.folder;
  return std::make_unique<e2e::Tmux>(options);
}

std::vector<std::string> CallsInFolder(const std::string& logPath, const std::string& folder) {
  std::ifstream in(logPath);
  std::vector<std::string> calls;
  std::string line;
  // link and renameat2 log both of their paths, the second on a line of its own.
  while (std::getline(in, line)) {
    if (line.find(folder) == std::string::npos) continue;
    // The folder is named C: so that the calls of runs in different folders compare.
    for (std::size_t at = line.find(folder); at != std::string::npos; at = line.find(folder, at)) {
      line.replace(at, folder.size(), "C:");
    }
    if (line.starts_with("C:")) {
      if (!calls.empty()) calls.back() += " -> " + line;
      continue;
    }
    calls.push_back(line);
  }
  return calls;
}

namespace {

FolderBefore MakeTarget(std::int64_t size) {
  testsupport::SampleOptions options;
  options.size = size;
  FolderBefore before;
  before.original = testsupport::MakeSampleTarget(options);
  before.patched = testsupport::ModelRun(before.original).target;
  return before;
}

}  // namespace

const FolderBefore& SmallTarget() {
  static const FolderBefore target = MakeTarget(40 * 1024);
  return target;
}

const FolderBefore& LargeTarget() {
  // The unoptimised sanitizer build takes about a third of a second per MiB to make and model
  // the target, in every test process that uses it; the program itself is fast in both.
  static const FolderBefore target = MakeTarget((kSanitized ? 16 : 64) * 1024 * 1024);
  return target;
}

namespace {

// The state letter of a process as /proc shows it (R, S, T, Z ...), or 0 when there is none.
char ProcessState(int pid) {
  // read(2), not a stream: a process that ends between the open and the read makes the read
  // fail (ESRCH), which a file stream would throw.
  std::string text;
  const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buffer[512];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  const auto close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? 0 : text[close + 2];
}

bool WaitForState(int pid, std::chrono::milliseconds timeout, bool (*reached)(char)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (reached(ProcessState(pid))) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

bool WaitForProcessGone(int pid, std::chrono::milliseconds timeout) {
  return WaitForState(pid, timeout, [](char state) { return state == 0 || state == 'Z'; });
}

bool WaitForProcessStopped(int pid, std::chrono::milliseconds timeout) {
  return WaitForState(pid, timeout, [](char state) { return state == 'T'; });
}

}  // namespace faults
