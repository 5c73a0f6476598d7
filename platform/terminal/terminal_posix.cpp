#include "platform/terminal/terminal_posix.h"

#include <curses.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <wchar.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/printable_text.h"
#include "platform/signals.h"
#include "platform/terminal/terminal_clock_posix.h"
#include "platform/terminal/terminal_colours_posix.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_painter_posix.h"
#include "platform/terminal_glyphs.h"

namespace platform {
namespace {

constexpr int kAwaitMilliseconds = 250;
constexpr long kNapNanoseconds = 5'000'000;
constexpr int kTrueColourCount = 1 << 24;
// DECSCUSR 0: the shape the user's terminal is set to (a description's reset string may name
// one shape instead).
constexpr std::string_view kOwnCursorShape = "\x1b[0 q";

// The cursor shapes a terminal can be asked for (DECSCUSR).
enum class CursorLook { kTerminalOwn, kBlock, kUnderline };
// How the cursor is shown: curs_set's 0, 1 and 2.
enum class CursorShown { kUnknown, kHidden, kNormal, kVeryVisible };

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t wrote = write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;  // a terminal that went away takes nothing more
    bytes.remove_prefix(static_cast<size_t>(wrote));
  }
}

// A capability string of the current terminal, or nothing (absent or not a string).
const char* Capability(const char* name) {
  char* value = tigetstr(name);
  return value == nullptr || value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

// Set when the program is continued after a stop: the terminal library has redrawn its own
// (blank) idea of the screen meanwhile.
volatile sig_atomic_t continued = 0;

void NoteContinue(int) { continued = 1; }

// A capability string with its padding worked out, as the terminal is to get it; empty when
// absent.
std::string Expanded(const char* capability) {
  static std::string* target = nullptr;
  std::string out;
  if (capability == nullptr) return out;
  target = &out;
  tputs(capability, 1, [](int byte) { return target->push_back(static_cast<char>(byte)), byte; });
  target = nullptr;
  return out;
}

std::string CapabilityText(const char* name) { return Expanded(Capability(name)); }

bool Flag(const char* name) { return tigetflag(name) > 0; }

// Which colours the terminal shows: none where NO_COLOR asks or it has fewer than eight; 24-bit
// ones where it says it takes them (COLORTERM, or the RGB and Tc flags of its description).
ColourDepth ChooseColourDepth() {
  const char* noColor = std::getenv("NO_COLOR");
  const int colours = tigetnum("colors");
  if ((noColor != nullptr && *noColor != '\0') || colours < 8 || Capability("setaf") == nullptr) {
    return ColourDepth::kMonochrome;
  }
  if (colours >= kTrueColourCount) return ColourDepth::kDirect;
  const char* colourTerm = std::getenv("COLORTERM");
  const std::string_view announced = colourTerm != nullptr ? colourTerm : "";
  if (announced == "truecolor" || announced == "24bit" || Flag("RGB") || Flag("Tc")) {
    return ColourDepth::kTrueColour;
  }
  if (colours >= 256) return ColourDepth::kIndexed256;
  return colours >= 16 ? ColourDepth::kSixteen : ColourDepth::kEight;
}

std::string TrueColourSequence(int selector, int rgb) {
  return "\x1b[" + std::to_string(selector) + ";2;" + std::to_string(rgb >> 16 & 0xFF) + ";" +
         std::to_string(rgb >> 8 & 0xFF) + ";" + std::to_string(rgb & 0xFF) + "m";
}

// The bytes that put the cursor on a 0-based row and column.
std::function<std::string(int, int)> CursorMover() {
  const char* moveTo = Capability("cup");
  return [moveTo](int row, int column) { return Expanded(tiparm(moveTo, row, column)); };
}

// What the painter needs of the current terminal's description.
PaintStrings ReadPaintStrings(ColourDepth depth) {
  PaintStrings strings;
  strings.attributesOff = CapabilityText("sgr0");
  strings.bold = CapabilityText("bold");
  strings.blink = CapabilityText("blink");
  strings.reverse = CapabilityText("rev");
  strings.alternateOn = CapabilityText("smacs");
  strings.alternateOff = CapabilityText("rmacs");
  strings.moveTo = CursorMover();
  if (depth == ColourDepth::kTrueColour) {
    strings.foreground = [](int rgb) { return TrueColourSequence(38, rgb); };
    strings.background = [](int rgb) { return TrueColourSequence(48, rgb); };
  } else if (depth != ColourDepth::kMonochrome) {
    const char* foreground = Capability("setaf");
    const char* background = Capability("setab");
    strings.foreground = [foreground](int colour) { return Expanded(tiparm(foreground, colour)); };
    if (background != nullptr) {
      strings.background = [background](int colour) {
        return Expanded(tiparm(background, colour));
      };
    }
  }
  // Without the wrap glitch, the last cell of an automatic-margin terminal scrolls the screen.
  strings.lastCellSafe = !Flag("am") || Flag("xenl");
  return strings;
}

std::string CannotPlaceTheCursor(const std::string& term) {
  return "the terminal type \"" + PrintableText(term) + "\" cannot place the cursor";
}

// Terminals that take DECSCUSR although their terminfo entry does not say so.
bool TakesCursorStyles(const char* term) {
  if (term == nullptr) return false;
  std::string_view name(term);
  for (std::string_view family : {"xterm", "tmux", "screen", "rxvt", "foot", "alacritty", "kitty",
                                  "vte", "gnome", "konsole", "wezterm"}) {
    if (name.starts_with(family)) return true;
  }
  return false;
}

// Box-drawing and shade characters that the alternate character set can show where the
// locale cannot encode them.
const cchar_t* AlternateCharacter(char32_t glyph) {
  switch (glyph) {
    case U'\u2500':
      return WACS_HLINE;
    case U'\u2502':
      return WACS_VLINE;
    case U'\u250C':
      return WACS_ULCORNER;
    case U'\u2510':
      return WACS_URCORNER;
    case U'\u2514':
      return WACS_LLCORNER;
    case U'\u2518':
      return WACS_LRCORNER;
    case U'\u251C':
      return WACS_LTEE;
    case U'\u2524':
      return WACS_RTEE;
    case U'\u252C':
      return WACS_TTEE;
    case U'\u2534':
      return WACS_BTEE;
    case U'\u253C':
      return WACS_PLUS;
    case U'\u2592':
      return WACS_CKBOARD;
    case U'\u2588':
      return WACS_BLOCK;
    case U'\u00B0':
      return WACS_DEGREE;
    case U'\u00B1':
      return WACS_PLMINUS;
    case U'\u00B7':
      return WACS_BULLET;
    default:
      return nullptr;
  }
}

}  // namespace

