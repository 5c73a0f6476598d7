// The real program's output bytes on a second, independent terminal emulator (libvterm) at
// 80x25, for each terminal type it is used on: every cell's character and colours as that
// terminal shows them (erased cells' backgrounds included), blink, and the cursor, at four
// moments of a run. Where tmux has its own ideas of colour, libvterm shows what the bytes say.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/expected_help_box.h"
#include "tests/support/temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

#ifdef FONTMEND_PATH
// FONTMEND_UNDER_TEST runs the table against another build of the program.
std::string ProgramUnderTest() {
  const char* other = std::getenv("FONTMEND_UNDER_TEST");
  return other != nullptr && *other != '\0' ? other : FONTMEND_PATH;
}
#endif

// How a terminal type shows the PC's colours.
enum class Shows {
  kVga,         // 24-bit: the VGA palette's own values
  kPalette256,  // the 256-colour entries nearest to them
  kEight,       // ANSI colours, bold for bright (not brightened here), never fg = bg
  kMonochrome,  // no colours: the monochrome set as bold and reverse video
};

enum class Moment { kFirstScreen, kAlert, kErrorStatus, kAfterExit };

struct Case {
  const char* term;
  const char* colourTerm;  // COLORTERM, or nullptr for none
  Shows shows;
  bool hidesCursor;  // the terminal type can hide the cursor
  Moment moment;
  // The terminal ignores the alternate screen, as GNU screen does by default: the end is seen
  // on the screen the program painted.
  bool ignoresAlternateScreen = false;
};

std::string MomentName(Moment moment) {
  switch (moment) {
    case Moment::kFirstScreen:
      return "FirstScreen";
    case Moment::kAlert:
      return "Alert";
    case Moment::kErrorStatus:
      return "ErrorStatus";
    case Moment::kAfterExit:
      return "AfterExit";
  }
  return "";
}

std::vector<Case> AllCases() {
  struct Terminal {
    const char* term;
    const char* colourTerm;
    Shows shows;
    bool hidesCursor;
    bool ignoresAlternateScreen = false;
  };
  const Terminal terminals[] = {
      {"tmux-256color", nullptr, Shows::kPalette256, true},
      {"xterm-256color", nullptr, Shows::kPalette256, true},
      {"xterm-256color", "truecolor", Shows::kVga, true},
      {"xterm", nullptr, Shows::kEight, true},
      {"screen", nullptr, Shows::kEight, true},
      {"screen", nullptr, Shows::kEight, true, true},
      {"linux", nullptr, Shows::kEight, true},
      // Wraps at the margin without the wrap glitch: its last cell is pushed into place.
      {"ansi", nullptr, Shows::kEight, false},
      {"vt100", nullptr, Shows::kMonochrome, false},
  };
  std::vector<Case> cases;
  for (const Terminal& t : terminals) {
    for (Moment moment :
         {Moment::kFirstScreen, Moment::kAlert, Moment::kErrorStatus, Moment::kAfterExit}) {
      cases.push_back(
          {t.term, t.colourTerm, t.shows, t.hidesCursor, moment, t.ignoresAlternateScreen});
    }
  }
  return cases;
}

// The colour roles as PC attribute bytes.
struct ColourSet {
  int normal, field, title, alert;
};
constexpr ColourSet kColourSet{0x78, 0x1F, 0x7F, 0x4F};
constexpr ColourSet kMonochromeSet{0x07, 0x70, 0x0F, 0x70};

constexpr int kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                          0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                          0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
constexpr int kPalette256[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                 240, 63, 83, 87, 203, 207, 227, 231};
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// What one cell should show: a character and a PC attribute, or -1 for the terminal's default
// look (after the run).
struct Want {
  std::string character = " ";
  int attribute = -1;
};

