#include "platform/terminal.h"

#include <curses.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <term.h>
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
#include "platform/signals.h"
#include "platform/terminal_clock.h"
#include "platform/terminal_colours.h"
#include "platform/terminal_glyphs.h"
#include "platform/terminal_keys.h"

namespace platform {
namespace {

constexpr int kAwaitMilliseconds = 250;
constexpr long kNapNanoseconds = 5'000'000;
constexpr int kEscapeDelayMilliseconds = 25;

// The cursor shapes a terminal can be asked for (DECSCUSR).
enum class CursorLook { kTerminalOwn, kBlock, kUnderline };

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

  // How a byte is sent: its character and, for an alternate-set character, A_ALTCHARSET.
  struct Glyph {
    wchar_t character = L'?';
    attr_t attributes = A_NORMAL;
  };

  TextScreen& screen;
  SCREEN* curses = nullptr;
  int inputFd = STDIN_FILENO;
  int outputFd = STDOUT_FILENO;
  bool active = false;
  bool monochrome = false;
  ColourDepth depth = ColourDepth::kMonochrome;
  std::array<Glyph, 256> glyphs{};
  std::array<short, 256> pairs{};  // by ANSI foreground + 16 * ANSI background; 0: none yet
  short nextPair = 1;

  // What the terminal shows now.
  bool shownValid = false;
  std::array<Cell, TextScreen::kCells> shown{};
  Cursor shownCursor;
  int cursorVisibility = -1;  // as last given to curs_set
  CursorLook cursorLook = CursorLook::kTerminalOwn;
  std::string blockCursor, underlineCursor, ownCursor;  // empty: the terminal cannot

