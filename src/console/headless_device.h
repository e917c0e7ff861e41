#pragma once

#include "common/locale_charset.h"
#include "console/device.h"

namespace vmsel {

// For a run whose standard output is not a terminal: draws nothing, really
// waits, and reads a key only from a terminal on standard input.
class HeadlessDevice : public Device {
 public:
  void sound(unsigned) override {}
  void nosound() override {}
  void bell() override {}
  void delay(unsigned ms, const TextScreen&) override;
  int getch(const TextScreen&) override;
  void changed(const TextScreen&) override {}
  void write_stdout(std::string_view bytes) override;
  void write_stderr(std::string_view bytes) override;
  void finish(const TextScreen&) override {}
  bool shows_screen() const override { return false; }
  bool utf8_locale() const override { return utf8_; }

 private:
  const bool utf8_ = user_charset() == Charset::kUtf8;
};

}  // namespace vmsel