struct Terminal::State {
  explicit State(TextScreen& screen) : screen(screen) {}

  TextScreen& screen;
  SCREEN* curses = nullptr;
  WINDOW* keys = nullptr;  // a pad, read from: reading it never repaints anything
  int inputFd = STDIN_FILENO;
  int outputFd = STDOUT_FILENO;
  bool active = false;
  bool monochrome = false;
  std::unique_ptr<FramePainter> painter;

  // What the terminal shows now.
  bool shownValid = false;
  Cursor shownCursor;
  int shownRows = 0, shownColumns = 0;  // the size the last frame or notice was made for
  CursorShown cursorShown = CursorShown::kUnknown;
  CursorLook cursorLook = CursorLook::kTerminalOwn;
  bool changedCursorLook = false;

  // The terminal's strings.
  std::string clearScreen, hideCursor, normalCursor, veryVisibleCursor;
  std::string blockCursor, underlineCursor;  // empty: the terminal has no cursor styles
  bool alternateScreen = false;
  MouseForm mouseForm = MouseForm::kUnknown;  // what follows the type's mouse key

  std::array<GlyphBytes, 256> ReadGlyphs() const;
  CursorLook WantedLook(const Cursor& cursor) const;
  void ShowCursor(const Cursor& cursor, std::string& out);
  void PresentTooSmall(std::string& out);
  bool TakeEscapeSequence();
  void TakeMouseReport();
  void HangUp();
};

std::array<GlyphBytes, 256> Terminal::State::ReadGlyphs() const {
  std::array<GlyphBytes, 256> glyphs;
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t glyph = GlyphOf(static_cast<std::uint8_t>(byte));
    GlyphBytes& out = glyphs[byte];
    char encoded[MB_LEN_MAX] = {};
    mbstate_t state{};
    const size_t length = wcwidth(static_cast<wchar_t>(glyph)) == 1
                              ? wcrtomb(encoded, static_cast<wchar_t>(glyph), &state)
                              : static_cast<size_t>(-1);
    if (length != static_cast<size_t>(-1)) {
      out.bytes.assign(encoded, length);
    } else if (const cchar_t* alternate = AlternateCharacter(glyph)) {
      // The locale cannot show it (a non-UTF-8 terminal): the line-drawing set can.
      wchar_t text[CCHARW_MAX + 1] = {};
      attr_t attributes = A_NORMAL;
      short pair = 0;
      getcchar(alternate, text, &attributes, &pair, nullptr);
      out.bytes.assign(1, static_cast<char>(text[0]));
      out.alternate = (attributes & A_ALTCHARSET) != 0;
    }  // else one '?', whatever the locale
  }
  return glyphs;
}

