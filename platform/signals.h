// Termination signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) as a flag the program acts on where its
// files are in a state it allows: at a key poll, a clock reading, or between file steps.
#pragma once

namespace platform {

// Installs the flag-setting handlers; call before the terminal is taken over, so that the
// terminal library leaves its own handlers out.
void InstallSignalFlags();
// The signal that asked the run to end, or 0.
int PendingSignal();
// Ends the run (program::ProgramEnd with status 128 + signal) when a termination signal is pending.
void ActOnPendingSignal();
// Forgets the pending signal, for a process that goes on after answering one (a test's).
void ForgetPendingSignal();

// Held around renames that the run must never end between (the install's two, a restore's two).
// Windows ends the process soon after a closed window's handler returns: the handler waits while
// one is held, and none begins once a termination is pending (the constructor then ends the run
// as ActOnPendingSignal does). On POSIX a signal is acted on only where the program chooses, so
// there it does nothing.
class RenamesUnderWay {
 public:
  RenamesUnderWay();
  ~RenamesUnderWay();
  RenamesUnderWay(const RenamesUnderWay&) = delete;
  RenamesUnderWay& operator=(const RenamesUnderWay&) = delete;
};

}  // namespace platform
