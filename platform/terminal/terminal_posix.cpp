#include "platform/terminal/terminal_posix.h"

#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <wchar.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/printable_text.h"
#include "platform/signals.h"
#include "platform/terminal/key_decoder.h"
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
// The PC's blink, drawn where the terminal has none: about 1.9 changes a second.
constexpr long kBlinkHalfPeriodMilliseconds = 267;

// The cursor shapes a terminal can be asked for (DECSCUSR through its Ss).
enum class CursorLook { kUnknown, kBlock, kUnderline };
// How the cursor is shown: civis, cnorm, cvvis.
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
  strings.insertCharacter = CapabilityText("ich1");
  if (const char* insert = Capability("ich"); strings.insertCharacter.empty() && insert) {
    strings.insertCharacter = Expanded(tiparm(insert, 1));
  }
  if (Capability("smir") != nullptr && Capability("rmir") != nullptr) {
    strings.insertOn = CapabilityText("smir");
    strings.insertOff = CapabilityText("rmir");
  }
  return strings;
}

std::string CannotPlaceTheCursor(const std::string& term) {
  return "the terminal type \"" + PrintableText(term) + "\" cannot place the cursor";
}

// What a stop (Ctrl-Z) and the resume after it send and set, kept where the signal handler can
// reach it: the handler may only write and set modes.
struct SuspendBytes {
  int inputFd = STDIN_FILENO;
  int outputFd = STDOUT_FILENO;
  termios userModes{};
  termios runModes{};
  std::string leave, enter;  // set before the handler is installed, never changed while it is
};
// Lock-free, so that the handler may read it.
std::atomic<SuspendBytes*> suspendBytes{nullptr};

volatile sig_atomic_t windowChanged = 0;
// Set when the program is continued after a stop: the terminal shows the user's screen.
volatile sig_atomic_t continued = 0;

extern "C" void NoteWindowChange(int) { windowChanged = 1; }
extern "C" void NoteContinue(int) { continued = 1; }

// Gives the terminal back for the stop, stops, and takes it over again when continued.
extern "C" void Suspend(int) {
  const int savedErrno = errno;
  SuspendBytes* bytes = suspendBytes;
  if (bytes != nullptr) {
    WriteAll(bytes->outputFd, bytes->leave);
    tcsetattr(bytes->inputFd, TCSADRAIN, &bytes->userModes);
  }
  struct sigaction stop {};
  struct sigaction ours {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &ours);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);  // stops here until SIGCONT
  sigprocmask(SIG_BLOCK, &tstp, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  if (bytes != nullptr) {
    tcsetattr(bytes->inputFd, TCSADRAIN, &bytes->runModes);
    WriteAll(bytes->outputFd, bytes->enter);
  }
  continued = 1;
  errno = savedErrno;
}

// The modes of the run: keys unbuffered and unechoed, Ctrl-S and Ctrl-Q keys rather than flow
// control, CR and LF as typed, Ctrl-C, Ctrl-\ and Ctrl-Z still signals.
termios RunModes(termios modes) {
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP);
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  modes.c_lflag |= ISIG;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

// The description's key strings the PC has keys for.
std::vector<KeyString> DescribedKeyStrings() {
  std::vector<KeyString> keys;
  for (const KeyCapability& key : DescribedKeys()) {
    if (const char* bytes = Capability(key.name)) keys.push_back({bytes, key.key});
  }
  return keys;
}

bool Utf8Locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// Bytes past ASCII in a locale that is not UTF-8: its character for each.
KeyDecoder::SingleByte LocaleCharacters() {
  if (Utf8Locale()) return nullptr;
  return [](unsigned char byte) -> std::optional<char32_t> {
    const wint_t wide = btowc(byte);
    if (wide == WEOF) return std::nullopt;
    return static_cast<char32_t>(wide);
  };
}

long MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace

struct Terminal::State {
  explicit State(TextScreen& screen) : screen(screen) {}

  TextScreen& screen;
  TERMINAL* description = nullptr;
  SuspendBytes modes;
  bool active = false;
  bool monochrome = false;
  std::unique_ptr<FramePainter> painter;
  std::unique_ptr<KeyDecoder> decoder;
  std::string pending;  // bytes read and not yet a key
  int escapeDelay = kEscapeDelayMilliseconds;
  // The handlers the program had before; given back with the terminal.
  struct sigaction userWindowChange {};
  struct sigaction userContinue {};
  struct sigaction userStop {};

  // The terminal's size, read again after each SIGWINCH.
  int height = kRows, width = kColumns;

