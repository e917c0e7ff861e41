#include "listing/pass/pass.h"

#include <cerrno>
#include <vector>

#include "common/dos_text.h"
#include "listing/decide/classify.h"
#include "listing/pass/dos_marks.h"
#include "listing/pass/line_reader.h"
#include "listing/pass/not_listing.h"
#include "listing/files/own_file.h"
#include "listing/files/temp_file.h"
#include "listing/pass/walk.h"

namespace vmsel {

namespace {

// Copies each line to "TEMP.$$$" (from where it lies in the block read,
// once the reader hands the block over, where it can), and notes where it
// lies there for the sinks after it; the rest of a long line as it comes.
class CopySink : public LineSink {
 public:
  CopySink(DosWriter& writer, LineReader& lines) : writer_(writer), lines_(lines) {}
  bool on_line(LineView& line, const Verdict&, std::uint32_t) override {
    if (!line.out.empty()) {
      line.copy_at = writer_.taken();
      lines_.copy_in_place();
    } else {
      if (const std::string_view mark = lines_.before(); !mark.empty()) writer_.write_line(mark);
      line.copy_at = writer_.taken();
      writer_.write_line(line.text);
    }
    return go_on();
  }
  bool wants_rest() const override { return true; }
  bool on_rest(std::string_view piece) override {
    if (!go_on()) return false;
    writer_.write_line(piece);
    return go_on();
  }

 private:
  // A NUL byte makes the file no listing, whatever follows: the copy,
  // which will not be used, goes no further.
  bool go_on() const { return writer_.ok() && !lines_.held_nul(); }

  DosWriter& writer_;
  LineReader& lines_;
};

}  // namespace

namespace {

// The pass over the listing open in rf, from where it stands, into the new
// copy open there.
Outcome copy_pass(RunFiles& rf, const Rules& rules, Sinks after_copy, Tally& tally, FirstColumn* first,
                  PassResult* result) {
  Classifier classifier(rules);
  DosReader reader(rf.listing.files, rf.listing.fd.get());
  LineReader lines(reader, first);
  DosWriter writer(rf.temp.files, rf.temp.fd.get());
  reader.copy_to(&writer);
  CopySink copy(writer, lines);
  std::vector<LineSink*> sinks{&copy};
  sinks.insert(sinks.end(), after_copy.begin(), after_copy.end());
  LineCounts counts;
  walk_listing(lines, classifier, Decide::kCategory, sinks, tally, counts);
  // A file that is no listing (a rules file, a binary) is never replaced,
  // whatever else went wrong.
  if (Outcome o = refusal_of(counts, rules); o.failed()) return o;
  if (!writer.ok()) return unwritable(writer.error());
  if (lines.failed()) return failure(Outcome::kListingUnreadable, reader.error());
  if (!writer.flush()) return unwritable(writer.error());
  if (Outcome o = note_as_made(rf.temp.files, rf.temp.fd.get(), rf.temp.as_made); o.failed()) return o;
  flush_in_background(rf.temp);
  const CtrlZCut cut = ctrl_z_cut(rf.listing.files, rf.listing.fd.get(), reader, counts.lines);
  if (result != nullptr) {
    result->cut = cut;
    result->messages = counts.lines - counts.by_category[kShortLine];
    result->selected = counts.by_category[kSelected];
  }
  return {};
}

}  // namespace

Outcome listing_pass(RunFiles& rf, const Rules& rules, Sinks after_copy, Tally& tally, FirstColumn* first,
                     PassResult* result) {
  if (Outcome o = open_listing(rf.listing); o.kind != Outcome::kDone) return o;
  if (Outcome o = make_temp(rf.temp, rf.listing.read_as); o.failed()) return o;
  return copy_pass(rf, rules, after_copy, tally, first, result);
}

Outcome listing_pass_again(RunFiles& rf, const Rules& rules, Sinks after_copy, Tally& tally, FirstColumn* first,
                           PassResult* result) {
  TempFile& t = rf.temp;
  if (Outcome flushed = t.flushed.valid() ? t.flushed.get() : Outcome{}; flushed.failed()) return flushed;
  // The old copy goes first: "TEMP.$$$" is made anew, as by the first pass.
  t.fd.reset();
  if (const ScratchFiles::Left left = t.scratch.remove_all(t.files); left.count > 0)
    return unwritable(left.items[0].err, "the old TEMP.$$$ could not be removed");
  if (rf.listing.files.lseek(rf.listing.fd.get(), 0, SEEK_SET) != 0) return failure(Outcome::kListingUnreadable, errno);
  if (Outcome o = make_temp(t, rf.listing.read_as); o.failed()) return o;
  return copy_pass(rf, rules, after_copy, tally, first, result);
}

}  // namespace vmsel
