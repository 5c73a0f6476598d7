#include "platform/signals_windows.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "platform/console.h"
#include "platform/signals.h"

namespace platform {
namespace {

TEST(WindowsSignalsTest, ControlEventsStandForTheirPosixSignals) {
  EXPECT_EQ(SignalOfControlEvent(CTRL_C_EVENT), SIGINT);
  EXPECT_EQ(SignalOfControlEvent(CTRL_BREAK_EVENT), SIGINT);
  EXPECT_EQ(SignalOfControlEvent(CTRL_CLOSE_EVENT), SIGHUP);
  EXPECT_EQ(SignalOfControlEvent(CTRL_LOGOFF_EVENT), SIGHUP);
  EXPECT_EQ(SignalOfControlEvent(CTRL_SHUTDOWN_EVENT), SIGHUP);
  EXPECT_EQ(SignalOfControlEvent(42), 0);
}

// Windows ends the process once a close's handler returns: while renames are under way the
// handler does not return, and once a close is noted no renames begin. One process's flag, so
// one test in order, which leaves none pending.
TEST(WindowsSignalsTest, AClosedWindowWaitsForRenamesUnderWayAndThenLetsNoneBegin) {
  InstallSignalFlags();
  EXPECT_FALSE(HandleControlEvent(42, 0));
  EXPECT_EQ(PendingSignal(), 0);

  std::optional<RenamesUnderWay> renames;
  renames.emplace();
  std::atomic<bool> returned{false};
  std::thread handler([&] {
    EXPECT_TRUE(HandleControlEvent(CTRL_CLOSE_EVENT, 10));
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(PendingSignal(), SIGHUP);
  EXPECT_EQ(WaitForSingleObject(TerminationEvent(), 0), WAIT_OBJECT_0);
  EXPECT_FALSE(returned) << "the handler returned while renames were under way";
  renames.reset();
  handler.join();
  EXPECT_TRUE(returned);

  try {
    RenamesUnderWay refused;
    ADD_FAILURE() << "renames began after the window was closed";
  } catch (const program::ProgramEnd& end) {
    EXPECT_EQ(end.status, 128 + SIGHUP);
  }
  // Ctrl-C does not wait, and the first event's signal stays the one that ends the run.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(HandleControlEvent(CTRL_C_EVENT, 10'000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(PendingSignal(), SIGHUP);

  ForgetPendingSignal();
  EXPECT_EQ(PendingSignal(), 0);
  EXPECT_EQ(WaitForSingleObject(TerminationEvent(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  RenamesUnderWay again;  // begins once nothing is pending
}

}  // namespace
}  // namespace platform
