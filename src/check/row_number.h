#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace vmsel::check {

// A short field padded so that it is copied in one step of a fixed size.
struct Short {
  static constexpr std::size_t kRoom = 32;
  std::array<char, kRoom> bytes{};
  std::size_t size = 0;
  static Short of(std::string_view text) {
    Short f;
    f.size = std::min(text.size(), kRoom);
    std::copy_n(text.begin(), f.size, f.bytes.begin());
    return f;
  }
};

// The rows' line numbers in decimal, each with what follows it in the row
// (at most a few bytes): each is mostly the last one and 1, so its digits
// are counted up in place rather than converted.
class RowNumber {
 public:
  using Count = unsigned long long;

  explicit RowNumber(std::string_view after) : after_(after), text_(Short::of("0" + std::string(after))) {}

  const Short& next(Count n) {
    if (n != value_ + 1 || n == std::numeric_limits<Count>::max()) return restart(n);
    std::size_t i = text_.size - after_.size();  // past the last digit
    while (i > 0 && text_.bytes[i - 1] == '9') text_.bytes[--i] = '0';
    if (i > 0) {
      ++text_.bytes[i - 1];
    } else {
      std::copy_backward(text_.bytes.begin(), text_.bytes.begin() + static_cast<std::ptrdiff_t>(text_.size),
                         text_.bytes.begin() + static_cast<std::ptrdiff_t>(text_.size) + 1);
      text_.bytes[0] = '1';
      ++text_.size;
    }
    value_ = n;
    return text_;
  }

 private:
  [[gnu::noinline]] const Short& restart(Count n) {
    text_ = Short::of(std::to_string(n) + std::string(after_));
    value_ = n;
    return text_;
  }

  std::string_view after_;
  Short text_;
  Count value_ = 0;
};

}  // namespace vmsel::check