CursorLook Terminal::State::WantedLook(const Cursor& cursor) const {
  if (!cursor.shape) return CursorLook::kTerminalOwn;
  // Half the character cell or more is the insert cursor; the cell is base line + 1 scan lines.
  const int baseLine = monochrome ? 12 : 7;
  const int height = cursor.shape->scanStop - cursor.shape->scanStart + 1;
  return 2 * height >= baseLine + 1 ? CursorLook::kBlock : CursorLook::kUnderline;
}

// Places, shows or hides and shapes the cursor after the cells are drawn.
void Terminal::State::ShowCursor(const Cursor& cursor, std::string& out) {
  const CursorLook look = WantedLook(cursor);
  CursorShown shown = CursorShown::kHidden;
  if (cursor.visible) {
    // Without cursor styles the very visible cursor stands for the block.
    shown = blockCursor.empty() && look == CursorLook::kBlock && !veryVisibleCursor.empty()
                ? CursorShown::kVeryVisible
                : CursorShown::kNormal;
    out += painter->Strings().moveTo(cursor.row - 1, cursor.column - 1);
  }
  if (shown != cursorShown) {
    out += shown == CursorShown::kHidden   ? hideCursor
           : shown == CursorShown::kNormal ? normalCursor
                                           : veryVisibleCursor;
    cursorShown = shown;
  }
  if (look != cursorLook && !blockCursor.empty()) {
    out += look == CursorLook::kBlock       ? blockCursor
           : look == CursorLook::kUnderline ? underlineCursor
                                            : std::string(kOwnCursorShape);
    changedCursorLook = true;
  }
  cursorLook = look;
}

// One plain line in place of a screen that would be cut off.
void Terminal::State::PresentTooSmall(std::string& out) {
  std::string notice =
      "FONTMEND needs 80x25; the terminal is " + std::to_string(COLS) + "x" + std::to_string(LINES);
  if (static_cast<int>(notice.size()) > COLS) notice.resize(std::max(COLS, 0));
  painter->EndAttributes(out);
  out += painter->Strings().attributesOff + clearScreen + notice;
  if (cursorShown != CursorShown::kHidden) out += hideCursor;
  cursorShown = CursorShown::kHidden;
}

namespace {

// Reads the inputs that follow at once for as long as parser (an EscapeSequence or a
// MouseReport) takes them; an input it leaves apart is read again by the next poll. True when
// it took anything.
template <typename Parser>
bool TakeFollowing(WINDOW* keys, Parser& parser) {
  bool took = false;
  for (;;) {
    wint_t value = 0;
    const int kind = wget_wch(keys, &value);
    if (kind == ERR) return took;
    const TerminalInput input{kind == KEY_CODE_YES, static_cast<std::uint32_t>(value)};
    switch (parser.Take(input)) {
      case EscapeStep::kPart:
        took = true;
        break;
      case EscapeStep::kLast:
        return true;
      case EscapeStep::kApart:
        if (input.functionKey) {
          ungetch(static_cast<int>(value));
        } else {
          unget_wch(static_cast<wchar_t>(value));
        }
        return took;
    }
  }
}

}  // namespace

// Takes the rest of the key sequence an Escape began, as far as it follows at once: the library
// has already waited its Escape delay for it. True when anything followed.
bool Terminal::State::TakeEscapeSequence() {
  EscapeSequence sequence;
  return TakeFollowing(keys, sequence);
}

// Takes the rest of a mouse report whose start the library decoded as its mouse key.
void Terminal::State::TakeMouseReport() {
  MouseReport report(mouseForm);
  TakeFollowing(keys, report);
}

void Terminal::State::HangUp() { throw program::ProgramEnd{128 + SIGHUP, {}}; }

