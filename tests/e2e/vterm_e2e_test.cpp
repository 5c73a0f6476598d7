// The real program's output bytes on a second, independent terminal emulator (libvterm) at
// 80x25, for each terminal type it is used on: every cell's character and colours as that
// terminal shows them (erased cells' backgrounds included), blink, and the cursor, at four
// moments of a run, and every text's contrast against its background. Where tmux has its own
// ideas of colour, libvterm shows what the bytes say. Its 16 colours are set to xterm's, the
// palette the program's colour choice counts on; its grey ramp (232-255) is its own.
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

#include "platform/terminal/terminal_colours_posix.h"
#include "tests/support/expected_help_box.h"
#include "tests/support/expected_screen.h"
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

using platform::ColourDepth;
using testsupport::ExpectedCell;
using testsupport::ExpectedScreen;

enum class Moment { kFirstScreen, kAlert, kErrorStatus, kAfterExit };

struct Terminal {
  const char* term;
  const char* colourTerm;       // COLORTERM, or nullptr for none
  ColourDepth depth;            // the colours the program takes it to show
  bool hidesCursor;             // the terminal type can hide the cursor
  bool alternateScreen = true;  // false: the emulator ignores it, as GNU screen does by default
};

struct Case {
  Terminal terminal;
  Moment moment;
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
  using enum ColourDepth;
  const Terminal terminals[] = {
      {"tmux-256color", nullptr, kIndexed256, true},
      {"xterm-256color", nullptr, kIndexed256, true},
      {"xterm-256color", "truecolor", kTrueColour, true},
      {"xterm-16color", nullptr, kSixteen, true},
      {"rxvt-unicode", nullptr, kSixteen, true},  // 88 colours
      {"rxvt-unicode-256color", nullptr, kIndexed256, true},
      {"xterm", nullptr, kEight, true},
      {"screen", nullptr, kEight, true},
      {"screen", nullptr, kEight, true, false},
      {"linux", nullptr, kEight, true},
      // Wraps at the margin without the wrap glitch: its last cell is pushed into place.
      {"ansi", nullptr, kEight, false},
      {"vt100", nullptr, kMonochrome, false},
  };
  std::vector<Case> cases;
  for (const Terminal& t : terminals) {
    for (Moment moment :
         {Moment::kFirstScreen, Moment::kAlert, Moment::kErrorStatus, Moment::kAfterExit}) {
      cases.push_back({t, moment});
    }
  }
  return cases;
}

// The colour roles as PC attribute bytes.
struct ColourSet {
  int normal, field, title, alert;
};
constexpr ColourSet kColourSet{testsupport::kNormalAttr, testsupport::kFieldAttr,
                               testsupport::kTitleAttr, 0x4F};
constexpr ColourSet kMonochromeSet{0x07, 0x70, 0x0F, 0x70};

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
  VtermRun(const std::string& folder, const Terminal& c, int rows = 25, int columns = 80)
      : vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, 1);
    VTermState* state = vterm_obtain_state(vt_);
    for (int index = 0; index < 16; ++index) {
      const int rgb = platform::XtermColour(index);
      VTermColor colour;
      vterm_color_rgb(&colour, rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF);
      vterm_state_set_palette_color(state, index, &colour);
    }
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, c.alternateScreen ? 1 : 0);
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
  *out << c.terminal.term << (c.terminal.colourTerm != nullptr ? " COLORTERM=" : "")
       << (c.terminal.colourTerm != nullptr ? c.terminal.colourTerm : "")
       << (c.terminal.alternateScreen ? "" : " without the alternate screen") << ", "
       << MomentName(c.moment);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  const Terminal& t = info.param.terminal;
  std::string name = std::string(t.term) + (t.colourTerm ? "_truecolor" : "") +
                     (t.alternateScreen ? "" : "_without_alternate_screen") + "_" +
                     MomentName(info.param.moment);
  for (char& ch : name) {
    if (ch == '-') ch = '_';
  }
  return name;
}

class VtermE2e : public ::testing::TestWithParam<Case> {};

// The colour a colour number sent at the depth shows in the emulator, or -1 for none.
int EmulatorColour(const VtermRun& run, int colour, ColourDepth depth) {
  if (colour < 0 || depth == ColourDepth::kMonochrome) return -1;
  if (depth == ColourDepth::kDirect || depth == ColourDepth::kTrueColour) return colour;
  return run.Palette(colour);
}

