#include <signal.h>

#include "platform/console.h"
#include "platform/signals.h"

namespace platform {
namespace {

// The first termination signal that arrived; later ones do not overwrite it.
volatile sig_atomic_t pendingSignal = 0;

extern "C" void NoteSignal(int signal) {
  if (pendingSignal == 0) pendingSignal = signal;
}

}  // namespace

void InstallSignalFlags() {
  struct sigaction action {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait in poll, read or nanosleep returns at once with EINTR, so the run
  // ends without waiting for a key.
  action.sa_flags = 0;
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal, &action, nullptr);

  // A terminal or pipe that went away makes writes fail instead of killing the run before the
  // terminal is restored.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

int PendingSignal() { return pendingSignal; }

void ActOnPendingSignal() {
  if (int signal = pendingSignal; signal != 0) throw program::ProgramEnd{128 + signal, {}};
}

void ForgetPendingSignal() { pendingSignal = 0; }

RenamesUnderWay::RenamesUnderWay() = default;
RenamesUnderWay::~RenamesUnderWay() = default;

}  // namespace platform
