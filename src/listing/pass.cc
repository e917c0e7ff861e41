#include "listing/pass.h"

#include <fcntl.h>

#include <system_error>

#include "common/dos_text.h"
#include "listing/classify.h"
#include "listing/size_field.h"

namespace vmsel {

namespace {

struct Colours {
  std::int16_t text, back;
};
constexpr Colours kCategoryColours[] = {{1, 7}, {0, 7}, {4, 7}, {15, 7}};

// Closes a descriptor when it goes out of scope (also when quit unwinds).
struct Fd {
  FileOps& files;
  int fd = -1;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) files.close(fd);
    fd = -1;
  }
};

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

[[noreturn]] void temp_error(Console& con, ListingFiles& lf) {
  file_error(con, lf, "*** Error: Can't create TEMP-file 'TEMP.$$$'.");
}

// Makes "TEMP.$$$" in the current directory as a new file of the run's
// own: an existing regular file of that name (not the listing) gives way to
// an empty one, so no other link to it is written through; a link, a
// directory, a device or a pipe of that name is never used.
int open_temp(ListingFiles& lf, const struct stat& listing) {
  struct stat st;
  if (lf.files.lstat(kTempName, &st) == 0) {
    if (!S_ISREG(st.st_mode) || same_file(st, listing)) return -1;
    if (lf.files.unlink(kTempName) != 0) return -1;
  }
  SignalBlock hold;
  int fd = lf.files.open(kTempName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  if (fd >= 0) lf.scratch.add(ScratchFiles::kTemp, kTempName);
  return fd;
}

int flush_and_close(FileOps& files, int fd) {
  int r = files.fsync(fd);
  if (files.close(fd) != 0) r = -1;
  return r;
}

// The copy must be on disk before it may replace the listing. Flushing 80 MB
// takes a while, and the summary pauses three seconds anyway, so a thread of
// its own flushes and closes the file meanwhile (or, where no thread can be
// had, this one does it now). Signals stay with the main thread.
void flush_in_background(ListingFiles& lf, int fd) {
  SignalBlock hold;
  try {
    lf.temp_flushed = std::async(std::launch::async, [&files = lf.files, fd] { return flush_and_close(files, fd); });
  } catch (const std::system_error&) {
    std::promise<int> done;
    done.set_value(flush_and_close(lf.files, fd));
    lf.temp_flushed = done.get_future();
  }
}

}  // namespace

void file_error(Console& con, ListingFiles& lf, const std::string& message) {
  lf.scratch.remove_all();
  color(con, 7, 0);
  window(con, 1, 1, 80, 25);
  clrscr(con);
  printat(con, 1, 25, message);
  _setcursortype(con, 2);
  con.final_error = message + "\n";
  quit(con);
}

void listing_write_error(Console& con, ListingFiles& lf) {
  file_error(con, lf, "*** Error: Can't write ULS-file '" + lf.shown + "'.");
}

void listing_pass(Console& con, ListingFiles& lf, const Rules& rules, Tally& tally) {
  Fd in{lf.files, lf.files.open(lf.listing.c_str(), O_RDONLY | O_NONBLOCK)};
  struct stat listing;
  if (in.fd < 0 || lf.files.fstat(in.fd, &listing) != 0 || !S_ISREG(listing.st_mode)) {
    tally.status = 0;
    return;
  }
  tally.status = 1;
  Fd out{lf.files, open_temp(lf, listing)};
  if (out.fd < 0) {
    in.reset();
    temp_error(con, lf);
  }

  gotoxy(con, 1, 20);
  Classifier classifier(rules);
  DosReader reader(lf.files, in.fd);
  DosWriter writer(lf.files, out.fd);
  std::string string;
  while (reader.read_line(string)) {
    Category skip = classifier.classify(string);
    if (skip == kSelected) string[0] = '*';
    color(con, kCategoryColours[skip].text, kCategoryColours[skip].back);
    // Shown as the line and a carriage return, so the next one starts in
    // column 1 of the bottom row.
    string.push_back('\r');
    cputs(con, string);
    string.pop_back();
    writer.write_line(string);
    if (!writer.ok()) listing_write_error(con, lf);

    count_line(tally, skip, read_size(string, rules.P_SIZE));
  }
  if (reader.failed() || !writer.flush()) listing_write_error(con, lf);
  in.reset();
  flush_in_background(lf, out.fd);
  out.fd = -1;
}

}  // namespace vmsel
