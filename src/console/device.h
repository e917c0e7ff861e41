#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "console/keys.h"
#include "console/text_screen.h"

namespace vmsel {

// The speaker, timer, keyboard, standard streams and the display of the
// text screen. The program talks to the outside world only through this,
// so tests can replace it with a recording fake.
class Device {
 public:
  virtual ~Device() = default;

  virtual void sound(unsigned hz) = 0;
  virtual void nosound() = 0;
  virtual void bell() = 0;
  // Waits; the screen is shown as it stands (with blink) meanwhile.
  virtual void delay(unsigned ms, const TextScreen& screen) = 0;
  // One key press without echo; returns at once where no key can come.
  virtual int getch(const TextScreen& screen) = 0;
  // The same, with the keys that send sequences told apart (see Key); -1
  // where no key can come.
  virtual int read_key(const TextScreen& screen) { return getch(screen); }
  // A key already typed, as read_key gives it, without waiting: kKeyNone
  // where none is.
  virtual int poll_key(const TextScreen&) { return kKeyNone; }
  // Drops the keys typed and not read yet.
  virtual void drop_typed_ahead() {}
  // The size of the display in cells, for a screen that takes it; the run's
  // 80 x 25 where there is none. Once asked, read_key gives kKeyResize
  // when the size is no longer the one last given.
  struct Size {
    int width = TextScreen::kWidth, height = TextScreen::kHeight;
    bool operator==(const Size&) const = default;
  };
  virtual Size terminal_size() { return {}; }
  // Milliseconds from some fixed moment, for how long a piece of work takes.
  virtual std::uint64_t clock_ms() const {
    const auto t = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(t).count());
  }
  // The model changed; a display may draw it now or a little later.
  virtual void changed(const TextScreen& screen) = 0;
  // Standard output and standard error, byte for byte. While the terminal
  // shows the full screen both are held back and written once it is given
  // back, so they are not lost with the alternate screen.
  virtual void write_stdout(std::string_view bytes) = 0;
  virtual void write_stderr(std::string_view bytes) = 0;
  // The errno of the first write to standard output, or to standard error,
  // that failed (a full disk, a closed pipe); 0 while none has.
  virtual int stdout_error() const { return 0; }
  virtual int stderr_error() const { return 0; }
  // The run is over: show screen as it ends, then give the terminal back in
  // its normal state.
  virtual void finish(const TextScreen& screen) = 0;
  // Whether a user sees the screen: false without a terminal on standard
  // output, or on one that cannot show it, where nothing is drawn.
  virtual bool shows_screen() const = 0;
  // Whether a user sees what the run shows before it waits for a key: the
  // screen, or standard output on a terminal before anything is drawn.
  virtual bool shows_messages() const { return shows_screen(); }
  // Whether the screen can be shown and keys read from the user, asked
  // before anything is drawn.
  virtual bool can_show_screen() { return shows_screen(); }
  // Whether changed() would draw the screen if called now. While it would
  // not, the model may lag behind what the program wrote, as long as it is
  // brought up to date before the next changed().
  virtual bool draw_due() const { return true; }
  // Whether the user's locale takes text, such as a file name, as UTF-8.
  virtual bool utf8_locale() const { return false; }
};

}  // namespace vmsel
