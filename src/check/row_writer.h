#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <vector>

#include "check/dry_run.h"
#include "check/near_miss.h"
#include "check/rules_check.h"
#include "check/text_out.h"
#include "check/usage.h"
#include "listing/decide/classify.h"
#include "listing/decide/tally.h"
#include "listing/pass/walk.h"
#include "rules/rules.h"

namespace vmsel::check {

// One rules line that holds an entry, a word or a limit, with what it
// decided over the listings.
struct UsageRow {
  std::string_view rules;  // the rules file's name, as standard output writes it
  int line;                // its line number in the file
  const KeyRow& key;
  std::string_view text;   // the line as read, less its line feed
  const RuleUse& use;
  std::uint32_t listings;  // how many listings were read
};

// What vmsel-check writes on standard output, in one form: text for a
// reader, rows for a program. The form is chosen once, from the command
// line; the rules check, the dry run and the usage hand it what they find
// and it decides what of it to write, and how.
class RowWriter {
 public:
  virtual ~RowWriter() = default;

  // The rules file as read, before any listing.
  virtual void rules(TextOut& out) = 0;
  // Each listing in turn: begin_listing (told by dry_run), a line for each
  // of its lines, with the sums as the loop has counted them (an excluded
  // line is in none, so for it they are the sums before it), then
  // end_listing with its totals (several: it is one of several listings).
  virtual void begin_listing(const FileNames& names) = 0;
  virtual void line(TextOut& out, const LineView& line, const Verdict& v, std::uint32_t size, const Tally& tally) = 0;
  virtual void end_listing(TextOut& out, const DryTotals& totals, bool several) = 0;
  // After the last listing: the totals over all of them.
  virtual void end_all(TextOut& out, const DryTotals& all, std::size_t listings) = 0;
  // With --usage, after the listings: begin_usage with what every rule
  // decided, then a usage_row for each rules line that holds an entry, a
  // word or a limit, in the file's order; then near_misses with the rules
  // that nearly matched (standard error has them anyway).
  virtual void begin_usage(TextOut& out, const RuleUsage& usage) = 0;
  virtual void usage_row(TextOut& out, const UsageRow& row) = 0;
  virtual void near_misses(TextOut& out, const std::vector<NearMiss>& found) = 0;
};

}  // namespace vmsel::check
