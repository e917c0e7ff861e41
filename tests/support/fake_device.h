#pragma once

#include <deque>
#include <string>
#include <vector>

#include "console/device.h"

namespace vmsel::testing {

// Records what the program asked of the speaker, timer and keyboard, and
// what it wrote to the standard streams; never sleeps.
class FakeDevice : public Device {
 public:
  struct Event {
    enum Kind { kSound, kNosound, kBell, kDelay, kGetch, kFinish } kind;
    unsigned value = 0;
    bool operator==(const Event&) const = default;
  };

  std::vector<Event> events;
  std::deque<int> keys;  // scripted key presses; -1 once they run out
  std::string out, err;
  std::vector<TextScreen> delay_screens;  // the screen at each delay
  std::vector<TextScreen> key_screens;    // the screen at each key asked for
  bool finished = false;
  bool screen_shown = true;  // as on a terminal that shows the screen
  Size size;                 // the terminal's, as terminal_size() gives it
  std::deque<Size> resizes;  // the sizes a kKeyResize in `keys` brings, in turn
  // Keys typed before they were asked for: read_key gives them before
  // `keys`, and drop_typed_ahead() drops them.
  std::deque<int> typed_ahead;
  int drops = 0;  // drop_typed_ahead() calls
  // Keys that poll_key() gives, one a call, kKeyNone once they run out.
  std::deque<int> polled;
  // The clock: each clock_ms() call moves it on by tick_ms.
  mutable std::uint64_t now_ms = 0;
  std::uint64_t tick_ms = 0;

  void sound(unsigned hz) override { events.push_back({Event::kSound, hz}); }
  void nosound() override { events.push_back({Event::kNosound}); }
  void bell() override { events.push_back({Event::kBell}); }
  void delay(unsigned ms, const TextScreen& s) override {
    events.push_back({Event::kDelay, ms});
    delay_screens.push_back(s);
  }
  int getch(const TextScreen& s) override {
    events.push_back({Event::kGetch});
    key_screens.push_back(s);
    if (keys.empty()) return -1;
    int k = keys.front();
    keys.pop_front();
    return k;
  }
  int read_key(const TextScreen& s) override {
    if (typed_ahead.empty()) {
      const int k = getch(s);
      if (k == kKeyResize && !resizes.empty()) {
        size = resizes.front();
        resizes.pop_front();
      }
      return k;
    }
    const int k = typed_ahead.front();
    typed_ahead.pop_front();
    return k;
  }
  int poll_key(const TextScreen&) override {
    if (polled.empty()) return kKeyNone;
    const int k = polled.front();
    polled.pop_front();
    return k;
  }
  void drop_typed_ahead() override {
    typed_ahead.clear();
    ++drops;
  }
  Size terminal_size() override { return size; }
  std::uint64_t clock_ms() const override { return now_ms += tick_ms; }
  void changed(const TextScreen&) override {}
  void write_stdout(std::string_view b) override { out.append(b); }
  void write_stderr(std::string_view b) override { err.append(b); }
  bool shows_screen() const override { return screen_shown; }
  void finish(const TextScreen&) override {
    events.push_back({Event::kFinish});
    finished = true;
  }

  // The screen as it stood when the 3000 ms pause began, if there was one.
  const TextScreen* pause_screen() const {
    std::size_t d = 0;
    const TextScreen* found = nullptr;
    for (const Event& e : events) {
      if (e.kind != Event::kDelay) continue;
      if (e.value == 3000) found = &delay_screens[d];
      ++d;
    }
    return found;
  }
};

}  // namespace vmsel::testing
