#include "platform/signals_windows.h"

#include <gtest/gtest.h>
#include <signal.h>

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

}  // namespace
}  // namespace platform