  // What the terminal shows now.
  bool shownValid = false;
  Cursor shownCursor;
  int shownRows = 0, shownColumns = 0;  // the size the last frame or notice was made for
  CursorShown cursorShown = CursorShown::kUnknown;
  CursorLook cursorLook = CursorLook::kUnknown;
  bool changedCursorLook = false;

  // The terminal's strings.
  std::string clearScreen, hideCursor, normalCursor, veryVisibleCursor, bellString;
  std::string blockCursor, underlineCursor, resetCursor;  // empty: no Ss and Se
  std::string keypadOn, keypadOff, alternateOn, alternateOff;

  std::array<GlyphBytes, 256> ReadGlyphs() const;
  CursorLook WantedLook(const Cursor& cursor) const;
  void ShowCursor(const Cursor& cursor, std::string& out);
  void PresentTooSmall(std::string& out);
  void ReadSize();
  bool TooSmall() const { return height < kRows || width < kColumns; }
  bool BlinkHidden() const;
  bool Blinking() const;
  // Reads what the terminal has sent, waiting up to milliseconds for it: false when nothing came.
  bool ReadInput(int milliseconds);
  // Sends bytes to the terminal whole: a stop waits until they are out, so that what it sends
  // never lands inside a sequence.
  void Send(std::string_view bytes) const;
  [[noreturn]] void HangUp();
};

void Terminal::State::Send(std::string_view bytes) const {
  sigset_t stop, before;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  pthread_sigmask(SIG_BLOCK, &stop, &before);
  WriteAll(modes.outputFd, bytes);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

std::array<GlyphBytes, 256> Terminal::State::ReadGlyphs() const {
  std::array<GlyphBytes, 256> glyphs;
  const char* acsc = Capability("acsc");
  const bool utf8 = Utf8Locale();
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t glyph = GlyphOf(static_cast<std::uint8_t>(byte));
    GlyphBytes& out = glyphs[byte];
    char encoded[MB_LEN_MAX] = {};
    mbstate_t state{};
    const bool single = wcwidth(static_cast<wchar_t>(glyph)) == 1;
    // UTF-8 written directly: the locale's converter costs a good share of the start-up.
    const size_t length = !single ? static_cast<size_t>(-1)
                          : utf8  ? 0
                                  : wcrtomb(encoded, static_cast<wchar_t>(glyph), &state);
    if (single && utf8) {
      out.bytes.clear();
      AppendUtf8(out.bytes, glyph);
    } else if (length != static_cast<size_t>(-1)) {
      out.bytes.assign(encoded, length);
    } else if (auto lineDrawing = LineDrawingGlyph(glyph, acsc != nullptr ? acsc : "")) {
      // The locale cannot show it (a non-UTF-8 terminal): the line-drawing set can.
      out = *lineDrawing;
    }  // else one '?', whatever the locale
  }
  return glyphs;
}

CursorLook Terminal::State::WantedLook(const Cursor& cursor) const {
  // The PC starts with the overwrite cursor, an underline.
  if (!cursor.shape) return CursorLook::kUnderline;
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
    out += look == CursorLook::kBlock ? blockCursor : underlineCursor;
    changedCursorLook = true;
  }
  cursorLook = look;
}

// One plain line in place of a screen that would be cut off.
void Terminal::State::PresentTooSmall(std::string& out) {
  std::string notice = "FONTMEND needs 80x25; the terminal is " + std::to_string(width) + "x" +
                       std::to_string(height);
  if (static_cast<int>(notice.size()) > width) notice.resize(std::max(width, 0));
  painter->EndAttributes(out);
  out += painter->Strings().attributesOff + clearScreen + notice;
  if (cursorShown != CursorShown::kHidden) out += hideCursor;
  cursorShown = CursorShown::kHidden;
}