class ExpectedGrid {
 public:
  ExpectedGrid() : cells_(25 * 80) {}
  void Fill(int top, int left, int bottom, int right, int attribute) {
    for (int row = top; row <= bottom; ++row) {
      for (int column = left; column <= right; ++column) At(row, column) = {" ", attribute};
    }
  }
  void Put(int row, int column, const std::string& text, int attribute) {
    for (size_t i = 0; i < text.size();) {
      const unsigned char byte = static_cast<unsigned char>(text[i]);
      const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      At(row, column++) = {text.substr(i, length), attribute};
      i += length;
    }
  }
  Want& At(int row, int column) { return cells_[(row - 1) * 80 + column - 1]; }

 private:
  std::vector<Want> cells_;
};

// The cell's colours as the emulator shows them, 0xRRGGBB or -1 for the default.
struct Shown {
  std::string character;
  int foreground = -1, background = -1;
  bool bold = false, blink = false, reverse = false;
};

std::string Utf8(uint32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// The program on a pseudo-terminal whose every output byte goes into libvterm.
class VtermRun {
 public:
  VtermRun(const std::string& folder, const Case& c, int rows = 25, int columns = 80)
      : vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, c.ignoresAlternateScreen ? 0 : 1);
    callbacks_.settermprop = [](VTermProp prop, VTermValue* value, void* self) {
      if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<VtermRun*>(self)->visible_ = value->boolean;
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (chdir(folder.c_str()) != 0) _exit(127);
      setenv("TERM", c.term, 1);
      setenv("LANG", "C.UTF-8", 1);
      unsetenv("LC_ALL");
      unsetenv("NO_COLOR");
      unsetenv("ESCDELAY");
      if (c.colourTerm != nullptr) {
        setenv("COLORTERM", c.colourTerm, 1);
      } else {
        unsetenv("COLORTERM");
      }
#ifdef FONTMEND_PATH
      const std::string program = ProgramUnderTest();
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
#endif
      _exit(127);
    }
  }
  ~VtermRun() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    vterm_free(vt_);
  }
  VtermRun(const VtermRun&) = delete;
  VtermRun& operator=(const VtermRun&) = delete;

  void Send(const std::string& bytes) { (void)!write(master_, bytes.data(), bytes.size()); }

  // Feeds output until condition holds and then nothing more comes for a moment; false when
  // the condition does not hold in time.
  bool SettleOn(const std::function<bool()>& condition, Clock::duration timeout = 15s) {
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
      if (Clock::now() > deadline || !Feed(50)) return false;
    }
    while (Feed(200) && output_) {
    }
    return true;
  }
  bool SettleOnText(const std::string& text) {
    return SettleOn([&] { return ScreenText().find(text) != std::string::npos; });
  }
  // Feeds output until the program has ended; its status.
  int FeedToExit() {
    const auto deadline = Clock::now() + 15s;
    while (Feed(50) && Clock::now() < deadline) {
    }
    int status = 0;
    if (waitpid(pid_, &status, 0) == pid_) status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    return status_;
  }

  Shown At(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    Shown shown;
    shown.character = cell.chars[0] == 0 ? " " : Utf8(cell.chars[0]);
    shown.foreground = Rgb(cell.fg);
    shown.background = Rgb(cell.bg);
    shown.bold = cell.attrs.bold;
    shown.blink = cell.attrs.blink;
    shown.reverse = cell.attrs.reverse;
    return shown;
  }
  int Palette(int index) const {
    VTermColor colour;
    vterm_state_get_palette_color(vterm_obtain_state(vt_), index, &colour);
    return Rgb(colour);
  }
  std::string ScreenText() const {
    std::string text;
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) text += At(row, column).character;
      text += '\n';
    }
    return text;
  }
  std::pair<int, int> CursorAt() const {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &position);
    return {position.row + 1, position.col + 1};
  }
  bool CursorVisible() const { return visible_; }

 private:
  int Rgb(VTermColor colour) const {
    if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
    vterm_screen_convert_color_to_rgb(screen_, &colour);
    return colour.rgb.red << 16 | colour.rgb.green << 8 | colour.rgb.blue;
  }
  // Reads what arrives within milliseconds into the emulator; false once the program's side
  // has closed. output_ says whether anything came.
  bool Feed(int milliseconds) {
    output_ = false;
    pollfd ready{master_, POLLIN, 0};
    if (poll(&ready, 1, milliseconds) <= 0) return true;
    char buffer[65536];
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got <= 0) return false;
    vterm_input_write(vt_, buffer, static_cast<size_t>(got));
    output_ = true;
    return true;
  }

  VTerm* vt_;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  bool visible_ = true;
  bool output_ = false;
  int master_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.term << (c.colourTerm != nullptr ? " COLORTERM=" : "")
       << (c.colourTerm != nullptr ? c.colourTerm : "")
       << (c.ignoresAlternateScreen ? " without the alternate screen" : "") << ", "
       << MomentName(c.moment);
}