// The cells that differ from the expectation (the first few), described; empty when all match.
std::string Differences(const VtermRun& run, const ExpectedScreen& expected, ColourDepth depth) {
  std::ostringstream out;
  int count = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const ExpectedCell& want = expected.At(row, column);
      const Shown got = run.At(row, column);
      Shown wanted;
      wanted.character = want.character;
      if (want.attribute >= 0) {  // -1: the terminal's default look (after the run)
        // What the program's colour choice sends; the unit tests show why.
        const platform::TerminalLook look =
            platform::LookOf(static_cast<std::uint8_t>(want.attribute), depth);
        wanted.foreground = EmulatorColour(run, look.foreground, depth);
        wanted.background = EmulatorColour(run, look.background, depth);
        wanted.bold = look.bold;
        wanted.blink = look.blink;
        wanted.reverse = look.reverse;
      }
      // A blank shows only its background (and reverse video).
      const bool blank = want.character == " ";
      const bool same = got.character == wanted.character && got.background == wanted.background &&
                        got.reverse == wanted.reverse &&
                        (blank || (got.foreground == wanted.foreground && got.bold == wanted.bold &&
                                   got.blink == wanted.blink));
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

// The text cells in explicit colours whose ink has less than the least contrast against their
// background as the emulator shows them (the first few); empty when every one reads. On 8 and
// 16 colours a blinking text must also read on its background's bright form, which rxvt-unicode
// shows for blink.
std::string FaintTexts(const VtermRun& run, ColourDepth depth) {
  std::ostringstream out;
  int count = 0;
  const auto faint = [&](int row, int column, const Shown& shown, int background) {
    const double contrast = platform::Contrast(shown.foreground, background);
    if (contrast >= platform::kLeastContrast || ++count > 6) return;
    out << "row " << row << " column " << column << " '" << shown.character << "': " << std::hex
        << shown.foreground << " on " << background << std::dec << " is " << contrast << ":1\n";
  };
  const bool blinkBrightens = depth == ColourDepth::kEight || depth == ColourDepth::kSixteen;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const Shown shown = run.At(row, column);
      if (shown.character == " " || shown.foreground < 0 || shown.background < 0) continue;
      faint(row, column, shown, shown.background);
      if (!shown.blink || !blinkBrightens) continue;
      for (int ansi = 0; ansi < 8; ++ansi) {
        if (run.Palette(ansi) == shown.background) faint(row, column, shown, run.Palette(ansi + 8));
      }
    }
  }
  return out.str();
}

#ifdef FONTMEND_PATH
TEST_P(VtermE2e, TheGridCellForCell) {
  const Case& param = GetParam();
  const Terminal& c = param.terminal;
  const ColourSet set = c.depth == ColourDepth::kMonochrome ? kMonochromeSet : kColourSet;
  const std::vector<std::string>& helpBox = testsupport::ExpectedHelpBox();
  const std::string label = "WFNBOSS.EXE location?";
  testsupport::TempFolder drive;  // no WFNBOSS.EXE and no folder NOPE
  VtermRun run(drive.Path(), c);

  ExpectedScreen expected;
  expected.Fill(1, 1, 25, 80, set.normal);
  expected.Put(2, 33, "FONTMEND v2.0", set.title);
  for (int line = 0; line < 16; ++line) expected.Put(line + 3, 5, helpBox[line], set.normal);
  expected.Put(20, 6, label, set.title);
  expected.Fill(20, 28, 20, 74, set.field);
  expected.Put(20, 28, "C:\\", set.field);
  std::pair<int, int> cursor{20, 31};
  bool visible = true;
  ASSERT_TRUE(run.SettleOnText(label)) << run.ScreenText();

  if (param.moment >= Moment::kAlert) {
    run.Send("\r");
    ASSERT_TRUE(run.SettleOnText("Can't locate")) << run.ScreenText();
    expected.Fill(14, 6, 17, 74, set.alert);
    expected.Put(15, 8, "Can't locate WFNBOSS.EXE in the Drive and Directory you specified",
                 set.alert);
    expected.Put(16, 13, "Please Re-enter Drive and Directory or press ESC to Quit", set.alert);
  }
  if (param.moment >= Moment::kErrorStatus) {
    run.Send("nope\r");
    const std::string message = "Path Not Found C:\\NOPE\\";
    ASSERT_TRUE(run.SettleOnText(message)) << run.ScreenText();
    // The answer removed the alert: the help box is whole again.
    expected.Fill(15, 3, 18, 77, set.normal);
    for (int line = 0; line < 16; ++line) expected.Put(line + 3, 5, helpBox[line], set.normal);
    expected.Fill(20, 1, 20, 80, set.normal);
    expected.Put(20, 29, message, set.title | testsupport::kBlink);
    visible = false;
  }
  if (param.moment == Moment::kAfterExit) {
    // The prompt again after the pause, then Esc.
    ASSERT_TRUE(run.SettleOn([&] { return run.CursorVisible(); }, 5s)) << run.ScreenText();
    run.Send("\x1b");
    EXPECT_EQ(run.FeedToExit(), 1);
    expected = ExpectedScreen();
    expected.Fill(1, 1, 25, 80, -1);
    expected.Put(1, 1, "Program Terminated without patching WFNBOSS.EXE", -1);
    cursor = {3, 1};  // after the end screen's closing empty line
    visible = true;
  }

  EXPECT_EQ(Differences(run, expected, c.depth), "") << run.ScreenText();
  EXPECT_EQ(FaintTexts(run, c.depth), "") << run.ScreenText();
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
  VtermRun run(drive.Path(), {"tmux-256color", nullptr, ColourDepth::kIndexed256, true}, 30, 100);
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

INSTANTIATE_TEST_SUITE_P(EachTerminal, VtermE2e, ::testing::ValuesIn(AllCases()), CaseName);
#endif

}  // namespace
