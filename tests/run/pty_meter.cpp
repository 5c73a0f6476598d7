// pty-meter: measures the real fontmend on a bare pseudo-terminal of 80x25 (no terminal emulator
// in between): the time from start to the first full screen, the bytes sent to the terminal per
// key at the prompt, and the processor time that a waiting prompt takes.
//
//   pty-meter FONTMEND [RUNS] [IDLE_SECONDS] [BASELINE]
//   (RUNS defaults to 10, IDLE_SECONDS to 5; BASELINE, minimal-screen, is timed the same way
//   between the program's runs, and the ratio of the medians reported)
//
// The program runs in an empty temporary folder and is ended with Esc, so it never touches a
// file. TERM is tmux-256color, the terminal type of the end-to-end tests.
#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kTerm = "tmux-256color";

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "pty-meter: %s\n", why.c_str());
  std::exit(2);
}

// One run of the program on its own pseudo-terminal.
class Session {
 public:
  Session(const std::string& program, const std::string& folder) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    start_ = Clock::now();
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) Fail("forkpty failed");
    if (pid_ == 0) {
      if (chdir(folder.c_str()) != 0) _exit(127);
      setenv("TERM", kTerm, 1);
      setenv("LANG", "C.UTF-8", 1);
      unsetenv("NO_COLOR");
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Session() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  int pid() const { return pid_; }
  Clock::time_point started() const { return start_; }
  const std::string& output() const { return output_; }

  // Reads what the program writes until done(output) holds: the moment the last bytes arrived.
  template <typename Done>
  Clock::time_point ReadUntil(Done done, Clock::duration timeout = 10s) {
    const auto deadline = Clock::now() + timeout;
    while (!done(output_)) {
      if (!ReadSome(deadline)) Fail("the program stopped writing before the screen was there");
    }
    return lastArrival_;
  }

  // Reads until nothing arrived for quiet; the bytes read.
  std::string ReadUntilQuiet(Clock::duration quiet = 300ms) {
    const size_t from = output_.size();
    while (ReadSome(Clock::now() + quiet)) {
    }
    return output_.substr(from);
  }

  void Send(const std::string& bytes) {
    if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      Fail("cannot type into the terminal");
    }
  }

  // Waits for the program to end: its exit status.
  int Wait() {
    const auto deadline = Clock::now() + 10s;
    for (;;) {
      int status = 0;
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (Clock::now() > deadline) Fail("the program did not end");
      ReadSome(Clock::now() + 20ms);
    }
  }

 private:
  // Reads one chunk, waiting at most until deadline: false when nothing came.
  bool ReadSome(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd ready{master_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(std::max<long long>(0, left.count()))) <= 0) return false;
    char buffer[65536];
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got <= 0) return false;
    lastArrival_ = Clock::now();
    output_.append(buffer, static_cast<size_t>(got));
    return true;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  Clock::time_point start_;
  Clock::time_point lastArrival_;
  std::string output_;
};

// The first full screen: the prompt's label, the offered "C:\" after it, then the cursor shown.
bool PromptShown(const std::string& output) {
  const size_t label = output.find("WFNBOSS.EXE location?");
  if (label == std::string::npos) return false;
  const size_t field = output.find("C:\\", label);
  return field != std::string::npos && output.find("\x1b[?25h", field) != std::string::npos;
}

std::string Capability(const char* name) {
  const char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) {
    Fail(std::string("the terminal type has no ") + name);
  }
  return value;
}

// Bytes as C escapes, for the report.
std::string Visible(const std::string& bytes) {
  std::string shown;
  for (unsigned char c : bytes) {
    if (c == 0x1b) {
      shown += "\\e";
    } else if (c < 0x20 || c >= 0x7f) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", c);
      shown += code;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

// Nanoseconds the process has run on a processor (/proc/PID/schedstat, first field).
long long CpuNanoseconds(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  long long nanoseconds = -1;
  in >> nanoseconds;
  if (nanoseconds < 0) Fail("cannot read the program's processor time");
  return nanoseconds;
}

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Milliseconds from the start of program to its first full screen; then Esc ends it.
double StartToPrompt(const std::string& program, const std::string& folder) {
  Session session(program, folder);
  const Clock::time_point shown = session.ReadUntil(PromptShown);
  session.Send("\x1b");
  if (session.Wait() != 1) Fail("Esc did not end the run of " + program + " with status 1");
  return Milliseconds(shown - session.started());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 5) {
    std::fprintf(stderr, "usage: pty-meter FONTMEND [RUNS] [IDLE_SECONDS] [BASELINE]\n");
    return 2;
  }
  const std::string baseline = argc > 4 ? std::filesystem::absolute(argv[4]).string() : "";
  const std::string program = std::filesystem::absolute(argv[1]).string();
  const int runs = argc > 2 ? std::atoi(argv[2]) : 10;
  const int idleSeconds = argc > 3 ? std::atoi(argv[3]) : 5;
  if (runs < 1 || idleSeconds < 1) Fail("RUNS and IDLE_SECONDS must be positive");
  int error = 0;
  if (setupterm(const_cast<char*>(kTerm), STDERR_FILENO, &error) != OK) {
    Fail(std::string("no terminfo entry for ") + kTerm);
  }
  const std::string escape = "\x1b";

  const testsupport::TempFolder drive;
  const std::string& folder = drive.Path();

  // Start to first full screen, the yardstick's runs between the program's.
  std::vector<double> startTimes, baselineTimes;
  for (int run = 0; run < runs; ++run) {
    startTimes.push_back(StartToPrompt(program, folder));
    if (!baseline.empty()) baselineTimes.push_back(StartToPrompt(baseline, folder));
  }
  const double median = Median(startTimes);
  std::printf("start to first full screen: median %.2f ms of %d runs (min %.2f, max %.2f)\n",
              median, runs, *std::min_element(startTimes.begin(), startTimes.end()),
              *std::max_element(startTimes.begin(), startTimes.end()));
  if (!baseline.empty()) {
    const double baselineMedian = Median(baselineTimes);
    std::printf("minimal ncursesw screen: median %.2f ms; ratio %.2f\n", baselineMedian,
                median / baselineMedian);
  }
  {
    Session session(program, folder);
    session.ReadUntil(PromptShown);
    session.ReadUntilQuiet();
    std::printf("first full screen: %zu bytes\n", session.output().size());

    // Bytes per key at the prompt: the field holds "C:\" with the cursor after it.
    struct Key {
      const char* name;
      std::string bytes;
    };
    const std::vector<Key> keys = {
        {"typed character (a)", "a"},
        {"Left", Capability("kcub1")},
        {"Right", Capability("kcuf1")},
        {"Backspace", Capability("kbs")},
    };
    for (const Key& key : keys) {
      session.Send(key.bytes);
      const std::string answer = session.ReadUntilQuiet();
      std::printf("%-20s %3zu bytes  %s\n", key.name, answer.size(), Visible(answer).c_str());
    }

    // A waiting prompt's processor time.
    const long long before = CpuNanoseconds(session.pid());
    const Clock::time_point from = Clock::now();
    session.ReadUntilQuiet(std::chrono::seconds(idleSeconds));
    const long long after = CpuNanoseconds(session.pid());
    const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
    std::printf("waiting prompt: %.3f%% of one core over %.1f s (%.2f ms on a processor)\n",
                100.0 * static_cast<double>(after - before) / (seconds * 1e9), seconds,
                static_cast<double>(after - before) / 1e6);
    session.Send(escape);
    session.Wait();
  }
  return 0;
}
