#include "listing/pass.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "common/dos_text.h"
#include "listing/classify.h"
#include "listing/line_reader.h"
#include "listing/temp_file.h"
#include "listing/walk.h"

namespace vmsel {

namespace {

Outcome missing(int err, const char* why = nullptr) { return {Outcome::kListingMissing, err, why}; }

// The listing's links are resolved here, once: the file opened is the file
// read, and the only one the run may later replace.
Outcome open_listing(RunFiles& rf) {
  FileOps& files = rf.files;
  if (!files.realpath(rf.listing.c_str(), rf.target)) return missing(errno);
  // A path, needing no permission: only a place to open and rename in.
  rf.target_name = rf.target.substr(rf.target.rfind('/') + 1);
  if (rf.target_name.empty()) rf.target_name = ".";  // the listing "/", refused below as a directory
  rf.target_dir.reset(files.open(dir_of(rf.target).c_str(), O_PATH | O_DIRECTORY));
  if (!rf.target_dir.valid()) return missing(errno);
  rf.in.reset(files.open_at(rf.target_dir.get(), rf.target_name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY));
  if (!rf.in.valid()) return missing(errno);
  if (files.fstat(rf.in.get(), &rf.read_as) != 0) return missing(errno);
  if (const char* why = not_regular(rf.read_as)) return missing(0, why);
  return {};
}

int flush(FileOps& files, int fd) { return files.fsync(fd) == 0 ? 0 : errno; }

// The copy must be on disk before it may replace the listing. Flushing 80 MB
// takes a while, and the summary pauses three seconds anyway, so a thread of
// its own flushes the file meanwhile (or, where no thread can be had, this
// one does it now). Signals stay with the main thread.
void flush_in_background(RunFiles& rf) {
  SignalBlock hold;
  try {
    rf.temp_flushed = std::async(std::launch::async, [&files = rf.files, fd = rf.temp.get()] { return flush(files, fd); });
  } catch (const std::system_error&) {
    std::promise<int> done;
    done.set_value(flush(rf.files, rf.temp.get()));
    rf.temp_flushed = done.get_future();
  }
}

// Copies each line to "TEMP.$$$" and hands it on to the window; the rest
// of a long line is copied as the window reads it.
class CopySink : public LineSink {
 public:
  CopySink(DosWriter& writer, LineSink& window) : writer_(writer), window_(window) {}
  void begin() override { window_.begin(); }
  bool on_line(const LineView& line, const Verdict& verdict, std::uint32_t size) override {
    writer_.write_line(line.text);
    if (line.rest == nullptr) {
      window_.on_line(line, verdict, size);
    } else {
      CopiedRest rest(*line.rest, writer_);
      window_.on_line({line.number, line.text, &rest}, verdict, size);
      for (std::string_view piece; rest.next(piece);) {
      }
    }
    return writer_.ok();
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
};

}  // namespace

Outcome listing_pass(RunFiles& rf, const Rules& rules, LineSink& window, Tally& tally) {
  tally.status = 0;
  if (Outcome o = open_listing(rf); o.kind != Outcome::kDone) {
    rf.in.reset();
    return o;
  }
  tally.status = 1;
  if (Outcome o = make_temp(rf); o.failed()) return o;

  Classifier classifier(rules);
  DosReader reader(rf.files, rf.in.get());
  LineReader lines(reader);
  DosWriter writer(rf.files, rf.temp.get());
  CopySink copy(writer, window);
  LineCounts counts;
  walk_listing(lines, classifier, Decide::kCategory, copy, tally, counts);
  // A rules file given as the listing is never replaced, whatever else
  // went wrong.
  if (counts.rules_line != 0) return {Outcome::kListingHoldsRules};
  if (!writer.ok()) return {Outcome::kListingUnwritable, writer.error()};
  if (lines.failed()) return {Outcome::kListingUnreadable, reader.error()};
  if (!writer.flush()) return {Outcome::kListingUnwritable, writer.error()};
  flush_in_background(rf);
  return {};
}

}  // namespace vmsel