class VtermE2e : public ::testing::TestWithParam<Case> {};

// The cells that differ from the expectation (the first few), described; empty when all match.
std::string Differences(const VtermRun& run, ExpectedGrid& expected, Shows shows) {
  std::ostringstream out;
  int count = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const Want& want = expected.At(row, column);
      const Shown got = run.At(row, column);
      Shown wanted;
      wanted.character = want.character;
      if (want.attribute >= 0) {
        const int foreground = want.attribute & 0x0F;
        const int background = (want.attribute >> 4) & 0x07;
        wanted.blink = (want.attribute & 0x80) != 0;
        switch (shows) {
          case Shows::kVga:
            wanted.foreground = kVga[foreground];
            wanted.background = kVga[background];
            break;
          case Shows::kPalette256:
            wanted.foreground = run.Palette(kPalette256[foreground]);
            wanted.background = run.Palette(kPalette256[background]);
            break;
          case Shows::kEight: {
            int ansiForeground = kAnsi[foreground & 7];
            wanted.bold = (foreground & 8) != 0;
            if (ansiForeground == kAnsi[background]) {
              // Readable where bold does not brighten: black on a light colour, grey on a dark.
              const bool light = background == 2 || background == 3 || background >= 6;
              ansiForeground = light ? 0 : 7;
              wanted.bold = false;
            }
            wanted.foreground = run.Palette(ansiForeground);
            wanted.background = run.Palette(kAnsi[background]);
            break;
          }
          case Shows::kMonochrome:
            wanted.bold = (foreground & 8) != 0;
            wanted.reverse = background != 0;
            break;
        }
      }
      // A blank shows only its background (and reverse video).
      const bool blank = want.character == " ";
      const bool same = got.character == wanted.character && got.background == wanted.background &&
                        got.reverse == wanted.reverse &&
                        (blank || (got.foreground == wanted.foreground && got.bold == wanted.bold &&
                                   got.blink == wanted.blink &&
                                   (got.foreground != got.background || got.foreground < 0)));
      if (same) continue;
      if (++count > 6) return out.str();
      out << "row " << row << " column " << column << ": got '" << got.character << "' fg "
          << std::hex << got.foreground << " bg " << got.background << (got.bold ? " bold" : "")
          << (got.blink ? " blink" : "") << (got.reverse ? " reverse" : "") << ", want '"
          << wanted.character << "' fg " << wanted.foreground << " bg " << wanted.background
          << (wanted.bold ? " bold" : "") << (wanted.blink ? " blink" : "")
          << (wanted.reverse ? " reverse" : "") << std::dec << "\n";
    }
  }
  return out.str();
}