std::optional<std::string> Terminal::CheckCanStart() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    return "fontmend: standard input and output must be a terminal";
  }
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) {
    return "fontmend: cannot tell the size of the terminal";
  }
  if (size.ws_col < kColumns || size.ws_row < kRows) {
    return "fontmend: the terminal has " + std::to_string(size.ws_col) + " columns and " +
           std::to_string(size.ws_row) + " rows; it needs at least 80 columns and 25 rows";
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return "fontmend: TERM is not set";
  // The terminal type itself is read once, when the terminal is taken over.
  return std::nullopt;
}

Terminal::Terminal(TextScreen& screen) : state_(std::make_unique<State>(screen)) {
  State& s = *state_;
  // Ours first: the terminal library installs its own handlers only where none is set.
  InstallSignalFlags();
  // The character type alone: numbers keep their plain formatting.
  setlocale(LC_CTYPE, "");
  // The size the terminal reports, not LINES and COLUMNS from the environment.
  use_tioctl(TRUE);
  std::fflush(stdout);
  s.inputFd = fileno(stdin);
  s.outputFd = fileno(stdout);
  const char* term = std::getenv("TERM");
  const std::string termName = term != nullptr ? term : "";
  // The one reading of the terminal's description.
  s.curses = newterm(termName.c_str(), stdout, stdin);
  if (s.curses == nullptr) {
    // Only a refusal reads it again, to say why.
    int error = 0;
    if (setupterm(termName.c_str(), s.outputFd, &error) != OK) {
      throw std::runtime_error("unknown terminal type \"" + PrintableText(termName) + "\"");
    }
    const bool addressable = Capability("cup") != nullptr;
    del_curterm(cur_term);
    if (!addressable) throw std::runtime_error(CannotPlaceTheCursor(termName));
    throw std::runtime_error("cannot take over the terminal");
  }
  set_term(s.curses);
  s.active = true;
  try {
    if (Capability("cup") == nullptr) {
      throw std::runtime_error(CannotPlaceTheCursor(termName));
    }
    Configure();
  } catch (...) {
    Restore();  // the destructor does not run for a constructor that throws
    throw;
  }
}

void Terminal::Configure() {
  State& s = *state_;
  cbreak();  // Ctrl-C, Ctrl-\ and Ctrl-Z stay signals
  noecho();
  nonl();
  // Ctrl-S and Ctrl-Q are keys here, not a frozen screen; the library brings the user's setting
  // back at the end.
  termios modes{};
  if (tcgetattr(s.inputFd, &modes) == 0) {
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    tcsetattr(s.inputFd, TCSANOW, &modes);
    def_prog_mode();
  }
  s.keys = newpad(1, 1);
  if (s.keys == nullptr) throw std::runtime_error("cannot take over the terminal");
  keypad(s.keys, TRUE);
  nodelay(s.keys, TRUE);
  // Set always: the library has already taken ESCDELAY as it stands, however long.
  set_escdelay(EscapeDelayMilliseconds(std::getenv("ESCDELAY")));

  const ColourDepth depth = ChooseColourDepth();
  s.monochrome = depth == ColourDepth::kMonochrome;
  s.painter = std::make_unique<FramePainter>(ReadPaintStrings(depth), depth, s.ReadGlyphs());
  s.clearScreen = CapabilityText("clear");
  s.hideCursor = CapabilityText("civis");
  s.normalCursor = CapabilityText("cnorm");
  s.veryVisibleCursor = CapabilityText("cvvis");
  s.alternateScreen = Capability("smcup") != nullptr;
  s.mouseForm = MouseFormOf(Capability("kmous"));

  struct sigaction onContinue {};
  onContinue.sa_handler = NoteContinue;
  sigemptyset(&onContinue.sa_mask);
  onContinue.sa_flags = SA_RESTART;
  sigaction(SIGCONT, &onContinue, nullptr);

  if (const char* set = Capability("Ss")) {
    s.blockCursor = Expanded(tiparm(set, 2));
    s.underlineCursor = Expanded(tiparm(set, 4));
  } else if (TakesCursorStyles(std::getenv("TERM"))) {
    s.blockCursor = "\x1b[2 q";
    s.underlineCursor = "\x1b[4 q";
  }
}

Terminal::~Terminal() { Restore(); }

