#pragma once

#include "common/locale_charset.h"
#include "console/device.h"

namespace vmsel {

// Writes all of bytes to a standard stream; the errno of the first write
// that failed stays in first_err.
void note_write(int fd, std::string_view bytes, int& first_err);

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
  int stdout_error() const override { return out_err_; }
  int stderr_error() const override { return err_err_; }
  void finish(const TextScreen&) override {}
  bool shows_screen() const override { return false; }
  bool utf8_locale() const override { return utf8_; }

 private:
  const bool utf8_ = user_charset() == Charset::kUtf8;
  int out_err_ = 0, err_err_ = 0;
};

}  // namespace vmsel
