#include "platform/signals_windows.h"

#include <signal.h>

#include <atomic>

#include "platform/console.h"
#include "platform/signals.h"

namespace platform {
namespace {

// The first termination signal that arrived; later ones do not overwrite it.
std::atomic<int> pendingSignal{0};
HANDLE terminationEvent = nullptr;
// Whether renames are under way, and an event set whenever none are. The handler stores the
// signal before it looks at renaming, a pair stores renaming before it looks at the signal:
// one of the two always sees the other (sequentially consistent atomics).
std::atomic<bool> renaming{false};
HANDLE renamesDone = nullptr;

// Windows ends the process once the handler of a close, log-off or shutdown event returns, and
// about 5 seconds after the event whatever the handler does: that long the run may take to reach
// its next safe point and end by itself, restoring the console first.
constexpr DWORD kCloseGraceMilliseconds = 4500;

BOOL WINAPI NoteControlEvent(DWORD event) {
  return HandleControlEvent(event, kCloseGraceMilliseconds);
}

void MakeEvents() {
  if (terminationEvent == nullptr) terminationEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (renamesDone == nullptr) renamesDone = CreateEventW(nullptr, TRUE, TRUE, nullptr);
}

void Note(int signal) {
  MakeEvents();
  int none = 0;
  pendingSignal.compare_exchange_strong(none, signal);
  SetEvent(terminationEvent);
}

}  // namespace

int SignalOfControlEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      return SIGINT;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      return SIGHUP;
    default:
      return 0;
  }
}

BOOL HandleControlEvent(DWORD event, DWORD graceMilliseconds) {
  const int signal = SignalOfControlEvent(event);
  if (signal == 0) return FALSE;
  Note(signal);
  if (signal != SIGHUP) return TRUE;
  // The run ends by itself at its next safe point, and the process with it; a step that takes
  // longer (a long flush) is ended where it stands, unless renames are under way: then not
  // before they are done.
  Sleep(graceMilliseconds);
  if (renaming.load()) WaitForSingleObject(renamesDone, INFINITE);
  return TRUE;
}

void NoteHangUp() { Note(SIGHUP); }

HANDLE TerminationEvent() { return terminationEvent; }

void InstallSignalFlags() {
  MakeEvents();
  SetConsoleCtrlHandler(NoteControlEvent, TRUE);
}

int PendingSignal() { return pendingSignal.load(); }

void ActOnPendingSignal() {
  if (int signal = pendingSignal.load(); signal != 0) throw program::ProgramEnd{128 + signal, {}};
}

void ForgetPendingSignal() {
  pendingSignal.store(0);
  if (terminationEvent != nullptr) ResetEvent(terminationEvent);
}

RenamesUnderWay::RenamesUnderWay() {
  MakeEvents();
  ResetEvent(renamesDone);
  renaming.store(true);
  if (pendingSignal.load() != 0) {
    renaming.store(false);
    SetEvent(renamesDone);
    ActOnPendingSignal();
  }
}

RenamesUnderWay::~RenamesUnderWay() {
  renaming.store(false);
  SetEvent(renamesDone);
}

}  // namespace platform
