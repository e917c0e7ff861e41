#include "listing/pass.h"

#include "common/dos_text.h"
#include "console/colours.h"
#include "listing/classify.h"
#include "listing/line_reader.h"
#include "listing/size_field.h"
#include "listing/temp_file.h"

namespace vmsel {

namespace {

struct Colours {
  std::int16_t text, back;
};
constexpr Colours kCategoryColours[] = {
    {kBlue, kLightGray}, {kBlack, kLightGray}, {kRed, kLightGray}, {kWhite, kLightGray}};

// Shows a line as its text and a carriage return, so the next one starts
// in column 1 of the bottom row, and copies it.
void show_and_copy(Console& con, LineReader& lines, DosWriter& writer) {
  std::string& head = lines.head();
  if (lines.whole()) {
    head.push_back('\r');
    cputs(con, head);
    head.pop_back();
    writer.write_line(head);
    return;
  }
  cputs(con, head);
  writer.write_line(head);
  for (std::string_view piece; lines.next_piece(piece);) {
    cputs(con, piece);
    writer.write_line(piece);
  }
  cputs(con, "\r");
}

}  // namespace

Outcome listing_pass(Console& con, RunFiles& rf, const Rules& rules, Tally& tally) {
  tally.status = 0;
  if (Outcome o = open_listing(rf.listing); o.kind != Outcome::kDone) return o;
  tally.status = 1;
  if (Outcome o = make_temp(rf.temp, rf.listing.read_as); o.failed()) return o;

  gotoxy(con, 1, 20);
  Classifier classifier(rules);
  DosReader reader(rf.listing.files, rf.listing.fd.get());
  LineReader lines(reader);
  DosWriter writer(rf.temp.files, rf.temp.fd.get());
  while (lines.next()) {
    Category skip = lines.classify(classifier);  // the line's category
    std::string& string = lines.head();          // the line, or its start
    if (skip == kSelected) string[0] = '*';
    color(con, kCategoryColours[skip].text, kCategoryColours[skip].back);
    count_line(tally, skip, read_size(string, rules.P_SIZE));
    show_and_copy(con, lines, writer);
    if (!writer.ok()) return {Outcome::kListingUnwritable, writer.error()};
  }
  if (lines.failed()) return {Outcome::kListingUnreadable, reader.error()};
  if (!writer.flush()) return {Outcome::kListingUnwritable, writer.error()};
  flush_in_background(rf.temp);
  return {};
}

}  // namespace vmsel
