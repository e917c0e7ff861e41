#include "listing/pass.h"

#include "common/dos_text.h"
#include "listing/classify.h"
#include "listing/dos_marks.h"
#include "listing/line_reader.h"
#include "listing/not_listing.h"
#include "listing/own_file.h"
#include "listing/temp_file.h"
#include "listing/walk.h"

namespace vmsel {

namespace {

// Copies each line to "TEMP.$$$" (from where it lies in the block read,
// once the reader hands the block over, where it can) and hands it on to
// the window; the rest of a long line is copied as the window reads it.
class CopySink : public LineSink, public BeforeRefill {
 public:
  CopySink(DosWriter& writer, LineSink& window, LineReader& lines)
      : writer_(writer), window_(window), lines_(lines) {}
  void before_refill() override { window_.lines_moving(); }
  void begin() override { window_.begin(); }
  bool on_line(const LineView& line, const Verdict& verdict, std::uint32_t size) override {
    LineView copied = line;
    if (!line.out.empty()) {
      copied.copy_at = writer_.taken();
      lines_.copy_in_place();
    } else {
      if (const std::string_view mark = lines_.before(); !mark.empty()) writer_.write_line(mark);
      copied.copy_at = writer_.taken();
      writer_.write_line(line.text);
    }
    if (line.rest == nullptr) {
      window_.on_line(copied, verdict, size);
    } else {
      CopiedRest rest(*line.rest, writer_);
      copied.rest = &rest;
      copied.out = {};
      copied.plain = false;
      window_.on_line(copied, verdict, size);
      for (std::string_view piece; !lines_.held_nul() && rest.next(piece);) {
      }
    }
    // A NUL byte makes the file no listing, whatever follows: the copy,
    // which will not be used, goes no further.
    return writer_.ok() && !lines_.held_nul();
  }
  void end() override { window_.end(); }

 private:
  class CopiedRest : public LineRest {
   public:
    CopiedRest(LineRest& from, DosWriter& writer) : from_(from), writer_(writer) {}
    bool next(std::string_view& piece) override {
      if (!from_.next(piece)) return false;
      writer_.write_line(piece);
      return true;
    }

   private:
    LineRest& from_;
    DosWriter& writer_;
  };

  DosWriter& writer_;
  LineSink& window_;
  LineReader& lines_;
};

}  // namespace

Outcome listing_pass(RunFiles& rf, const Rules& rules, LineSink& window, Tally& tally, FirstColumn* first,
                     PassResult* result) {
  if (Outcome o = open_listing(rf.listing); o.kind != Outcome::kDone) return o;
  if (Outcome o = make_temp(rf.temp, rf.listing.read_as); o.failed()) return o;

  Classifier classifier(rules);
  DosReader reader(rf.listing.files, rf.listing.fd.get());
  LineReader lines(reader, first);
  DosWriter writer(rf.temp.files, rf.temp.fd.get());
  reader.copy_to(&writer);
  CopySink copy(writer, window, lines);
  reader.set_before_refill(&copy);
  LineCounts counts;
  walk_listing(lines, classifier, Decide::kCategory, copy, tally, counts);
  // A file that is no listing (a rules file, a binary) is never replaced,
  // whatever else went wrong.
  if (Outcome o = refusal_of(counts, rules); o.failed()) return o;
  if (!writer.ok()) return unwritable(writer.error());
  if (lines.failed()) return failure(Outcome::kListingUnreadable, reader.error());
  if (!writer.flush()) return unwritable(writer.error());
  if (Outcome o = note_as_made(rf.temp.files, rf.temp.fd.get(), rf.temp.as_made); o.failed()) return o;
  flush_in_background(rf.temp);
  const CtrlZCut cut = ctrl_z_cut(rf.listing.files, rf.listing.fd.get(), reader, counts.lines);
  if (result != nullptr) result->cut = cut;
  return {};
}

}  // namespace vmsel
