#include "listing/pass.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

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

// The copy must be on disk before it may replace the listing, which waits
// for this flush. Flushing 80 MB takes a while, so a thread of its own
// flushes the file while the summary is drawn (and, on a terminal, during
// its pause); where no thread can be had, this one does it now. Signals
// stay with the main thread.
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
  if (Outcome o = open_listing(rf); o.kind != Outcome::kDone) {
    rf.in.reset();
    return o;
  }
  tally.status = 1;
  if (Outcome o = make_temp(rf); o.failed()) return o;

  gotoxy(con, 1, 20);
  Classifier classifier(rules);
  DosReader reader(rf.files, rf.in.get());
  LineReader lines(reader);
  DosWriter writer(rf.files, rf.temp.get());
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
  flush_in_background(rf);
  return {};
}

}  // namespace vmsel
