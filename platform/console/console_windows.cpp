#include "platform/console/console_windows.h"

#include <cstdlib>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "platform/console.h"
#include "platform/console/clock_windows.h"
#include "platform/console/console_cells_windows.h"
#include "platform/signals.h"
#include "platform/signals_windows.h"

namespace platform {
namespace {

constexpr DWORD kAwaitMilliseconds = 250;
constexpr DWORD kNapMilliseconds = 5;
// The PC's blink: about 1.9 changes a second.
constexpr ULONGLONG kBlinkHalfPeriodMilliseconds = 267;

// The output code page the user's console had, given back when the process ends: the end lines
// that main prints after Restore are UTF-8.
UINT userOutputCodePage = 0;
void RestoreOutputCodePage() {
  if (userOutputCodePage != 0) SetConsoleOutputCP(userOutputCodePage);
}

// A console call refused: the console is gone or broken, and the run ends as a terminal's
// hang-up ends it on POSIX, at its next safe point.
void ConsoleFailed() { NoteHangUp(); }

// The columns and rows of the buffer's window, what the user sees of it.
std::pair<int, int> WindowSize(const CONSOLE_SCREEN_BUFFER_INFO& information) {
  return {information.srWindow.Right - information.srWindow.Left + 1,
          information.srWindow.Bottom - information.srWindow.Top + 1};
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

}  // namespace

std::optional<std::string> WindowsConsole::CheckCanStart() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!IsConsole(input) || !IsConsole(output)) {
    return "fontmend: standard input and output must be a console";
  }
  CONSOLE_SCREEN_BUFFER_INFO information{};
  if (!GetConsoleScreenBufferInfo(output, &information)) {
    return "fontmend: cannot tell the size of the console";
  }
  const auto [columns, rows] = WindowSize(information);
  if (columns < kColumns || rows < kRows) {
    return "fontmend: the console has " + std::to_string(columns) + " columns and " +
           std::to_string(rows) + " rows; it needs at least 80 columns and 25 rows";
  }
  return std::nullopt;
}

WindowsConsole::WindowsConsole(TextScreen& screen) : screen_(screen) {
  InstallSignalFlags();
  input_ = GetStdHandle(STD_INPUT_HANDLE);
  userBuffer_ = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!GetConsoleMode(input_, &userInputMode_)) {
    throw std::runtime_error("cannot take over the console");
  }
  if (!GetConsoleCursorInfo(userBuffer_, &userCursor_)) userCursor_ = {25, TRUE};
  buffer_ =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (buffer_ == INVALID_HANDLE_VALUE || !SetConsoleActiveScreenBuffer(buffer_)) {
    if (buffer_ != INVALID_HANDLE_VALUE) CloseHandle(buffer_);
    throw std::runtime_error("cannot take over the console");
  }
  active_ = true;
  // Keys one by one without echo; Ctrl-C stays a control event, as it stays a signal on POSIX.
  SetConsoleMode(input_, ENABLE_PROCESSED_INPUT);
  if (userOutputCodePage == 0) {
    userOutputCodePage = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    std::atexit(RestoreOutputCodePage);
  }
  const char* noColor = std::getenv("NO_COLOR");
  monochrome_ = noColor != nullptr && *noColor != '\0';
  Present();
}

WindowsConsole::~WindowsConsole() { Restore(); }

void WindowsConsole::Restore() {
  if (!active_) return;
  active_ = false;
  // Blank and homed first: a console host that does not repaint when the user's buffer comes
  // back (Wine's on a terminal) then shows nothing of ours above the end lines.
  const DWORD cells = static_cast<DWORD>(screen_.kCells);
  DWORD written = 0;
  FillConsoleOutputCharacterW(buffer_, L' ', cells, COORD{0, 0}, &written);
  FillConsoleOutputAttribute(buffer_, kDefaultAttr, cells, COORD{0, 0}, &written);
  SetConsoleCursorPosition(buffer_, COORD{0, 0});
  SetConsoleCursorInfo(buffer_, &userCursor_);
  // Keys typed while the run worked are the run's: left in the buffer, the shell that the
  // console goes back to would read them as its next command.
  FlushConsoleInputBuffer(input_);
  SetConsoleActiveScreenBuffer(userBuffer_);
  CloseHandle(buffer_);
  buffer_ = INVALID_HANDLE_VALUE;
  SetConsoleMode(input_, userInputMode_);
}

