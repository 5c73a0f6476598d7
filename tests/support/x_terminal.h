// Real graphical terminal emulators for end-to-end tests: a private virtual X server (Xvfb),
// xterm or rxvt-unicode on it running a command at 80x25 in a fixed bitmap font, keys typed
// through the X server, and screenshots read back as pixels, cell by cell.
//
//   e2e::XServer server;                        // throws when Xvfb does not start
//   e2e::XTerminalOptions options;
//   options.command = {FONTMEND_PATH};
//   options.term = "xterm-16color";
//   e2e::XTerminal terminal(server, options);
//   ASSERT_TRUE(terminal.WaitForShot([](const e2e::Shot& shot) { ... }));
//   terminal.Keys({"Return"});
//   EXPECT_EQ(terminal.WaitForExit(), 0);
//
// MissingXTools() says which tools are not there, for the tests to skip with the reason.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/temp_folder.h"

namespace e2e {

// 0xRRGGBB.
using Rgb = std::uint32_t;

inline int Red(Rgb c) { return static_cast<int>(c >> 16 & 0xFF); }
inline int Green(Rgb c) { return static_cast<int>(c >> 8 & 0xFF); }
inline int Blue(Rgb c) { return static_cast<int>(c & 0xFF); }
// The largest difference of one channel.
int ChannelDistance(Rgb a, Rgb b);
// The contrast ratio of two colours as WCAG defines it: 1 (the same) to 21 (black on white).
double ContrastRatio(Rgb a, Rgb b);

// A screenshot: width x height pixels, row by row from the top left.
class Picture {
 public:
  Picture() = default;
  Picture(int width, int height) : width_(width), height_(height), pixels_(width * height) {}
  int width() const { return width_; }
  int height() const { return height_; }
  Rgb At(int x, int y) const { return pixels_[y * width_ + x]; }
  Rgb& At(int x, int y) { return pixels_[y * width_ + x]; }
  bool operator==(const Picture&) const = default;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Rgb> pixels_;
};

// Reads a window dump as xwd(1) writes it (true-colour visuals of 24 or 32 bits per pixel,
// either byte order). Throws std::runtime_error on anything else or a truncated file.
Picture ParseXwd(std::string_view bytes);

// How one cell of a shot looks: its background (the colour most of its pixels have) and its
// ink (the most frequent other colour, if any).
struct CellLook {
  Rgb background = 0;
  std::optional<Rgb> ink;
  int inkPixels = 0;  // pixels not in the background colour
  double Contrast() const { return ink ? ContrastRatio(*ink, background) : 1.0; }
};

// A shot of a terminal window whose text area fills it exactly: rows x columns cells of equal
// size.
class Shot {
 public:
  // Throws std::runtime_error when the picture does not divide into the cells.
  Shot(Picture picture, int rows, int columns);
  const Picture& picture() const { return picture_; }
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  int cellWidth() const { return cellWidth_; }
  int cellHeight() const { return cellHeight_; }
  // A cell, 1-based.
  CellLook Cell(int row, int column) const;
  // The colour of a pixel of a cell, 0-based from the cell's top left.
  Rgb Pixel(int row, int column, int x, int y) const;

 private:
  Picture picture_;
  int rows_;
  int columns_;
  int cellWidth_;
  int cellHeight_;
};

// Writes a picture as a PNG, for a person to look at when a test fails.
void WritePng(const Picture& picture, const std::string& path);

// The programs these tests need that are not on PATH, e.g. "Xvfb xdotool"; empty when all are
// there. rxvt adds rxvt-unicode's urxvt.
std::string MissingXTools(bool rxvt = false);

// A private X server of its own display number, ended with the object.
class XServer {
 public:
  // Throws std::runtime_error when it does not start.
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  const std::string& Display() const { return display_; }  // ":N"

 private:
  pid_t pid_ = -1;
  std::string display_;
};

enum class Emulator { kXterm, kRxvt };

// The colours a terminal is started with, as X colour names (#RRGGBB), so that "the terminal's
// own colours" are known values.
inline constexpr Rgb kTerminalForeground = 0x000000;
inline constexpr Rgb kTerminalBackground = 0xFFFFFF;
inline constexpr Rgb kTerminalCursor = 0xFF0000;

struct XTerminalOptions {
  Emulator emulator = Emulator::kXterm;
  std::vector<std::string> command;  // the program and its arguments
  std::string workingDirectory;      // empty: the test's own
  std::string term = "xterm";        // TERM for the command
  std::string colourTerm;            // COLORTERM for the command; empty: none
};

class XTerminal {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  // Starts the emulator on the server with the command and waits for its window, which it then
  // gives the keyboard focus. Throws std::runtime_error when that fails.
  XTerminal(const XServer& server, XTerminalOptions options);
  // Ends the emulator and waits for every process the command started to end (killing, and
  // failing the test for, any still there after a grace).
  ~XTerminal();
  XTerminal(const XTerminal&) = delete;
  XTerminal& operator=(const XTerminal&) = delete;

  // Keys by X keysym name (Return, Escape, Insert, BackSpace, Left, ...), typed through the
  // server as a person would.
  void Keys(const std::vector<std::string>& keys);
  // Text typed as it is (ASCII).
  void Type(std::string_view text);

  // Gives the window a new size in cells (the emulator tells the command's terminal) and waits
  // until it has it.
  void Resize(int columns, int rows);

  // The window as it is now, as a grid of its size in cells.
  Shot TakeShot();
  // Takes shots until one satisfies condition; that shot, or nothing after the timeout.
  std::optional<Shot> WaitForShot(const std::function<bool(const Shot&)>& condition,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // The command's exit status once it has ended; nothing after the timeout. The window stays,
  // showing what the command left.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // The folder of the emulator's own files (removed with it).
  const std::string& Folder() const { return folder_.Path(); }

 private:
  void Stop();

  std::string display_;
  XTerminalOptions options_;
  testsupport::TempFolder folder_;
  pid_t emulator_ = -1;
  int session_ = 0;  // the session the command runs in (its shell's process id)
  std::string window_;
  int rows_ = kRows;
  int columns_ = kColumns;
  int cellWidth_ = 0;  // known from the first shot
  int cellHeight_ = 0;
};

}  // namespace e2e
