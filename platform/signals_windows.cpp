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

// Windows ends the process once the handler of a close, log-off or shutdown event returns:
// that long the handler waits, so that the run ends at its next safe point (never between the
// two renames) and restores the console first. Windows allows about 5 seconds.
constexpr DWORD kCloseGraceMilliseconds = 4500;

BOOL WINAPI NoteControlEvent(DWORD event) {
  const int signal = SignalOfControlEvent(event);
  if (signal == 0) return FALSE;
  int none = 0;
  pendingSignal.compare_exchange_strong(none, signal);
  SetEvent(terminationEvent);
  if (signal == SIGHUP) Sleep(kCloseGraceMilliseconds);
  return TRUE;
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

HANDLE TerminationEvent() { return terminationEvent; }

void InstallSignalFlags() {
  if (terminationEvent == nullptr) terminationEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(NoteControlEvent, TRUE);
}

int PendingSignal() { return pendingSignal.load(); }

void ActOnPendingSignal() {
  if (int signal = pendingSignal.load(); signal != 0) throw program::ProgramEnd{128 + signal, {}};
}

}  // namespace platform
