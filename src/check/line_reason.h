#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "listing/decide/classify.h"
#include "listing/decide/explain.h"
#include "listing/decide/tally.h"
#include "rules/rules.h"

namespace vmsel::check {

// explain_line's text put together in place, byte for byte the same: what
// depends only on the rules (each rule's ", by RULES:LINE 'TEXT'", the
// words upcased and quoted, the limits) is worked out once, so that a row
// costs no allocation. rules and origins outlive it.
class LineReason {
 public:
  LineReason(const Rules& rules, const RuleOrigins& origins, std::string_view rules_name);

  // The most bytes write puts down for any line.
  std::size_t most() const { return most_; }
  // Writes the reason at p (room for most() bytes) and returns its end;
  // nullptr, having written nothing of use, where a verdict names a rule
  // it has no origin for, which explain_line must say.
  char* write(char* p, std::string_view line, const Verdict& v, std::uint32_t size, const Tally& before) const;

 private:
  // What a row cites of one rule.
  struct Cited {
    std::string by;      // ", by RULES:LINE 'TEXT'"
    std::string upper;   // kWord: the word upcased
    std::string quoted;  // kWord: the word quoted
  };

  char* why(char* p, std::string_view line, const Verdict& v, std::uint32_t size, const Tally& before) const;
  const Cited* cited(const Verdict& v) const;

  const Rules& rules_;
  std::array<std::vector<Cited>, kLists> entries_;  // by list, then slot
  std::array<Cited, kKeyCount> settings_;           // by key
  std::array<std::string, kKeyCount> get_past_;     // a Get limit: "would take Get past 2 Kb ("
  std::size_t most_ = 0;
};

}  // namespace vmsel::check
