#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/console.h"
#include "platform/signals.h"

namespace platform {
namespace {

// Each case runs in a child process (a death test), since a signal's flag cannot be taken back.
// The child exits with the status that ActOnPendingSignal's program::ProgramEnd carried.
[[noreturn]] void ExitWithProgramEndStatus() {
  try {
    ActOnPendingSignal();
  } catch (const program::ProgramEnd& end) {
    std::_Exit(end.status);
  }
  std::_Exit(0);
}

TEST(SignalFlags, NoSignalPendingEndsNothing) {
  EXPECT_EQ(PendingSignal(), 0);
  EXPECT_NO_THROW(ActOnPendingSignal());
}

TEST(SignalFlags, EachTerminationSignalOnlySetsTheFlagAndEndsWith128PlusItsNumber) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(::testing::Message() << "signal " << signal);
    EXPECT_EXIT(
        {
          InstallSignalFlags();
          raise(signal);
          // Still running: the handler only noted the signal.
          if (PendingSignal() != signal) std::_Exit(1);
          ExitWithProgramEndStatus();
        },
        ::testing::ExitedWithCode(128 + signal), "");
  }
}

TEST(SignalFlags, TheFirstSignalIsTheOneReported) {
  EXPECT_EXIT(
      {
        InstallSignalFlags();
        raise(SIGTERM);
        raise(SIGINT);
        ExitWithProgramEndStatus();
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "");
}

TEST(SignalFlags, ABlockingReadReturnsWhenASignalArrives) {
  EXPECT_EXIT(
      {
        InstallSignalFlags();
        int fds[2];
        if (pipe(fds) != 0) std::_Exit(1);
        // SIGTERM in 50 ms; were the read restarted after the handler, SIGALRM would end the
        // child after 5 s with a signal instead of an exit status.
        sigevent event{};
        event.sigev_notify = SIGEV_SIGNAL;
        event.sigev_signo = SIGTERM;
        timer_t timer;
        if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) std::_Exit(1);
        itimerspec when{};
        when.it_value.tv_nsec = 50'000'000;
        timer_settime(timer, 0, &when, nullptr);
        alarm(5);
        char byte;
        ssize_t got = read(fds[0], &byte, 1);
        if (got != -1 || errno != EINTR) std::_Exit(1);
        ExitWithProgramEndStatus();
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "");
}

TEST(SignalFlags, AWriteToAClosedPipeFailsInsteadOfKilling) {
  EXPECT_EXIT(
      {
        InstallSignalFlags();
        int fds[2];
        if (pipe(fds) != 0) std::_Exit(1);
        close(fds[0]);
        ssize_t wrote = write(fds[1], "x", 1);
        std::_Exit(wrote == -1 && errno == EPIPE ? 3 : 1);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace platform
