#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "check/bars.h"
#include "check/row_writer.h"
#include "check/rules_check.h"
#include "listing/decide/classify.h"

namespace vmsel::check {

// Size classes: under 1 Kb, then 1-2 Kb, 2-4 Kb and so on, each twice the
// one before, as far as a size of 32 bits reaches.
inline constexpr std::size_t kSizeClasses = 23;
constexpr std::size_t size_class(std::uint64_t size) {
  return size >> 32 != 0 ? kSizeClasses - 1 : static_cast<std::size_t>(std::bit_width(size >> 10));
}

// The messages of one class, or those a limit left out.
struct SizeCount {
  std::uint64_t messages = 0;
  std::uint64_t bytes = 0;  // their sizes, as the sums read them
  std::uint64_t selected = 0;
};

// The messages of the listings by size class: the lines that are neither
// short lines nor R-lines, with their sizes as the sums read them, and
// what each limit left out of those the rules select.
struct SizeCounts {
  std::array<SizeCount, kSizeClasses> classes{};
  std::size_t used = 0;  // classes up to that of the largest message
  std::array<SizeCount, kKeyCount> left_out{};  // by limit key

  void count(const Verdict& v, std::uint32_t size) {
    if (v.category == kShortLine || v.category == kRLine) return;
    const std::size_t c = size_class(size);
    SizeCount& in = classes[c];
    ++in.messages;
    in.bytes += size;
    in.selected += v.category == kSelected ? 1 : 0;
    used = c + 1 > used ? c + 1 : used;
    if (v.reason == Reason::kRules && v.rule != RuleKey::kNone && row_of(v.rule).read_as == ReadAs::kLimit) {
      SizeCount& out = left_out[key_index(v.rule)];
      ++out.messages;
      out.bytes += size;
    }
  }
};

// What the picture says of a limit: where the rules set it, as standard
// output names the rules file.
struct LimitsShown {
  const RulesReport& report;
  std::string_view rules;
};

// The picture as text: a row a class, its bar scaled to the class with
// most messages; >MAXSIZE, when on, as a marked row after the class that
// holds it, >MAXGET, when on, under the picture.
std::string size_picture(const SizeCounts& counts, const LimitsShown& limits, const Look& look);
// The same as tab-separated rows, without the bars.
std::string size_table(const SizeCounts& counts, const LimitsShown& limits);

// The forms of --sizes: only the picture, after the last listing.
std::unique_ptr<RowWriter> text_sizes(const RulesReport& report, const Look& look);
std::unique_ptr<RowWriter> tsv_sizes(const RulesReport& report, const Look& look);

}  // namespace vmsel::check
