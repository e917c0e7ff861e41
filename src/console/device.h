#pragma once

#include <string_view>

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
  // Whether changed() would draw the screen if called now. While it would
  // not, the model may lag behind what the program wrote, as long as it is
  // brought up to date before the next changed().
  virtual bool draw_due() const { return true; }
  // Whether the user's locale takes text, such as a file name, as UTF-8.
  virtual bool utf8_locale() const { return false; }
};

}  // namespace vmsel