  void PrepareGlyphs();
  short PairOf(const TerminalLook& look);
  void DrawCell(int index, const Cell& cell);
  CursorLook WantedLook(const Cursor& cursor) const;
  bool TakeEscapeSequence();
  void HangUp();
};

void Terminal::State::PrepareGlyphs() {
  for (int byte = 0; byte < 256; ++byte) {
    char32_t glyph = GlyphOf(static_cast<std::uint8_t>(byte));
    Glyph& out = glyphs[byte];
    if (wcwidth(static_cast<wchar_t>(glyph)) == 1) {
      out.character = static_cast<wchar_t>(glyph);
    } else if (const cchar_t* alternate = AlternateCharacter(glyph)) {
      // The locale cannot show it (a non-UTF-8 terminal): the line-drawing set can.
      wchar_t text[CCHARW_MAX + 1] = {};
      attr_t attributes = A_NORMAL;
      short pair = 0;
      getcchar(alternate, text, &attributes, &pair, nullptr);
      out = {text[0], attributes & A_ALTCHARSET};
    } else {
      out = {L'?', A_NORMAL};  // one cell, whatever the locale
    }
  }
}

short Terminal::State::PairOf(const TerminalLook& look) {
  if (look.foreground < 0) return 0;
  // Pair 0 is light grey on black once colours are started; the other 63 combinations of an
  // eight-colour terminal then fit its usual 64 pairs.
  if (look.foreground == COLOR_WHITE && look.background == COLOR_BLACK) return 0;
  short& pair = pairs[look.foreground + 16 * look.background];
  if (pair == 0) {
    // A terminal with few pairs falls back to its default colours once they are used up.
    if (nextPair >= COLOR_PAIRS) return 0;
    init_pair(nextPair, static_cast<short>(look.foreground), static_cast<short>(look.background));
    pair = nextPair++;
  }
  return pair;
}

void Terminal::State::DrawCell(int index, const Cell& cell) {
  const TerminalLook look = LookOf(cell.attribute, depth);
  const Glyph& glyph = glyphs[cell.character];
  attr_t attributes = glyph.attributes;
  if (look.bold) attributes |= A_BOLD;
  if (look.blink) attributes |= A_BLINK;
  if (look.reverse) attributes |= A_REVERSE;
  const wchar_t text[2] = {glyph.character, L'\0'};
  cchar_t character;
  setcchar(&character, text, attributes, PairOf(look), nullptr);
  // The bottom-right cell reports ERR (the cursor cannot move past it) but is drawn.
  mvwadd_wch(stdscr, index / kColumns, index % kColumns, &character);
}

CursorLook Terminal::State::WantedLook(const Cursor& cursor) const {
  if (!cursor.shape) return CursorLook::kTerminalOwn;
  // Half the character cell or more is the insert cursor; the cell is base line + 1 scan lines.
  const int baseLine = monochrome ? 12 : 7;
  const int height = cursor.shape->scanStop - cursor.shape->scanStart + 1;
  return 2 * height >= baseLine + 1 ? CursorLook::kBlock : CursorLook::kUnderline;
}

// Takes the rest of the key sequence an Escape began, as far as it follows at once: the library
// has already waited its Escape delay for it. True when anything followed.
bool Terminal::State::TakeEscapeSequence() {
  EscapeSequence sequence;
  bool took = false;
  for (;;) {
    wint_t value = 0;
    const int kind = wget_wch(stdscr, &value);
    if (kind == ERR) return took;
    const TerminalInput input{kind == KEY_CODE_YES, static_cast<std::uint32_t>(value)};
    switch (sequence.Take(input)) {
      case EscapeStep::kPart:
        took = true;
        break;
      case EscapeStep::kLast:
        return true;
      case EscapeStep::kApart:
        // Read again by the next poll.
        if (input.functionKey) {
          ungetch(static_cast<int>(value));
        } else {
          unget_wch(static_cast<wchar_t>(value));
        }
        return took;
    }
  }
}

void Terminal::State::HangUp() { throw ProgramEnd{128 + SIGHUP, {}}; }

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
  int error = 0;
  if (setupterm(term, STDOUT_FILENO, &error) != OK) {
    return std::string("fontmend: unknown terminal type \"") + term + "\"";
  }
  const bool addressable = Capability("cup") != nullptr;
  del_curterm(cur_term);
  if (!addressable) {
    return std::string("fontmend: the terminal type \"") + term + "\" cannot place the cursor";
  }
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
  s.curses = newterm(nullptr, stdout, stdin);
  if (s.curses == nullptr) throw std::runtime_error("cannot take over the terminal");
  set_term(s.curses);
  s.active = true;
  try {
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
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  typeahead(-1);  // every refresh finishes, even with keys waiting
  set_escdelay(kEscapeDelayMilliseconds);

  const char* noColor = std::getenv("NO_COLOR");
  const bool colourWanted = noColor == nullptr || *noColor == '\0';
  if (colourWanted && has_colors() && tigetnum("colors") >= 8 && start_color() == OK &&
      COLORS >= 8 && COLOR_PAIRS >= 2) {
    s.depth = COLORS >= 16 ? ColourDepth::kSixteen : ColourDepth::kEight;
  } else {
    s.monochrome = true;
  }
  s.PrepareGlyphs();

  if (const char* set = Capability("Ss")) {
    s.blockCursor = tiparm(set, 2);
    s.underlineCursor = tiparm(set, 4);
    const char* reset = Capability("Se");
    s.ownCursor = reset != nullptr ? reset : "\x1b[0 q";
  } else if (TakesCursorStyles(std::getenv("TERM"))) {
    s.blockCursor = "\x1b[2 q";
    s.underlineCursor = "\x1b[4 q";
    s.ownCursor = "\x1b[0 q";
  }
}

Terminal::~Terminal() { Restore(); }

void Terminal::Restore() {
  State& s = *state_;
  if (!s.active) return;
  s.active = false;
  curs_set(1);
  wattrset(stdscr, A_NORMAL);
  endwin();
  if (s.cursorLook != CursorLook::kTerminalOwn) WriteAll(s.outputFd, s.ownCursor);
  delscreen(s.curses);
  s.curses = nullptr;
}

void Terminal::Present() {
  State& s = *state_;
  if (!s.active) return;
  const TextScreen& screen = s.screen;
  const Cursor& cursor = screen.cursor();
  bool cellsChanged = !s.shownValid;
  const int fitRows = std::min(kRows, LINES);
  const int fitColumns = std::min(kColumns, COLS);
  for (int index = 0; index < TextScreen::kCells; ++index) {
    const Cell& cell = screen.AtIndex(index);
    if (s.shownValid && cell == s.shown[index]) continue;
    cellsChanged = true;
    s.shown[index] = cell;
    if (index / kColumns < fitRows && index % kColumns < fitColumns) s.DrawCell(index, cell);
  }
  if (!cellsChanged && s.shownValid && cursor == s.shownCursor) return;
  s.shownValid = true;
  s.shownCursor = cursor;

  const bool onScreen = cursor.row <= fitRows && cursor.column <= fitColumns;
  const int visibility = cursor.visible && onScreen ? 1 : 0;
  if (onScreen) wmove(stdscr, cursor.row - 1, cursor.column - 1);
  // Hidden before cells change, shown once they are drawn.
  if (visibility == 0 && s.cursorVisibility != 0) curs_set(0);
  wnoutrefresh(stdscr);
  doupdate();
  if (visibility == 1 && s.cursorVisibility != 1) curs_set(1);
  s.cursorVisibility = visibility;

  const CursorLook look = s.WantedLook(cursor);
  if (look != s.cursorLook && !s.ownCursor.empty()) {
    // Straight to the terminal: the library has flushed what it drew.
    WriteAll(s.outputFd, look == CursorLook::kBlock       ? s.blockCursor
                         : look == CursorLook::kUnderline ? s.underlineCursor
                                                          : s.ownCursor);
    s.cursorLook = look;
  }
}

std::optional<KeyCode> Terminal::PollKeyboard() {
  ActOnPendingSignal();
  State& s = *state_;
  if (!s.active) return std::nullopt;
  for (;;) {
    wint_t value = 0;
    const int kind = wget_wch(stdscr, &value);
    if (kind == ERR) return std::nullopt;
    if (kind == KEY_CODE_YES && value == KEY_RESIZE) {
      // The library has resized its windows; draw everything again, as much as fits.
      s.shownValid = false;
      clearok(curscr, TRUE);
      Present();
      continue;
    }
    const TerminalInput input{kind == KEY_CODE_YES, static_cast<std::uint32_t>(value)};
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
