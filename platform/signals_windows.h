// The Windows side of the termination flag: the console's control events end waits early.
#pragma once

#include <windows.h>

namespace platform {

// An event set when a control event (Ctrl-C, Ctrl-Break, closing the window, logging off) asks
// the run to end, for waits on the console input to wake on; valid once InstallSignalFlags ran.
HANDLE TerminationEvent();

// The signal number a console control event stands for, as on POSIX: Ctrl-C and Ctrl-Break
// SIGINT, closing the window, logging off and shutting down SIGHUP; 0 for any other event.
int SignalOfControlEvent(DWORD event);

// Notes a hang-up (SIGHUP) without waiting, as a terminal that went away gives one on POSIX: for
// a console that fails under the run. The first signal noted stays the one that ends the run.
void NoteHangUp();

// What the handler that InstallSignalFlags installs does with a control event: notes its signal
// and wakes the waits; for a close, log-off or shutdown it then waits graceMilliseconds for the
// run to end by itself, and longer while renames are under way (RenamesUnderWay). FALSE for an
// event that is none of these.
BOOL HandleControlEvent(DWORD event, DWORD graceMilliseconds);

}  // namespace platform