bool WindowsConsole::BlinkHidden() {
  return (GetTickCount64() / kBlinkHalfPeriodMilliseconds) % 2 == 1;
}

void WindowsConsole::PresentTooSmall(const CONSOLE_SCREEN_BUFFER_INFO& information) {
  const auto [columns, rows] = WindowSize(information);
  if (!shownValid_ && noticeColumns_ == columns && noticeRows_ == rows) return;
  shownValid_ = false;
  noticeColumns_ = columns;
  noticeRows_ = rows;
  const DWORD cells = static_cast<DWORD>(information.dwSize.X) * information.dwSize.Y;
  DWORD written = 0;
  FillConsoleOutputCharacterW(buffer_, L' ', cells, COORD{0, 0}, &written);
  FillConsoleOutputAttribute(buffer_, kDefaultAttr, cells, COORD{0, 0}, &written);
  std::wstring notice = L"FONTMEND needs 80x25; the console is " + std::to_wstring(columns) + L"x" +
                        std::to_wstring(rows);
  if (static_cast<int>(notice.size()) > columns) notice.resize(columns > 0 ? columns : 0);
  // The window's top-left: a console that shrank may have scrolled to keep the cursor in view.
  const COORD corner{information.srWindow.Left, information.srWindow.Top};
  CONSOLE_CURSOR_INFO hidden{userCursor_.dwSize, FALSE};
  SetConsoleCursorInfo(buffer_, &hidden);
  if (!WriteConsoleOutputCharacterW(buffer_, notice.data(), static_cast<DWORD>(notice.size()),
                                    corner, &written)) {
    ConsoleFailed();
  }
}