void Terminal::Restore() {
  State& s = *state_;
  if (!s.active) return;
  s.active = false;
  std::string out;
  if (s.painter) s.painter->EndAttributes(out);
  if (s.changedCursorLook) out += kOwnCursorShape;
  if (s.cursorShown != CursorShown::kNormal) out += s.normalCursor;
  WriteAll(s.outputFd, out);
  if (s.keys != nullptr) delwin(s.keys);
  endwin();
  // Without a screen of its own the program painted the user's: leave none of it.
  if (!s.alternateScreen && s.painter) {
    WriteAll(s.outputFd, s.painter->Strings().attributesOff + s.clearScreen);
  }
  // Keys typed while the files were worked on are not the shell's.
  tcflush(s.inputFd, TCIFLUSH);
  delscreen(s.curses);
  s.curses = nullptr;
}

void Terminal::Present() {
  State& s = *state_;
  if (!s.active) return;
  if (continued != 0) {
    continued = 0;
    s.shownValid = false;
    s.cursorShown = CursorShown::kUnknown;
  }
  std::string out;
  if (LINES < kRows || COLS < kColumns) {
    if (!s.shownValid && s.shownRows == LINES && s.shownColumns == COLS) return;
    s.PresentTooSmall(out);
    s.shownValid = false;
    s.shownRows = LINES;
    s.shownColumns = COLS;
    s.painter->Forget();
    WriteAll(s.outputFd, out);
    return;
  }
  const Cursor& cursor = s.screen.cursor();
  std::string cells;
  if (!s.shownValid) {
    // Cells outside the 80x25 area stay in the terminal's default colours.
    s.painter->Forget();
    cells = s.painter->Strings().attributesOff + s.clearScreen;
  }
  s.painter->Paint(s.screen, cells);
  if (!s.painter->Changed() && s.shownValid && cursor == s.shownCursor) return;
  // A cursor that is to be hidden goes before the cells change, so that it is not seen moving.
  if (!cursor.visible && s.cursorShown != CursorShown::kHidden) {
    out += s.hideCursor;
    s.cursorShown = CursorShown::kHidden;
  }
  out += cells;
  s.ShowCursor(cursor, out);
  s.shownValid = true;
  s.shownCursor = cursor;
  s.shownRows = LINES;
  s.shownColumns = COLS;
  WriteAll(s.outputFd, out);
}

std::optional<KeyCode> Terminal::PollKeyboard() {
  ActOnPendingSignal();
  State& s = *state_;
  if (!s.active) return std::nullopt;
  for (;;) {
    wint_t value = 0;
    const int kind = wget_wch(s.keys, &value);
    if (kind == ERR) return std::nullopt;
    if (kind == KEY_CODE_YES && value == KEY_RESIZE) {
      // The library has the new size; draw everything again, or say that it does not fit.
      s.shownValid = false;
      Present();
      continue;
    }
    const TerminalInput input{kind == KEY_CODE_YES, static_cast<std::uint32_t>(value)};
    // A mouse report from a terminal left in mouse mode is one key the editor ignores.
    if (input.functionKey && input.value == KEY_MOUSE) {
      s.TakeMouseReport();
      return kUnmappedKey;
    }
    // On the PC an Alt key is an extended key, not an Escape: the line editor must not end on
    // one, nor on a sequence this terminal type does not list.
    if (!input.functionKey && input.value == 0x1B && s.TakeEscapeSequence()) return kUnmappedKey;
    if (std::optional<KeyCode> key = DecodeKey(input)) return key;
  }
}

void Terminal::AwaitKey() {
  ActOnPendingSignal();
  State& s = *state_;
  Present();
  pollfd input{s.inputFd, POLLIN, 0};
  const int ready = poll(&input, 1, kAwaitMilliseconds);
  ActOnPendingSignal();
  // A terminal that has gone away reports input forever without giving any: end the run as a
  // hang-up instead of polling it in a loop.
  if (ready > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) s.HangUp();
  if (ready < 0 && errno != EINTR) s.HangUp();
}

float Terminal::SecondsSinceMidnight() {
  ActOnPendingSignal();
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return SecondsSinceMidnightAt(now);
}

void Terminal::Nap() {
  ActOnPendingSignal();
  Present();
  const timespec nap{0, kNapNanoseconds};
  nanosleep(&nap, nullptr);  // a signal cuts it short, which is what it should do
  ActOnPendingSignal();
}

bool Terminal::MonochromeAdapter() { return state_->monochrome; }

void Terminal::Beep() {
  State& s = *state_;
  // The bell belongs to what was drawn before it: show that first.
  Present();
  if (s.active && beep() == OK) return;
  WriteAll(s.outputFd, "\a");
}

}  // namespace platform
