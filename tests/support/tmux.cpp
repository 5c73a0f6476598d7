#include "tests/support/tmux.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "program/gcc_false_warnings.h"
#include "tests/support/session_processes.h"

#ifndef FONTMEND_TMUX
#define FONTMEND_TMUX "tmux"
#endif

extern char** environ;

namespace e2e {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);

using testsupport::AllProcesses;
using testsupport::LiveProcessesOfSession;
using testsupport::ProcessName;
using testsupport::ProcessStat;
using testsupport::ReadProcessStat;

constexpr const char* kSession = "main";
constexpr const char* kOuterSession = "outer";

struct RunResult {
  int status = -1;     // the exit status, or -1 when the program could not run or was killed
  std::string output;  // standard output and standard error together
};

// The environment of the tmux commands: outside any tmux the developer may be in, and able to
// pass UTF-8 through.
std::vector<std::string> TmuxEnvironment() {
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    std::string_view entry(*variable);
    if (entry.starts_with("TMUX=") || entry.starts_with("TMUX_PANE=") ||
        entry.starts_with("LANG=") || entry.starts_with("LC_ALL=")) {
      continue;
    }
    environment.emplace_back(entry);
  }
  environment.emplace_back("LANG=C.UTF-8");
  environment.emplace_back("LC_ALL=C.UTF-8");
  return environment;
}

RunResult Run(const std::vector<std::string>& arguments) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment = TmuxEnvironment();
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  RunResult result;
  if (spawned != 0) {
    close(pipeFds[0]);
    result.output = std::string("cannot run ") + arguments[0] + ": " + std::strerror(spawned);
    return result;
  }
  char buffer[4096];
  for (;;) {
    ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    result.output.append(buffer, static_cast<size_t>(got));
  }
  close(pipeFds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// The length of the UTF-8 sequence that starts with byte (1 for a stray byte).
size_t Utf8Length(unsigned char byte) {
  if (byte >= 0xF0 && byte < 0xF8) return 4;
  if (byte >= 0xE0) return byte < 0xF0 ? 3 : 1;
  if (byte >= 0xC0) return 2;
  return 1;
}

void ApplySgr(std::string_view parameters, CellLook& pen) {
  std::vector<int> numbers;
  size_t start = 0;
  for (;;) {
    size_t end = parameters.find_first_of(";:", start);
    std::string_view part = parameters.substr(
        start, end == std::string_view::npos ? std::string_view::npos : end - start);
    numbers.push_back(part.empty() ? 0 : std::atoi(std::string(part).c_str()));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  for (size_t k = 0; k < numbers.size(); ++k) {
    const int p = numbers[k];
    auto extendedColour = [&]() {
      // 38;5;N or 38;2;R;G;B (direct colours above 255, so they never equal a palette entry)
      if (k + 2 < numbers.size() && numbers[k + 1] == 5) {
        k += 2;
        return numbers[k];
      }
      if (k + 4 < numbers.size() && numbers[k + 1] == 2) {
        k += 4;
        return 0x1000000 | (numbers[k - 2] << 16) | (numbers[k - 1] << 8) | numbers[k];
      }
      return -1;
    };
    if (p == 0) {
      const std::string character = pen.character;
      pen = CellLook{};
      pen.character = character;
    } else if (p == 1) {
      pen.bold = true;
    } else if (p == 22) {
      pen.bold = false;
    } else if (p == 5 || p == 6) {
      pen.blink = true;
    } else if (p == 25) {
      pen.blink = false;
    } else if (p == 7) {
      pen.reverse = true;
    } else if (p == 27) {
      pen.reverse = false;
    } else if (p >= 30 && p <= 37) {
      pen.foreground = p - 30;
    } else if (p == 38) {
      pen.foreground = extendedColour();
    } else if (p == 39) {
      pen.foreground = -1;
    } else if (p >= 40 && p <= 47) {
      pen.background = p - 40;
    } else if (p == 48) {
      pen.background = extendedColour();
    } else if (p == 49) {
      pen.background = -1;
    } else if (p >= 90 && p <= 97) {
      pen.foreground = p - 90 + 8;
    } else if (p >= 100 && p <= 107) {
      pen.background = p - 100 + 8;
    }
  }
}

std::atomic<int> sessionsStarted{0};

}  // namespace

ScreenGrid::ScreenGrid(int rows, int columns)
    : rows_(rows), columns_(columns), cells_(static_cast<size_t>(rows * columns)) {}

const CellLook& ScreenGrid::At(int row, int column) const {
  if (row < 1 || row > rows_ || column < 1 || column > columns_) {
    throw std::out_of_range("no cell at row " + std::to_string(row) + ", column " +
                            std::to_string(column));
  }
  return cells_[static_cast<size_t>((row - 1) * columns_ + (column - 1))];
}

CellLook& ScreenGrid::At(int row, int column) {
  return const_cast<CellLook&>(std::as_const(*this).At(row, column));
}

std::string ScreenGrid::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) text += At(row, column).character;
  return text;
}

