// What the host-neutral code takes from POSIX and the Windows C library lacks, so that it builds
// unchanged for Windows. The build includes this first in every Windows translation unit.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stddef.h>
#include <string.h>

// Open flags: the Windows host calls read O_DIRECTORY (a folder handle) and O_CLOEXEC (a handle
// no child inherits); a Windows open never blocks on a device and has no controlling terminal.
#ifndef O_CLOEXEC
#define O_CLOEXEC _O_NOINHERIT
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
#ifndef O_DIRECTORY
#define O_DIRECTORY 0x200000
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0x400000
#endif

// One value for each meaning, as on Linux: the file layer compares with one of each pair.
#undef ENOTSUP
#define ENOTSUP EOPNOTSUPP
#undef EWOULDBLOCK
#define EWOULDBLOCK EAGAIN
// Meanings the Windows C library has no number for; the host calls give them for the Win32
// errors of the same meaning. Outside the library's own range.
#ifndef EDQUOT
#define EDQUOT 200
#endif
#ifndef ENOMEDIUM
#define ENOMEDIUM 201
#endif
#ifndef EMEDIUMTYPE
#define EMEDIUMTYPE 202
#endif

// The termination signals the end report names; Windows raises neither (its console events
// arrive as SIGINT, closing the window as SIGHUP: see signals_windows.cpp).
#ifndef SIGHUP
#define SIGHUP 1
#endif
#ifndef SIGQUIT
#define SIGQUIT 3
#endif

#ifdef __cplusplus
extern "C" {
#endif
// memmem(3): the first place of needle in haystack, or NULL.
void* memmem(const void* haystack, size_t haystackSize, const void* needle, size_t needleSize);
#ifdef __cplusplus
}
#endif
