/*
 * Runs a terminal emulator on a virtual X server and turns dumps of its window into pixels that
 * tests can check cell by cell. XServer must be up first, because XTerminal takes its display name
 * and starts xterm or urxvt there with a generated shell script. The script and the test talk
 * through files in a temporary folder: one gives the shell's process id and window id, another the
 * command's exit status. Keys, resizes and dumps each run a short-lived X client. A dump goes
 * through ParseXwd into a Picture and then a Shot, whose cell size, learned from the first dump,
 * is what later dumps are checked against.
 */
#include "tests/support/x_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/session_processes.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A bitmap font: every pixel is the ink or the background, with no smoothing between them, and
// it has the box-drawing characters. 9x15 cells; its bold face is the same size.
constexpr const char* kFont = "-misc-fixed-medium-r-normal--15-140-75-75-c-90-iso10646-1";
constexpr const char* kBoldFont = "-misc-fixed-bold-r-normal--15-140-75-75-c-90-iso10646-1";

// The buffer holds exactly '#', six digits and the terminating zero; 0x00AAFF gives "#00AAFF", its
// leading zeros kept by the padding.
std::string ColourName(Rgb colour) {
  char name[8];
  std::snprintf(name, sizeof name, "#%06X", colour);
  return name;
}

// A quote cannot stand inside single quotes, so each one closes the word, adds an escaped quote
// and opens it again: it's becomes 'it'\''s'.
std::string Quote(std::string_view word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Looks through PATH folder by folder, skipping empty entries; an unset PATH falls back to the two
// usual folders.
bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// The environment for the X programs: this one with the display set and a UTF-8 locale (which
// makes the emulators decode UTF-8).
std::vector<std::string> XEnvironment(const std::string& display) {
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view entry(*variable);
    // Inherited values are dropped, not just followed by new ones, since with two entries of one
    // name it is up to the reader which counts.
    if (entry.starts_with("DISPLAY=") || entry.starts_with("LANG=") ||
        entry.starts_with("LC_ALL=") || entry.starts_with("XAUTHORITY=")) {
      continue;
    }
    environment.emplace_back(entry);
  }
  // The X server itself is started with an empty display and so gets no DISPLAY at all.
  if (!display.empty()) environment.push_back("DISPLAY=" + display);
  environment.emplace_back("LANG=C.UTF-8");
  environment.emplace_back("LC_ALL=C.UTF-8");
  return environment;
}

// Starts a program in a process group of its own, its output into log (or nowhere), keepFd
// (when not -1) handed to it as descriptor 3. It is told to end when this process ends, however
// that comes, so that no server or emulator outlives a test that was killed. Throws when it
// cannot start.
pid_t Spawn(const std::vector<std::string>& arguments, const std::string& display,
            const std::string& log = "/dev/null", int keepFd = -1) {
  // These pointers lead into the caller's strings, which outlive the exec; the cast is only for
  // exec's signature, which does not write to them.
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // Complete before any pointer is taken, as a growing vector moves its strings. Both arrays are
  // built before the fork, so the child need not allocate memory.
  std::vector<std::string> environment = XEnvironment(display);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // The exec's failure comes back through a pipe that a successful exec closes.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // Taken before the fork, for the child to compare with its own parent.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    close(report[0]);
    close(report[1]);
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    // In a group of its own the program does not get the signals a terminal sends to the test's
    // group, such as Ctrl-C.
    setpgid(0, 0);
    // Linux ties this signal to the thread that forked, so that thread has to live as long as the
    // program is needed.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // A parent that ended before the prctl call sends no signal any more; the child then has
    // another parent and leaves by itself.
    if (getppid() != parent) _exit(127);
    const int in = open("/dev/null", O_RDONLY);
    // Opened for appending, so a log that already exists grows; RunClient removes its log first
    // for that reason.
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (in < 0 || out < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
        dup2(out, STDERR_FILENO) < 0 || (keepFd >= 0 && dup2(keepFd, 3) < 0)) {
      // Saved before the write, which may change errno.
      const int error = errno;
      (void)!write(report[1], &error, sizeof error);
      // _exit, not exit: the child must not run the test program's exit handlers or flush its
      // copies of the output buffers.
      _exit(127);
    }
    // Returns only on failure, so what follows is the error path.
    execvpe(argv[0], argv.data(), envp.data());
    const int error = errno;
    (void)!write(report[1], &error, sizeof error);
    _exit(127);
  }
  // With this end still open here, the read below would never see the end of the pipe.
  close(report[1]);
  int error = 0;
  ssize_t got;
  // Yields 0 bytes when the exec closed the pipe, or the child's errno when something failed; an
  // interrupted read is tried again.
  while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (got > 0) {
    // Collects the failed child, which would otherwise remain as a zombie.
    waitpid(pid, nullptr, 0);
    throw std::runtime_error("cannot run " + arguments[0] + ": " + std::strerror(error));
  }
  return pid;
}