ScreenGrid ParseCapture(std::string_view captured, int rows, int columns) {
  ScreenGrid grid(rows, columns);
  CellLook pen;
  int row = 1;
  int column = 1;
  auto put = [&](std::string character) {
    if (row <= rows && column <= columns) {
      CellLook& cell = grid.At(row, column);
      cell = pen;
      cell.character = std::move(character);
    }
    ++column;
  };
  // Cells a line does not reach were blanked by an erase, which the capture leaves out; their
  // colours are unknown, so they count as default blanks.
  auto endRow = [&]() {
    ++row;
    column = 1;
  };
  size_t i = 0;
  while (i < captured.size() && row <= rows) {
    const unsigned char byte = static_cast<unsigned char>(captured[i]);
    if (byte == 0x1B && i + 1 < captured.size() && captured[i + 1] == '[') {
      size_t end = i + 2;
      while (end < captured.size() && !(captured[end] >= 0x40 && captured[end] <= 0x7E)) ++end;
      if (end < captured.size() && captured[end] == 'm') {
        ApplySgr(captured.substr(i + 2, end - i - 2), pen);
      }
      i = end + 1;
    } else if (byte == '\n') {
      endRow();
      ++i;
    } else {
      const size_t length = std::min(Utf8Length(byte), captured.size() - i);
      put(std::string(captured.substr(i, length)));
      i += length;
    }
  }
  while (row <= rows) endRow();
  return grid;
}

