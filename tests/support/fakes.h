// In-memory stand-ins for the keyboard, the clock and the display, for tests.
#pragma once

#include <deque>
#include <functional>
#include <stdexcept>
#include <vector>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/keyboard.h"

namespace testsupport {

// Thrown when a test's key script runs out, so that a wrong test fails instead of hanging.
struct KeyScriptExhausted : std::runtime_error {
  KeyScriptExhausted() : std::runtime_error("the key script ran out") {}
};

// Hands out the scripted keys one poll at a time. Before each key, idlePollsBeforeKey polls see
// nothing, as on a real keyboard, so the program waits (AwaitKey) before every key.
class ScriptedKeyboard : public platform::Keyboard {
 public:
  explicit ScriptedKeyboard(std::vector<platform::KeyCode> keys = {}, int idlePollsBeforeKey = 1)
      : keys_(keys.begin(), keys.end()), idlePolls_(idlePollsBeforeKey), idleLeft_(idlePolls_) {}

  void Add(std::vector<platform::KeyCode> keys) {
    keys_.insert(keys_.end(), keys.begin(), keys.end());
  }
  // Called each time the program is about to wait for a key (a test may check the screen then).
  std::function<void()> onAwait;

  std::optional<platform::KeyCode> PollKeyboard() override {
    ++polls;
    if (idleLeft_ > 0) {
      --idleLeft_;
      return std::nullopt;
    }
    if (keys_.empty()) throw KeyScriptExhausted();
    platform::KeyCode key = keys_.front();
    keys_.pop_front();
    idleLeft_ = idlePolls_;
    return key;
  }
  void AwaitKey() override {
    ++awaits;
    if (onAwait) onAwait();
  }
  bool Exhausted() const { return keys_.empty(); }

  int polls = 0;
  int awaits = 0;

 private:
  std::deque<platform::KeyCode> keys_;
  int idlePolls_;
  int idleLeft_;
};

// A clock that moves only when the program naps: each Nap advances it by napSeconds, and it
// passes midnight back to 0 as a real one does. It counts in hundredths, as the real one reads.
class FakeClock : public platform::Clock {
 public:
  explicit FakeClock(double startSeconds = 0, double napSeconds = 0.01)
      : now_(Hundredths(startSeconds)), nap_(Hundredths(napSeconds)) {}
  float SecondsSinceMidnight() override {
    ++readings;
    if (onReading) onReading();
    return static_cast<float>(now_) / 100.0f;
  }
  void Nap() override {
    ++naps;
    now_ = (now_ + nap_) % kDay;
  }
  void Set(double seconds) { now_ = Hundredths(seconds); }
  double Now() const { return static_cast<double>(now_) / 100.0; }
  // Called at every reading (a test may look at the screen during a pause).
  std::function<void()> onReading;
  int readings = 0;
  int naps = 0;

 private:
  static constexpr long long kDay = 86400LL * 100;
  static long long Hundredths(double seconds) {
    return static_cast<long long>(seconds * 100 + 0.5);
  }
  long long now_;
  long long nap_;
};

class RecordingDisplay : public platform::Display {
 public:
  explicit RecordingDisplay(bool monochrome = false) : monochrome(monochrome) {}
  bool MonochromeAdapter() override { return monochrome; }
  void Beep() override { ++beeps; }
  bool monochrome;
  int beeps = 0;
};

}  // namespace testsupport
