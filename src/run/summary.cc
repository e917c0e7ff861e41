/*
 * Puts a run's figures into one line of text and returns it, leaving the printing to the caller.
 */
#include "run/summary.h"

#include "listing/decide/figures.h"

namespace vmsel {

std::string summary_line(std::string_view name, std::uint8_t status, const Tally& tally, const RunCounts& counts) {
  std::string out(name);
  if (status == 0) return out + ": not found, nothing selected\n";
  // The plural goes by the total, not by the selected: 1 selected of 34 reads "1 of 34 messages",
  // 1 of 1 reads "1 of 1 message".
  out += ": " + grouped(counts.selected) + " of " + grouped(counts.messages) +
         (counts.messages == 1 ? " message" : " messages") + " selected, Get " + get_text(tally.getBYTES) + " (" +
         grouped(tally.getBYTES) + (tally.getBYTES == 1 ? " byte" : " bytes") + ") of " + get_text(tally.totBYTES) +
         " counted";
  if (counts.rules_added > 0)
    out += "; " + grouped(counts.rules_added) + (counts.rules_added == 1 ? " rule" : " rules") + " added to " +
           counts.rules_file;
  return out + "\n";
}

}  // namespace vmsel