std::string Quote(std::string_view word) {
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

Tmux::Tmux(TmuxOptions options) : options_(std::move(options)) {
  try {
    Start();
  } catch (...) {
    Stop();
    throw;
  }
}

void Tmux::Start() {
  folder_.emplace();
  const std::string id = std::to_string(getpid()) + "-" + std::to_string(++sessionsStarted) + "-" +
                         Folder().substr(Folder().size() - 6);
  socket_ = "fontmend-e2e-" + id;
  const std::string go = "go-" + id;

  std::string configuration = "set -g status off\n";
  configuration += "set -g default-shell /bin/sh\n";
  configuration += "set -g default-terminal " + Quote(options_.term) + "\n";
  configuration += "set -g escape-time 0\n";
  configuration += "set -g history-limit 100\n";
  WriteFile(*folder_ / "tmux.conf", configuration);

  std::string script = "#!/bin/sh\n";
  script += Quote(FONTMEND_TMUX) + " -u -L " + Quote(socket_) + " wait-for " + Quote(go) + "\n";
  script += "export LANG=C.UTF-8 LC_ALL=C.UTF-8\n";
  for (const auto& [name, value] : options_.environment) {
    script += "export " + name + "=" + Quote(value) + "\n";
  }
  if (!options_.workingDirectory.empty()) script += "cd " + Quote(options_.workingDirectory) + "\n";
  // Ctrl-C and Ctrl-\ reach the whole foreground group: this shell must outlive them to report
  // the status. A trap that runs a command (unlike one that ignores) leaves the programs it
  // starts with the signals' default actions. No subshell: it would die of the signal itself.
  script += "trap : INT QUIT\n";
  script += options_.command + "\n";
  script += "status=$?\n";
  script += "stty -a > " + Quote(*folder_ / "stty") + " 2>&1\n";
  script += "echo \"$status\" > " + Quote(*folder_ / "status.new") + " && mv " +
            Quote(*folder_ / "status.new") + " " + Quote(*folder_ / "status") + "\n";
  // Keep the pane, and so what the command left on it, until the session ends.
  script += "exec sleep 1000000\n";
  WriteFile(*folder_ / "run.sh", script);

  RunTmux(socket_, {"new-session", "-d", "-s", kSession, "-x", std::to_string(options_.columns),
                    "-y", std::to_string(options_.rows), "exec sh " + Quote(*folder_ / "run.sh")});
  paneShell_ =
      std::atoi(RunTmux(socket_, {"display-message", "-p", "-t", kSession, "#{pane_pid}"}).c_str());
  socketPath_ = RunTmux(socket_, {"display-message", "-p", "#{socket_path}"});
  if (!socketPath_.empty() && socketPath_.back() == '\n') socketPath_.pop_back();
  if (options_.recordOutput) {
    RunTmux(socket_, {"pipe-pane", "-t", kSession, "-o", "cat >> " + Quote(*folder_ / "output")});
  }
  if (options_.throughClient) {
    outerSocket_ = socket_ + "-outer";
    outerSocketPath_ = socketPath_ + "-outer";
    RunTmux(outerSocket_, {"new-session", "-d", "-s", kOuterSession, "-x",
                           std::to_string(options_.columns), "-y", std::to_string(options_.rows),
                           "env -u TMUX " + Quote(FONTMEND_TMUX) + " -u -L " + Quote(socket_) +
                               " -f " + Quote(*folder_ / "tmux.conf") + " attach -t " + kSession});
    const bool attached = WaitUntil([&] {
      return !RunTmux(socket_, {"list-clients", "-t", kSession}, false).empty();
    });
    if (!attached) throw std::runtime_error("the outer tmux client did not attach");
  }
  RunTmux(socket_, {"wait-for", "-S", go});
}

Tmux::~Tmux() { Stop(); }

void Tmux::Stop() {
  HangUpTheCommand();
  if (!outerSocket_.empty()) RunTmux(outerSocket_, {"kill-server"}, false);
  if (!socket_.empty()) RunTmux(socket_, {"kill-server"}, false);
  AwaitThePanesProcesses();
  // A server that is killed leaves its socket file behind.
  for (const std::string& path : {outerSocketPath_, socketPath_}) {
    if (!path.empty()) unlink(path.c_str());
  }
  folder_.reset();
}

void Tmux::HangUpTheCommand() {
  if (paneShell_ <= 0 || !folder_ || std::filesystem::exists(*folder_ / "status")) return;
  // Killing the server hangs the shell up too, and the command's group is then orphaned: the
  // kernel follows the hang-up with SIGCONT for a stopped member, which can land while a
  // sanitizer's exit check stops the program to look at it and leave that check waiting forever.
  // So the command hears the hang-up first, while its shell still waits for it; a stopped one is
  // woken as it is told.
  bool signalled = false;
  for (int pid : LiveProcessesOfSession(paneShell_)) {
    if (pid == paneShell_) continue;
    const std::optional<ProcessStat> stat = ReadProcessStat(pid);
    signalled = kill(pid, SIGHUP) == 0 || signalled;
    if (stat && stat->state == 'T') kill(pid, SIGCONT);
  }
  // Only a command that was told can end now; with none, no status is coming to wait for.
  if (signalled) WaitForExit(std::chrono::seconds(10));
}

void Tmux::AwaitThePanesProcesses() {
  if (paneShell_ <= 0) return;
  // The pane's shell leads a session of its own; whatever it started stays in that session
  // even when its parent has gone and it has been handed to init.
  std::vector<int> left;
  const bool ended = WaitUntil(
      [&] {
        left = LiveProcessesOfSession(paneShell_);
        return left.empty();
      },
      options_.endGrace);
  if (ended) return;
  std::string named;
  for (int pid : left) {
    FONTMEND_GCC_BUG_105329_BEGIN
    named += " " + std::to_string(pid) + " (" + ProcessName(pid) + ")";
    FONTMEND_GCC_BUG_105329_END
    kill(pid, SIGKILL);
  }
  WaitUntil([&] { return LiveProcessesOfSession(paneShell_).empty(); });
  ADD_FAILURE() << "processes of the pane still ran " << options_.endGrace.count()
                << " ms after its session ended and had to be killed:" << named;
}

std::string Tmux::RunTmux(const std::string& socket, std::vector<std::string> arguments,
                          bool mustSucceed) {
  arguments.insert(arguments.begin(),
                   {FONTMEND_TMUX, "-u", "-L", socket, "-f", *folder_ / "tmux.conf"});
  RunResult result = Run(arguments);
  if (mustSucceed && result.status != 0) {
    std::string command;
    for (const std::string& argument : arguments) command += " " + argument;
    throw std::runtime_error("tmux failed:" + command + ": " + result.output);
  }
  return result.status == 0 ? result.output : std::string();
}

void Tmux::SendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> arguments = {"send-keys", "-t", kSession};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  RunTmux(socket_, arguments);
}

