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

}  // namespace platform
