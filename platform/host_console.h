// The console of the host the program is built for, and the host calls of its file layer:
// Terminal (ncurses) and PosixHostCalls on POSIX, WindowsConsole and WindowsHostCalls on Windows.
// Each offers CheckCanStart, a constructor taking the text screen, Present and Restore.
#pragma once

#ifdef _WIN32
#include "platform/console_windows.h"
#include "platform/host_calls_windows.h"
#else
#include "platform/host_calls.h"
#include "platform/terminal.h"
#endif

namespace platform {

#ifdef _WIN32
using HostConsole = WindowsConsole;
using NativeHostCalls = WindowsHostCalls;
#else
using HostConsole = Terminal;
using NativeHostCalls = PosixHostCalls;
#endif

}  // namespace platform