void Tmux::SendText(std::string_view text) {
  RunTmux(socket_, {"send-keys", "-t", kSession, "-l", std::string(text)});
}

std::string Tmux::Capture(bool withColours) {
  const bool outer = withColours && options_.throughClient;
  std::vector<std::string> arguments = {"capture-pane", "-p", "-t",
                                        outer ? kOuterSession : kSession};
  if (withColours) {
    arguments.push_back("-e");
    arguments.push_back("-N");
  }
  return RunTmux(outer ? outerSocket_ : socket_, arguments);
}

std::string Tmux::Screen() { return Capture(false); }

ScreenGrid Tmux::Grid() {
  const std::string size =
      RunTmux(options_.throughClient ? outerSocket_ : socket_,
              {"display-message", "-p", "-t", options_.throughClient ? kOuterSession : kSession,
               "#{pane_width} #{pane_height}"});
  int columns = options_.columns;
  int rows = options_.rows;
  std::istringstream(size) >> columns >> rows;
  return ParseCapture(Capture(true), rows, columns);
}

Tmux::CursorState Tmux::Cursor() {
  const std::string answer = RunTmux(
      socket_, {"display-message", "-p", "-t", kSession, "#{cursor_x} #{cursor_y} #{cursor_flag}"});
  CursorState cursor;
  int visible = 0;
  std::istringstream(answer) >> cursor.column >> cursor.row >> visible;
  ++cursor.column;
  ++cursor.row;
  cursor.visible = visible != 0;
  return cursor;
}

bool Tmux::AlternateScreen() {
  return RunTmux(socket_, {"display-message", "-p", "-t", kSession, "#{alternate_on}"})
      .starts_with("1");
}

bool Tmux::WaitForText(std::string_view text, std::chrono::milliseconds timeout) {
  return WaitUntil([&] { return Screen().find(text) != std::string::npos; }, timeout);
}

bool Tmux::WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

std::optional<int> Tmux::WaitForExit(std::chrono::milliseconds timeout) {
  const std::string path = *folder_ / "status";
  if (!WaitUntil([&] { return std::filesystem::exists(path); }, timeout)) return std::nullopt;
  return std::atoi(ReadFile(path).c_str());
}

std::string Tmux::TerminalSettingsAfterExit() {
  if (!WaitForExit()) return {};
  return ReadFile(*folder_ / "stty");
}

std::string Tmux::RecordedOutput() { return ReadFile(*folder_ / "output"); }

void Tmux::Resize(int columns, int rows) {
  // Through a client the outer window sets the size, and the inner one follows its client.
  const bool outer = options_.throughClient;
  RunTmux(outer ? outerSocket_ : socket_,
          {"resize-window", "-t", outer ? kOuterSession : kSession, "-x", std::to_string(columns),
           "-y", std::to_string(rows)});
}

void Tmux::ClosePane() { RunTmux(socket_, {"kill-pane", "-t", kSession}); }

std::optional<int> Tmux::FindProcess(std::string_view name) {
  const std::string answer =
      RunTmux(socket_, {"display-message", "-p", "-t", kSession, "#{pane_pid}"});
  const int panePid = std::atoi(answer.c_str());
  // Every process's parent, from /proc.
  std::multimap<int, int> children;
  std::map<int, std::string> names;
  for (int pid : AllProcesses()) {
    if (const std::optional<ProcessStat> stat = ReadProcessStat(pid)) {
      names[pid] = stat->name;
      children.emplace(stat->parent, pid);
    }
  }
  std::optional<int> found;
  std::vector<int> pending = {panePid};
  while (!pending.empty()) {
    const int pid = pending.back();
    pending.pop_back();
    if (names[pid] == name && (!found || pid > *found)) found = pid;
    auto [first, last] = children.equal_range(pid);
    for (auto it = first; it != last; ++it) pending.push_back(it->second);
  }
  return found;
}

}  // namespace e2e