void Terminal::State::ReadSize() {
  winsize size{};
  if (ioctl(modes.outputFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    height = size.ws_row;
    width = size.ws_col;
  }
}

bool Terminal::State::BlinkHidden() const {
  return painter->DrawsBlink() && (MonotonicMilliseconds() / kBlinkHalfPeriodMilliseconds) % 2;
}

bool Terminal::State::Blinking() const {
  if (!painter->DrawsBlink()) return false;
  for (int index = 0; index < TextScreen::kCells; ++index) {
    if ((screen.AtIndex(index).attribute & 0x80) != 0) return true;
  }
  return false;
}

bool Terminal::State::ReadInput(int milliseconds) {
  const long deadline = MonotonicMilliseconds() + milliseconds;
  for (;;) {
    pollfd input{modes.inputFd, POLLIN, 0};
    const long left = std::max(0L, deadline - MonotonicMilliseconds());
    const int ready = poll(&input, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) {
      ActOnPendingSignal();
      if (left == 0) return false;
      continue;
    }
    if (ready < 0) HangUp();
    if (ready == 0) return false;
    if ((input.revents & POLLIN) == 0) HangUp();  // hung up, with nothing more to read
    char bytes[4096];
    const ssize_t got = read(modes.inputFd, bytes, sizeof bytes);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // A terminal that has gone away reports input forever without giving any: end the run as
    // a hang-up instead of polling it in a loop.
    if (got <= 0) HangUp();
    pending.append(bytes, static_cast<size_t>(got));
    return true;
  }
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
  InstallSignalFlags();
  // The character type alone: numbers keep their plain formatting.
  setlocale(LC_CTYPE, "");
  std::fflush(stdout);
  s.modes.inputFd = fileno(stdin);
  s.modes.outputFd = fileno(stdout);
  const char* term = std::getenv("TERM");
  const std::string termName = term != nullptr ? term : "";
  // The one reading of the terminal's description.
  int error = 0;
  if (setupterm(termName.c_str(), s.modes.outputFd, &error) != 0) {
    throw std::runtime_error("unknown terminal type \"" + PrintableText(termName) + "\"");
  }
  s.description = cur_term;
  try {
    if (Capability("cup") == nullptr) throw std::runtime_error(CannotPlaceTheCursor(termName));
    if (tcgetattr(s.modes.inputFd, &s.modes.userModes) != 0) {
      throw std::runtime_error("cannot take over the terminal");
    }
    Configure();
  } catch (...) {
    Restore();  // the destructor does not run for a constructor that throws
    del_curterm(s.description);
    s.description = nullptr;
    throw;
  }
}

void Terminal::Configure() {
  State& s = *state_;
  const ColourDepth depth = ChooseColourDepth();
  s.monochrome = depth == ColourDepth::kMonochrome;
  s.painter = std::make_unique<FramePainter>(ReadPaintStrings(depth), depth, s.ReadGlyphs());
  s.decoder = std::make_unique<KeyDecoder>(DescribedKeyStrings(), LocaleCharacters());
  s.escapeDelay = EscapeDelayMilliseconds(std::getenv("ESCDELAY"));
  s.clearScreen = CapabilityText("clear");
  s.hideCursor = CapabilityText("civis");
  s.normalCursor = CapabilityText("cnorm");
  s.veryVisibleCursor = CapabilityText("cvvis");
  s.bellString = CapabilityText("bel");
  if (s.bellString.empty()) s.bellString = "\a";
  s.keypadOn = CapabilityText("smkx");
  s.keypadOff = CapabilityText("rmkx");
  s.alternateOn = CapabilityText("smcup");
  s.alternateOff = CapabilityText("rmcup");
  // Shapes only where the description can both set one and give the terminal's own back.
  const char* setShape = Capability("Ss");
  const char* resetShape = Capability("Se");
  if (setShape != nullptr && resetShape != nullptr) {
    s.blockCursor = Expanded(tiparm(setShape, 2));
    s.underlineCursor = Expanded(tiparm(setShape, 4));
    s.resetCursor = Expanded(resetShape);
  }

  s.modes.runModes = RunModes(s.modes.userModes);
  // What a stop gives back and a resume takes again; the next frame after it is drawn whole.
  s.modes.leave = s.painter->Strings().attributesOff + s.normalCursor + s.resetCursor +
                  s.keypadOff + s.alternateOff;
  // enacs readies the line-drawing set where the description switches to it with SO.
  s.modes.enter = s.alternateOn + s.keypadOn + CapabilityText("enacs");
  if (tcsetattr(s.modes.inputFd, TCSADRAIN, &s.modes.runModes) != 0) {
    throw std::runtime_error("cannot take over the terminal");
  }
  s.active = true;
  suspendBytes = &s.modes;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a resize cuts a wait short, so that it is answered at once.
  action.sa_handler = NoteWindowChange;
  sigaction(SIGWINCH, &action, &s.userWindowChange);
  action.sa_handler = NoteContinue;
  sigaction(SIGCONT, &action, &s.userContinue);
  action.sa_handler = Suspend;
  sigaction(SIGTSTP, &action, &s.userStop);
  windowChanged = 0;
  s.Send(s.modes.enter);
  s.ReadSize();
}

Terminal::~Terminal() {
  Restore();
  if (state_->description != nullptr) del_curterm(state_->description);
}

void Terminal::Restore() {
  State& s = *state_;
  if (!s.active) return;
  s.active = false;
  suspendBytes = nullptr;  // a stop from here on finds the terminal given back
  std::string out;
  s.painter->EndAttributes(out);
  if (s.changedCursorLook) out += s.resetCursor;
  if (s.cursorShown != CursorShown::kNormal) out += s.normalCursor;
  // Cleared in the terminal's own colours before the normal screen comes back, so that a
  // terminal without an alternate screen (or one that ignores it) keeps none of the program's.
  out += s.painter->Strings().attributesOff + s.clearScreen + s.keypadOff + s.alternateOff;
  s.Send(out);
  sigaction(SIGTSTP, &s.userStop, nullptr);
  sigaction(SIGCONT, &s.userContinue, nullptr);
  sigaction(SIGWINCH, &s.userWindowChange, nullptr);
  // The user's modes; keys typed while the files were worked on are not the shell's.
  tcsetattr(s.modes.inputFd, TCSAFLUSH, &s.modes.userModes);
  s.pending.clear();
}

void Terminal::Present() {
  State& s = *state_;
  if (!s.active) return;
  if (continued != 0) {
    continued = 0;
    s.shownValid = false;
    s.shownRows = 0;
    s.cursorShown = CursorShown::kUnknown;
    s.cursorLook = CursorLook::kUnknown;
    s.ReadSize();
  }
  if (windowChanged != 0) {
    windowChanged = 0;
    // Draw everything again, or say that it does not fit.
    s.shownValid = false;
    s.shownRows = 0;
    s.ReadSize();
  }
  std::string out;
  if (s.TooSmall()) {
    if (!s.shownValid && s.shownRows == s.height && s.shownColumns == s.width) return;
    s.PresentTooSmall(out);
    s.shownValid = false;
    s.shownRows = s.height;
    s.shownColumns = s.width;
    s.painter->Forget();
    s.Send(out);
    return;
  }
  const Cursor& cursor = s.screen.cursor();
  const bool blinkHidden = s.BlinkHidden();
  std::string cells;
  if (!s.shownValid) {
    // Cells outside the 80x25 area stay in the terminal's default colours.
    s.painter->Forget();
    cells = s.painter->Strings().attributesOff + s.clearScreen;
  }
  s.painter->Paint(s.screen, cells, blinkHidden);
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
  s.shownRows = s.height;
  s.shownColumns = s.width;
  s.Send(out);
}

std::optional<KeyCode> Terminal::PollKeyboard() {
  ActOnPendingSignal();
  State& s = *state_;
  if (!s.active) return std::nullopt;
  if (windowChanged != 0) Present();
  // Keys wait, unread, while the screen cannot be shown: none acts unseen.
  if (s.TooSmall()) return std::nullopt;
  if (s.pending.empty() && !s.ReadInput(0)) return std::nullopt;
  for (;;) {
    KeyDecoder::Decoded key = s.decoder->Decode(s.pending, false);
    if (key.length == 0) {
      // The start of a key sequence: its rest follows within the Escape delay, or never.
      if (s.ReadInput(s.escapeDelay)) continue;
      key = s.decoder->Decode(s.pending, true);
    }
    s.pending.erase(0, key.length);
    return key.key;
  }
}

void Terminal::AwaitKey() {
  ActOnPendingSignal();
  State& s = *state_;
  Present();
  if (!s.active) return;
  if (!s.pending.empty() && !s.TooSmall()) return;  // a key is there already
  int wait = kAwaitMilliseconds;
  if (s.Blinking()) {
    wait = static_cast<int>(kBlinkHalfPeriodMilliseconds -
                            MonotonicMilliseconds() % kBlinkHalfPeriodMilliseconds);
  }
  // While too small only a hang-up or a signal (a resize) ends the wait early.
  pollfd input{s.modes.inputFd, static_cast<short>(s.TooSmall() ? 0 : POLLIN), 0};
  const int ready = poll(&input, 1, wait);
  ActOnPendingSignal();
  // A terminal that has gone away reports input forever without giving any: end the run as a
  // hang-up instead of polling it in a loop.
  if (ready > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) s.HangUp();
  if (ready < 0 && errno != EINTR) s.HangUp();
  if (windowChanged != 0) Present();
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
  s.Send(s.bellString);
}

}  // namespace platform
