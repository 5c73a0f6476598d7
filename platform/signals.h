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

}  // namespace platform