// Waits for a child to end; its exit status, or nothing after the timeout.
std::optional<int> Reap(pid_t pid, Clock::duration timeout) {
  // Polls, so the child is looked at at least once: a timeout of zero simply asks whether it has
  // ended.
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t got = waitpid(pid, &status, WNOHANG);
    // As in a shell, a child ended by signal N gives 128 + N; SIGTERM (15) gives 143.
    if (got == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // There is no such child to wait for, as when it was collected before; -1 counts as ended, so
    // callers do not wait on.
    if (got < 0 && errno != EINTR) return -1;
    if (Clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
}

// Ends a child: SIGTERM, and SIGKILL when it has not gone after the grace.
void End(pid_t pid, Clock::duration grace) {
  // To kill, 0 means the caller's own process group and -1 every process it may signal, so neither
  // may get through.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // Tests whether there is a status, not its value: an exit status of 0 also counts as ended.
  if (!Reap(pid, grace)) {
    kill(pid, SIGKILL);
    Reap(pid, 10s);
  }
}

// Runs an X client to its end; throws with its output when it fails.
void RunClient(const std::vector<std::string>& arguments, const std::string& display,
               const std::string& log) {
  std::filesystem::remove(log);
  const pid_t pid = Spawn(arguments, display, log);
  const std::optional<int> status = Reap(pid, 20s);
  // An empty optional is not equal to 0, so a timeout goes on to the failure below.
  if (status == 0) return;
  // Only after a timeout is the child still there to end; otherwise Reap has collected it and its
  // id may belong to another process.
  if (!status) End(pid, 1s);
  std::ifstream in(log);
  std::ostringstream output;
  output << in.rdbuf();
  throw std::runtime_error(arguments[0] + " failed: " + output.str());
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Relative luminance from sRGB, from 0 for black to 1 for white. Each channel is made linear
// before weighting: 128 becomes about 0.216, not 0.5, and values up to 10 take the straight part
// of the curve.
double Luminance(Rgb c) {
  auto linear = [](int channel) {
    const double v = channel / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(Red(c)) + 0.7152 * linear(Green(c)) + 0.0722 * linear(Blue(c));
}

}  // namespace

// The largest difference in any one channel: 0x102030 and 0x122A30 differ by 2, 10 and 0, which
// gives 10.
int ChannelDistance(Rgb a, Rgb b) {
  return std::max(
      {std::abs(Red(a) - Red(b)), std::abs(Green(a) - Green(b)), std::abs(Blue(a) - Blue(b))});
}

// The order of the colours does not matter. Equal colours give 1, black and white (1 + 0.05) / (0
// + 0.05) = 21; the 0.05 also keeps the divisor above zero.
double ContrastRatio(Rgb a, Rgb b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Picture ParseXwd(std::string_view bytes) {
  constexpr size_t kHeaderFields = 25;
  // The fields read below lie within these 100 bytes, so this has to come first.
  if (bytes.size() < kHeaderFields * 4) throw std::runtime_error("xwd: short header");
  // The header is written most significant byte first, whatever the machine.
  auto field = [&](size_t index) {
    // Unsigned bytes, so that values from 0x80 up are not sign-extended.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + index * 4;
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
  };
  const std::uint32_t headerSize = field(0), version = field(1), format = field(2);
  const std::uint32_t width = field(4), height = field(5), byteOrder = field(7);
  const std::uint32_t bitsPerPixel = field(11), bytesPerLine = field(12);
  const std::uint32_t visualClass = field(13), masks[3] = {field(14), field(15), field(16)};
  const std::uint32_t colours = field(19);
  if (version != 7 || format != 2) throw std::runtime_error("xwd: not a version 7 Z pixmap");
  // TrueColor and DirectColor, the classes whose pixels carry the three channels under masks.
  if (visualClass != 4 && visualClass != 5) throw std::runtime_error("xwd: not true colour");
  if (bitsPerPixel != 24 && bitsPerPixel != 32) {
    throw std::runtime_error("xwd: " + std::to_string(bitsPerPixel) + " bits per pixel");
  }
  const size_t bytesPerPixel = bitsPerPixel / 8;
  // Rows may be padded, so bytesPerLine can exceed the pixels' bytes but not fall short: 720
  // pixels of 32 bits need at least 2880. The upper limits keep the sizes within int.
  if (width == 0 || height == 0 || width > 16384 || height > 16384 ||
      bytesPerLine < width * bytesPerPixel) {
    throw std::runtime_error("xwd: bad size");
  }
  // An empty mask would mean a shift by 32 and a division by zero in the pixel loop.
  for (std::uint32_t mask : masks) {
    if (mask == 0) throw std::runtime_error("xwd: a colour mask is empty");
  }
  // The pixels follow the header, whose stated size may exceed the fixed fields, and a colour
  // table of 12 bytes an entry. Widening to size_t comes before the multiplication, so large
  // counts do not wrap at 32 bits.
  const size_t data = size_t{headerSize} + size_t{colours} * 12;
  if (headerSize < kHeaderFields * 4 || data + size_t{bytesPerLine} * height > bytes.size()) {
    throw std::runtime_error("xwd: truncated");
  }
  Picture picture(static_cast<int>(width), static_cast<int>(height));
  const auto* pixels = reinterpret_cast<const unsigned char*>(bytes.data()) + data;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const unsigned char* p = pixels + size_t{y} * bytesPerLine + x * bytesPerPixel;
      std::uint32_t value = 0;
      for (size_t k = 0; k < bytesPerPixel; ++k) {
        // Puts the most significant byte first: with byteOrder 0 the bytes 10 20 30 00 are taken
        // from the last to the first and give 0x00302010.
        const size_t from = byteOrder == 0 ? bytesPerPixel - 1 - k : k;  // 0: least first
        value = value << 8 | p[from];
      }
      Rgb rgb = 0;
      for (std::uint32_t mask : masks) {
        // Moves the channel down to bit 0 and scales it to 0-255. Mask 0xFF0000 has shift 16 and
        // top 255, which leaves the value as it is; a ten-bit channel has top 1023, so 512 becomes
        // 127. The masks come in the order red, green, blue, so red ends up highest.
        const int shift = std::countr_zero(mask);
        const std::uint32_t top = mask >> shift;
        rgb = rgb << 8 | static_cast<Rgb>(((value & mask) >> shift) * 255 / top);
      }
      picture.At(static_cast<int>(x), static_cast<int>(y)) = rgb;
    }
  }
  return picture;
}

Shot::Shot(Picture picture, int rows, int columns)
    : picture_(std::move(picture)), rows_(rows), columns_(columns) {
  // The picture must divide evenly into cells: 720x375 pixels as 80 columns and 25 rows gives
  // 9x15. Zero divides evenly too, hence its own test. Rows and columns are divisors and must not
  // be zero.
  if (picture_.width() % columns != 0 || picture_.height() % rows != 0 || picture_.width() == 0 ||
      picture_.height() == 0) {
    throw std::runtime_error("a picture of " + std::to_string(picture_.width()) + "x" +
                             std::to_string(picture_.height()) + " is no grid of " +
                             std::to_string(columns) + "x" + std::to_string(rows) + " cells");
  }
  cellWidth_ = picture_.width() / columns;
  cellHeight_ = picture_.height() / rows;
}

// Cells count from 1, pixels within a cell from 0: with 9x15 cells, row 2, column 3, x 4, y 5 is
// picture pixel (22, 20).
Rgb Shot::Pixel(int row, int column, int x, int y) const {
  if (row < 1 || row > rows_ || column < 1 || column > columns_ || x < 0 || x >= cellWidth_ ||
      y < 0 || y >= cellHeight_) {
    throw std::out_of_range("no pixel " + std::to_string(x) + "," + std::to_string(y) +
                            " in cell " + std::to_string(row) + "," + std::to_string(column));
  }
  return picture_.At((column - 1) * cellWidth_ + x, (row - 1) * cellHeight_ + y);
}

// Counts the cell's colours and takes the most frequent as background and the next as ink. A glyph
// that fills more than half the cell therefore reads as the background, and a cell of one colour
// keeps the default ink.
CellLook Shot::Cell(int row, int column) const {
  std::vector<std::pair<Rgb, int>> counts;  // a cell has few colours
  for (int y = 0; y < cellHeight_; ++y) {
    for (int x = 0; x < cellWidth_; ++x) {
      const Rgb colour = Pixel(row, column, x, y);
      auto found = std::find_if(counts.begin(), counts.end(),
                                [&](const auto& entry) { return entry.first == colour; });
      if (found == counts.end()) {
        counts.emplace_back(colour, 1);
      } else {
        ++found->second;
      }
    }
  }
  // Stable, so of two equally frequent colours the one met first, from the top left, wins.
  std::stable_sort(counts.begin(), counts.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  CellLook look;
  look.background = counts[0].first;
  if (counts.size() > 1) look.ink = counts[1].first;
  // Counts whatever is not background, a third colour included: 110 background pixels of 135 leave
  // 25.
  look.inkPixels = cellWidth_ * cellHeight_ - counts[0].second;
  return look;
}

void WritePng(const Picture& picture, const std::string& path) {
  // Uncompressed: zlib's stored blocks, which need no deflate, only their checksums.
  auto crc = [](std::string_view bytes) {
    // The CRC-32 that PNG prescribes, bit by bit: it starts with all ones and is inverted at the
    // end.
    std::uint32_t c = 0xFFFFFFFF;
    for (unsigned char byte : bytes) {
      c ^= byte;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >> 1) : c >> 1;
    }
    return ~c;
  };
  auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  // Each row is a filter byte and three bytes a pixel, so 720x375 makes 2161 * 375 = 810375 bytes.
  std::string raw;
  for (int y = 0; y < picture.height(); ++y) {
    raw += '\0';  // no filter
    for (int x = 0; x < picture.width(); ++x) {
      const Rgb c = picture.At(x, y);
      raw += {static_cast<char>(Red(c)), static_cast<char>(Green(c)), static_cast<char>(Blue(c))};
    }
  }
  std::string z = "\x78\x01";
  // The two sums of Adler-32, zlib's checksum over the uncompressed bytes; reducing at each step
  // keeps them from overflowing.
  std::uint32_t a = 1, b = 0;
  for (unsigned char byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  // A stored block has a 16-bit length, so the data is cut at 65535 bytes: 810375 bytes make
  // twelve full blocks and one of 23955. The test for 0 gives even empty data its one final block.
  for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
    const size_t length = std::min<size_t>(65535, raw.size() - at);
    const bool last = at + length >= raw.size();
    z += static_cast<char>(last ? 1 : 0);
    // The length and then its complement, both least significant byte first, unlike the numbers
    // from be32.
    z += {static_cast<char>(length), static_cast<char>(length >> 8), static_cast<char>(~length),
          static_cast<char>(~length >> 8)};
    z += raw.substr(at, length);
    if (last) break;
  }
  z += be32(b << 16 | a);
  auto chunk = [&](const std::string& type, const std::string& data) {
    // The length counts the data alone, while the checksum covers the type as well.
    return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc(type + data));
  };
  // After the size come 8 bits a channel, colour type 2 (RGB) and three zeros; the explicit 5 is
  // needed because a literal would end at its first zero byte.
  const std::string header = be32(static_cast<std::uint32_t>(picture.width())) +
                             be32(static_cast<std::uint32_t>(picture.height())) +
                             std::string("\x08\x02\x00\x00\x00", 5);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "\x89PNG\r\n\x1a\n" << chunk("IHDR", header) << chunk("IDAT", z) << chunk("IEND", "");
}

// The missing names with spaces between them, such as "xwd xdotool", or an empty string when the
// tools are there; urxvt is looked for only on request.
std::string MissingXTools(bool rxvt) {
  std::vector<std::string> tools = {"Xvfb", "xterm", "xwd", "xdotool"};
  if (rxvt) tools.emplace_back("urxvt");
  std::string missing;
  for (const std::string& tool : tools) {
    if (!OnPath(tool)) missing += (missing.empty() ? "" : " ") + tool;
  }
  return missing;
}

XServer::XServer() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // The server picks a free display number itself and writes it to descriptor 3.
  try {
    // With -noreset the server does not start afresh when its last client disconnects.
    pid_ = Spawn(
        {"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"},
        "", "/dev/null", fds[1]);
  } catch (...) {
    // No destructor runs for an object whose constructor throws, so the pipe is closed by hand.
    close(fds[0]);
    close(fds[1]);
    throw;
  }
  // Leaves the server with the only write end, so the read below sees the end of the pipe if it
  // dies.
  close(fds[1]);
  std::string number;
  const auto deadline = Clock::now() + 30s;
  // The number may come in pieces, and only the newline shows that it is whole: "1" could be the
  // start of "12". The short poll lets the deadline be checked.
  while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
    pollfd ready{fds[0], POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char buffer[16];
    const ssize_t got = read(fds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    number.append(buffer, static_cast<size_t>(got));
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    End(pid_, 5s);
    throw std::runtime_error("Xvfb did not start");
  }
  display_ = ":" + number.substr(0, number.find('\n'));
}

XServer::~XServer() { End(pid_, 10s); }

XTerminal::XTerminal(const XServer& server, XTerminalOptions options)
    : display_(server.Display()), options_(std::move(options)) {
  const std::string ready = folder_ / "window";
  // Written under another name and then renamed, so the file is complete once it exists. The shell
  // leads the session of its terminal, so $$ is also the session id by which Stop finds what is
  // left.
  std::string script = "printf '%s %s\\n' \"$$\" \"$WINDOWID\" > " + Quote(ready + ".part") +
                       " && mv " + Quote(ready + ".part") + " " + Quote(ready) + "\n";
  if (!options_.workingDirectory.empty()) {
    script += "cd " + Quote(options_.workingDirectory) + " || exit 127\n";
  }
  // Replaces the TERM that the emulator sets for its child.
  script += "export TERM=" + Quote(options_.term) + "\n";
  // A sanitizer build's leak check at exit hung now and then here, once the emulator's end had
  // hung up the terminal (its tracer stayed); these runs check the screen, and the leaks are
  // checked by the tmux runs of the same build.
  script += "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"\n";
  script += options_.colourTerm.empty() ? "unset COLORTERM\n"
                                        : "export COLORTERM=" + Quote(options_.colourTerm) + "\n";
  std::string command;
  // Quoting word by word hands the command exactly these arguments, spaces and shell characters
  // included.
  for (const std::string& word : options_.command) command += Quote(word) + " ";
  // The window stays after the command, showing what it left, until the test ends it.
  script += command + "\necho $? > " + Quote(folder_ / "status.part") + " && mv " +
            Quote(folder_ / "status.part") + " " + Quote(folder_ / "status") +
            "\nexec sleep 3600\n";
  // The final exec keeps the shell's process id, so the session keeps its leader while the window
  // stays open.
  folder_.Write("run.sh", script);

  const std::string geometry = std::to_string(kColumns) + "x" + std::to_string(kRows);
  // No border, scroll bar or menu: the window is the text area, cell for cell.
  std::vector<std::string> arguments;
  // Both emulators also get a steady cursor, as a blinking one would make a shot depend on its
  // moment.
  if (options_.emulator == Emulator::kXterm) {
    arguments = {
        "xterm", "-geometry", geometry, "-b",  "0",       "-bw",  "0",
        "+sb",   "-fn",       kFont,    "-fb", kBoldFont, "-xrm", "XTerm*cursorBlink: false"};
  } else {
    arguments = {"urxvt", "-geometry", geometry, "-b",      "0",   "-w", "0",  "+sb",
                 "-fn",   kFont,       "-fb",    kBoldFont, "-pe", "",   "+bc"};
  }
  const std::vector<std::string> colours = {"-fg", ColourName(kTerminalForeground),
                                            "-bg", ColourName(kTerminalBackground),
                                            "-cr", ColourName(kTerminalCursor)};
  arguments.insert(arguments.end(), colours.begin(), colours.end());
  // -e has to come last, since the emulator takes the rest of the line as the command to run.
  arguments.insert(arguments.end(), {"-e", "sh", folder_ / "run.sh"});
  emulator_ = Spawn(arguments, display_, folder_ / "emulator.log");

  try {
    const auto deadline = Clock::now() + 30s;
    while (!folder_.Exists("window")) {
      // An emulator that has ended, with whatever status, fails the wait at once instead of after
      // 30 seconds.
      if (Clock::now() > deadline || Reap(emulator_, 0s)) {
        throw std::runtime_error("the emulator showed no window: " +
                                 ReadWhole(folder_ / "emulator.log"));
      }
      std::this_thread::sleep_for(20ms);
    }
    std::istringstream(ReadWhole(ready)) >> session_ >> window_;
    if (window_.empty()) throw std::runtime_error("the emulator gave no window id");
    // Mapped once a dump of it works; the focus makes it draw as a focused window (xterm blinks
    // text only then) and takes the keys.
    for (;;) {
      try {
        // The first dump that works also sets the cell size, which Resize relies on.
        TakeShot();
        break;
      } catch (const std::runtime_error&) {
        if (Clock::now() > deadline) throw;
        std::this_thread::sleep_for(50ms);
      }
    }
    RunClient({"xdotool", "windowfocus", "--sync", window_}, display_, folder_ / "xdotool.log");
  } catch (...) {
    // The destructor does not run after a throw here, so the emulator and its session are ended
    // now.
    Stop();
    throw;
  }
}

XTerminal::~XTerminal() { Stop(); }

void XTerminal::Stop() {
  // The emulator's end hangs up its terminal under the command.
  End(emulator_, 10s);
  // Makes a second Stop pass End without a signal.
  emulator_ = -1;
  // Without a session id the script never reported, and there is nothing to look for.
  if (session_ <= 0) return;
  std::vector<int> left;
  const auto deadline = Clock::now() + 30s;
  while (!(left = testsupport::LiveProcessesOfSession(session_)).empty() &&
         Clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  if (left.empty()) return;
  std::string named;
  for (int pid : left) {
    // The name is read before the kill, while the process still has one.
    named += ' ' + std::to_string(pid) + " (" + testsupport::ProcessName(pid) + ")";
    kill(pid, SIGKILL);
  }
  // Reported as a test failure, not thrown, because this also runs from the destructor.
  ADD_FAILURE() << "processes of the terminal still ran after it had gone and were killed:"
                << named;
}

// No window is named, so the keys go to the one with the focus, which the constructor has given to
// the emulator.
void XTerminal::Keys(const std::vector<std::string>& keys) {
  std::vector<std::string> arguments = {"xdotool", "key", "--delay", "40"};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  RunClient(arguments, display_, folder_ / "xdotool.log");
}

void XTerminal::Type(std::string_view text) {
  RunClient({"xdotool", "type", "--delay", "40", std::string(text)}, display_,
            folder_ / "xdotool.log");
}

Shot XTerminal::TakeShot() {
  const std::string path = folder_ / "shot.xwd";
  RunClient({"xwd", "-silent", "-id", window_, "-out", path}, display_, folder_ / "xwd.log");
  Picture picture = ParseXwd(ReadWhole(path));
  // The first dump has no cell size to compare with and sets it. Later ones must match it, since
  // dividing evenly proves too little: after a change from 80 to 40 columns of 9 pixels, an old
  // dump 720 wide would pass as 40 cells of 18.
  if (cellWidth_ > 0 &&
      (picture.width() != columns_ * cellWidth_ || picture.height() != rows_ * cellHeight_)) {
    throw std::runtime_error("the window is " + std::to_string(picture.width()) + "x" +
                             std::to_string(picture.height()) + " pixels, not " +
                             std::to_string(columns_) + "x" + std::to_string(rows_) + " cells");
  }
  Shot shot(std::move(picture), rows_, columns_);
  cellWidth_ = shot.cellWidth();
  cellHeight_ = shot.cellHeight();
  return shot;
}

// The size goes out in pixels, computed from the cell size that the first shot found.
void XTerminal::Resize(int columns, int rows) {
  RunClient({"xdotool", "windowsize", "--sync", window_, std::to_string(columns * cellWidth_),
             std::to_string(rows * cellHeight_)},
            display_, folder_ / "xdotool.log");
  // Set only once the client has succeeded, and before the loop, whose shots are checked against
  // the new size.
  rows_ = rows;
  columns_ = columns;
  // Until the emulator has redrawn at the new size a dump can still be of the old one.
  const auto deadline = Clock::now() + 20s;
  for (;;) {
    try {
      TakeShot();
      return;
    } catch (const std::runtime_error&) {
      if (Clock::now() > deadline) throw;
      std::this_thread::sleep_for(20ms);
    }
  }
}

std::optional<Shot> XTerminal::WaitForShot(const std::function<bool(const Shot&)>& condition,
                                           std::chrono::milliseconds timeout) {
  // The condition is tried at least once, even with a timeout of zero, and the shot returned is
  // the very one that met it. A dump that fails throws to the caller.
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    Shot shot = TakeShot();
    if (condition(shot)) return shot;
    if (Clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(50ms);
  }
}

std::optional<int> XTerminal::WaitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // The script renames the status file into place, so once it exists it is complete. It stays
  // there, and asking again gives the same answer.
  while (!folder_.Exists("status")) {
    if (Clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
  return std::atoi(ReadWhole(folder_ / "status").c_str());
}

}  // namespace e2e