void WindowsConsole::Present() {
  if (!active_) return;
  // The input asked too: a console left or gone may still take output without a complaint
  // (Wine's does), and Present is what runs between the file steps.
  DWORD events = 0;
  CONSOLE_SCREEN_BUFFER_INFO information{};
  if (!GetNumberOfConsoleInputEvents(input_, &events) ||
      !GetConsoleScreenBufferInfo(buffer_, &information)) {
    return ConsoleFailed();
  }
  const auto [columns, rows] = WindowSize(information);
  if (columns < kColumns || rows < kRows) return PresentTooSmall(information);
  if (!shownValid_ && (information.srWindow.Left != 0 || information.srWindow.Top != 0)) {
    // Large enough again: the screen is drawn at the buffer's top-left, so the window goes there.
    SMALL_RECT origin{0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
    SetConsoleWindowInfo(buffer_, TRUE, &origin);
  }
  const bool hidden = BlinkHidden();
  bool cellsChanged = !shownValid_;
  bool blinking = false;
  std::array<CHAR_INFO, TextScreen::kCells> cells{};
  for (int index = 0; index < TextScreen::kCells; ++index) {
    const Cell& cell = screen_.AtIndex(index);
    if (cell != shownCells_[index]) cellsChanged = true;
    if ((cell.attribute & 0x80) != 0) blinking = true;
    cells[index] = ConsoleCell(cell, hidden);
  }
  if (blinking && hidden != shownHidden_) cellsChanged = true;
  if (cellsChanged) {
    SMALL_RECT area{0, 0, kColumns - 1, kRows - 1};
    if (!WriteConsoleOutputW(buffer_, cells.data(), COORD{kColumns, kRows}, COORD{0, 0}, &area)) {
      return ConsoleFailed();
    }
    for (int index = 0; index < TextScreen::kCells; ++index)
      shownCells_[index] = screen_.AtIndex(index);
    shownHidden_ = hidden;
  }
  const Cursor& cursor = screen_.cursor();
  if (cellsChanged || !shownValid_ || cursor != shownCursor_) {
    CONSOLE_CURSOR_INFO look{};
    look.bVisible = cursor.visible;
    look.dwSize =
        cursor.shape ? CursorSizePercent(*cursor.shape, monochrome_ ? 12 : 7) : userCursor_.dwSize;
    SetConsoleCursorInfo(buffer_, &look);
    SetConsoleCursorPosition(
        buffer_, COORD{static_cast<SHORT>(cursor.column - 1), static_cast<SHORT>(cursor.row - 1)});
    shownCursor_ = cursor;
  }
  shownValid_ = true;
}

bool WindowsConsole::TooSmall() const {
  CONSOLE_SCREEN_BUFFER_INFO information{};
  // A refused call is Present's to report; the keys are read meanwhile.
  if (!GetConsoleScreenBufferInfo(buffer_, &information)) return false;
  const auto [columns, rows] = WindowSize(information);
  return columns < kColumns || rows < kRows;
}

std::optional<KeyCode> WindowsConsole::PollKeyboard() {
  ActOnPendingSignal();
  if (!active_ || TooSmall()) return std::nullopt;
  if (repeats_ > 0) {
    --repeats_;
    return repeatedKey_;
  }
  for (;;) {
    DWORD waiting = 0;
    INPUT_RECORD record{};
    DWORD read = 0;
    if (!GetNumberOfConsoleInputEvents(input_, &waiting) ||
        (waiting > 0 && !ReadConsoleInputW(input_, &record, 1, &read))) {
      ConsoleFailed();
      ActOnPendingSignal();
    }
    if (waiting == 0 || read == 0) return std::nullopt;
    if (record.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    const std::optional<KeyCode> code = KeyOfConsoleEvent(key);
    if (!code) continue;
    // A held key comes as one event with a count: the rest come at the next polls.
    repeatedKey_ = *code;
    repeats_ = key.wRepeatCount > 1 ? key.wRepeatCount - 1 : 0;
    return code;
  }
}

DWORD WindowsConsole::WaitLimit(DWORD limit) const {
  bool blinking = false;
  for (int index = 0; index < TextScreen::kCells && !blinking; ++index) {
    blinking = (screen_.AtIndex(index).attribute & 0x80) != 0;
  }
  if (!blinking) return limit;
  const ULONGLONG intoHalf = GetTickCount64() % kBlinkHalfPeriodMilliseconds;
  const DWORD untilChange = static_cast<DWORD>(kBlinkHalfPeriodMilliseconds - intoHalf);
  return untilChange < limit ? untilChange : limit;
}

void WindowsConsole::Wait(DWORD milliseconds) {
  const HANDLE handles[] = {TerminationEvent(), input_};
  const DWORD count = TooSmall() ? 1 : 2;
  if (WaitForMultipleObjects(count, handles, FALSE, milliseconds) == WAIT_FAILED) ConsoleFailed();
}

void WindowsConsole::AwaitKey() {
  ActOnPendingSignal();
  Present();
  Wait(WaitLimit(kAwaitMilliseconds));
  ActOnPendingSignal();
}

float WindowsConsole::SecondsSinceMidnight() {
  ActOnPendingSignal();
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return SecondsSinceMidnightOf(now);
}

void WindowsConsole::Nap() {
  ActOnPendingSignal();
  Present();
  WaitForSingleObject(TerminationEvent(), kNapMilliseconds);
  ActOnPendingSignal();
}

bool WindowsConsole::MonochromeAdapter() { return monochrome_; }

void WindowsConsole::Beep() {
  Present();
  if (!active_) return;
  DWORD written = 0;
  if (!WriteConsoleW(buffer_, L"\a", 1, &written, nullptr)) ConsoleFailed();
}

void WindowsConsole::HoldEndLinesIfAlone() {
  // Closing the window or Ctrl-C ended the run: nothing to wait for.
  if (PendingSignal() != 0) return;
  DWORD processes[2] = {};
  if (GetConsoleProcessList(processes, 2) != 1) return;
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(input, &mode)) return;
  static constexpr wchar_t kPrompt[] = L"Press a key to close this window.";
  DWORD written = 0;
  if (!WriteConsoleW(output, kPrompt, static_cast<DWORD>(std::size(kPrompt) - 1), &written,
                     nullptr)) {
    return;
  }
  FlushConsoleInputBuffer(input);
  const HANDLE handles[] = {input, TerminationEvent()};
  const DWORD count = TerminationEvent() != nullptr ? 2 : 1;
  for (;;) {
    if (WaitForMultipleObjects(count, handles, FALSE, INFINITE) != WAIT_OBJECT_0) break;
    INPUT_RECORD record{};
    DWORD read = 0;
    if (!ReadConsoleInputW(input, &record, 1, &read) || read == 0) break;
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) break;
  }
  FlushConsoleInputBuffer(input);
  WriteConsoleW(output, L"\r\n", 2, &written, nullptr);
}

}  // namespace platform
