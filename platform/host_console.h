// The console of the host the program is built for: Terminal (its terminfo description) on POSIX,
// WindowsConsole on Windows. Each offers CheckCanStart, a constructor taking the text screen,
// Present and Restore.
#pragma once

#ifdef _WIN32
#include "platform/console/console_windows.h"
#else
#include "platform/terminal/terminal_posix.h"
#endif

namespace platform {

#ifdef _WIN32
using HostConsole = WindowsConsole;
#else
using HostConsole = Terminal;
#endif

// After the end lines of a full-screen run: where the console window closes with the program
// (Windows, started from Explorer), waits for a key so that they can be read. Nothing on POSIX,
// where the terminal outlives the program.
inline void HoldEndLines() {
#ifdef _WIN32
  WindowsConsole::HoldEndLinesIfAlone();
#endif
}

}  // namespace platform