#ifdef FONTMEND_PATH
TEST_P(VtermE2e, TheGridCellForCell) {
  const Case& c = GetParam();
  const ColourSet set = c.shows == Shows::kMonochrome ? kMonochromeSet : kColourSet;
  const std::vector<std::string>& helpBox = testsupport::ExpectedHelpBox();
  const std::string label = "WFNBOSS.EXE location?";
  testsupport::TempFolder drive;  // no WFNBOSS.EXE and no folder NOPE
  VtermRun run(drive.Path(), c);

  ExpectedGrid expected;
  expected.Fill(1, 1, 25, 80, set.normal);
  expected.Put(2, 33, "FONTMEND v2.0", set.title);
  for (int line = 0; line < 16; ++line) expected.Put(line + 3, 5, helpBox[line], set.normal);
  expected.Put(20, 6, label, set.title);
  expected.Fill(20, 28, 20, 74, set.field);
  expected.Put(20, 28, "C:\\", set.field);
  std::pair<int, int> cursor{20, 31};
  bool visible = true;
  ASSERT_TRUE(run.SettleOnText(label)) << run.ScreenText();

  if (c.moment >= Moment::kAlert) {
    run.Send("\r");
    ASSERT_TRUE(run.SettleOnText("Can't locate")) << run.ScreenText();
    expected.Fill(14, 6, 17, 74, set.alert);
    expected.Put(15, 8, "Can't locate WFNBOSS.EXE in the Drive and Directory you specified",
                 set.alert);
    expected.Put(16, 13, "Please Re-enter Drive and Directory or press ESC to Quit", set.alert);
  }
  if (c.moment >= Moment::kErrorStatus) {
    run.Send("nope\r");
    const std::string message = "Path Not Found C:\\NOPE\\";
    ASSERT_TRUE(run.SettleOnText(message)) << run.ScreenText();
    // The answer removed the alert: the help box is whole again.
    expected.Fill(15, 3, 18, 77, set.normal);
    for (int line = 0; line < 16; ++line) expected.Put(line + 3, 5, helpBox[line], set.normal);
    expected.Fill(20, 1, 20, 80, set.normal);
    expected.Put(20, 29, message, set.title | 0x80);
    visible = false;
  }
  if (c.moment == Moment::kAfterExit) {
    // The prompt again after the pause, then Esc.
    ASSERT_TRUE(run.SettleOn([&] { return run.CursorVisible(); }, 5s)) << run.ScreenText();
    run.Send("\x1b");
    EXPECT_EQ(run.FeedToExit(), 1);
    expected = ExpectedGrid();
    expected.Put(1, 1, "Program Terminated without patching WFNBOSS.EXE", -1);
    cursor = {3, 1};  // after the end screen's closing empty line
    visible = true;
  }

  EXPECT_EQ(Differences(run, expected, c.shows), "") << run.ScreenText();
  if (c.hidesCursor) {
    EXPECT_EQ(run.CursorVisible(), visible);
  }
  if (visible) {
    EXPECT_TRUE(run.CursorVisible());
    EXPECT_EQ(run.CursorAt(), cursor);
  }
}

// On a larger terminal the cells outside the top-left 80x25 keep the terminal's own colours.
TEST(VtermLargerE2e, CellsOutsideTheScreenKeepTheDefaultColours) {
  testsupport::TempFolder drive;
  VtermRun run(drive.Path(), {"tmux-256color", nullptr, Shows::kPalette256, true, {}}, 30, 100);
  ASSERT_TRUE(run.SettleOnText("WFNBOSS.EXE location?")) << run.ScreenText();
  EXPECT_EQ(run.At(25, 80).background, run.Palette(248));  // the screen's own last cell
  int painted = 0;
  for (int row = 1; row <= 30; ++row) {
    for (int column = 1; column <= 100; ++column) {
      if (row <= 25 && column <= 80) continue;
      const Shown shown = run.At(row, column);
      if (shown.background != -1 || shown.foreground != -1 || shown.character != " ") ++painted;
    }
  }
  EXPECT_EQ(painted, 0);
}

INSTANTIATE_TEST_SUITE_P(EachTerminal, VtermE2e, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name =
                               std::string(info.param.term) +
                               (info.param.colourTerm ? "_truecolor" : "") +
                               (info.param.ignoresAlternateScreen ? "_without_alternate_screen"
                                                                  : "") +
                               "_" + MomentName(info.param.moment);
                           for (char& ch : name) {
                             if (ch == '-') ch = '_';
                           }
                           return name;
                         });
#endif

}  // namespace
