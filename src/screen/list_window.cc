#include "screen/list_window.h"

#include <algorithm>
#include <cstring>

#include "console/colours.h"

namespace vmsel {

void ListWindow::begin() {
  gotoxy(con_, 1, 20);
  shown_ = con_.dev.shows_screen();
  if (!shown_) return;
  const TextScreen& s = con_.screen;
  width_ = static_cast<std::size_t>(s.right - s.left + 1);
  height_ = s.bottom - s.top + 1;
  for (int c = 0; c < 4; ++c) {
    TextScreen colours;
    textcolor(colours, kCategoryColours[c].text);
    textbackground(colours, kCategoryColours[c].back);
    attrs_[c] = colours.attr;
  }
  bytes_.resize(2 * kRing * kHeldBytes);
}

bool ListWindow::on_line(LineView& line, const Verdict& verdict, std::uint32_t) {
  if (!shown_) return true;
  if (!line.whole || line.text.size() > kHeldBytes || (!line.plain && holds_bell_or_backspace(line.text))) {
    catch_up();
    put_now(line, verdict.category);
    return true;
  }
  hold(line, verdict.category);
  if (++since_asked_ >= kAskEvery) {
    since_asked_ = 0;
    if (con_.dev.draw_due()) {
      catch_up();
      con_.dev.changed(con_.screen);
    }
  }
  return true;
}

void ListWindow::end() {
  if (!shown_) return;
  catch_up();
  con_.dev.changed(con_.screen);
}

// As every line went in before lines were held back; a long line's rest
// follows, and then the carriage return.
void ListWindow::put_now(const LineView& line, Category category) {
  color(con_, kCategoryColours[category].text, kCategoryColours[category].back);
  cputs(con_, line.text);
  if (line.whole) cputs(con_, "\r");
}

bool ListWindow::on_rest(std::string_view piece) {
  cputs(con_, piece);
  return true;
}

void ListWindow::rest_done() { cputs(con_, "\r"); }

// Copies text into bytes_, moving the copies held to its front when it
// is full (the held lines never fill half of it).
const char* ListWindow::copy(const char* text, std::size_t size) {
  if (bytes_end_ + size > bytes_.size()) {
    // In the order they lie, so that none is written over before it moves.
    Held* copies[kRing];
    std::size_t n = 0;
    for (Held& h : held_)
      if (h.copied) copies[n++] = &h;
    std::sort(copies, copies + n, [](const Held* a, const Held* b) { return a->text < b->text; });
    std::size_t to = 0;
    for (std::size_t i = 0; i < n; ++i) {
      std::memmove(bytes_.data() + to, copies[i]->text, copies[i]->size);
      copies[i]->text = bytes_.data() + to;
      to += copies[i]->size;
    }
    bytes_end_ = to;
  }
  char* at = bytes_.data() + bytes_end_;
  std::memcpy(at, text, size);
  bytes_end_ += size;
  return at;
}

void ListWindow::lines_moving() {
  for (Held& h : held_) {
    if (h.copied || h.text == nullptr) continue;
    h.text = copy(h.text, h.size);
    h.copied = true;
  }
}

// A line fills a row from column 1 for every width_ bytes before its line
// feed, scrolling the window at each row's end and at the line feed.
int ListWindow::scrolls(const Held& h) const {
  return static_cast<int>(h.size / width_) + (h.lf ? 1 : 0);
}

// Holds the line in the ring; the one it takes the place of is let go,
// keeping only the attribute it leaves for the next line's row: its own,
// unless it was empty. The line feed is not kept: the reader may have put
// its carriage return back there.
void ListWindow::hold(const LineView& line, Category category) {
  const std::string_view text = line.text;
  const bool lf = text.back() == '\n';
  const std::size_t size = text.size() - (lf ? 1 : 0);
  Held& h = held_[count_ & (kRing - 1)];
  if (count_ == 0) evicted_fill_ = con_.screen.at(con_.screen.left, con_.screen.bottom).attr;
  if (count_ >= kRing && h.size > 0) evicted_fill_ = h.attr;
  const char* kept = line.plain ? text.data() : copy(text.data(), size);
  h = {kept, static_cast<std::uint16_t>(size), attrs_[category], lf, !line.plain};
  ++count_;
}

// The newest held lines that fill the window from the bottom row where
// the first of them starts go into the model, on that row made blank in
// the attribute the line before left; the older ones can no longer be
// seen. Where all held lines do not fill it, they all go in as they are.
void ListWindow::catch_up() {
  if (count_ == 0) return;
  TextScreen& s = con_.screen;
  const std::size_t held = std::min(count_, kRing);
  std::size_t from = count_;  // the first line to go in, counted as count_ is
  for (int rows = 1; from > count_ - held && rows < height_;) rows += scrolls(held_[--from & (kRing - 1)]);
  if (from > count_ - held || count_ > kRing) {
    std::uint8_t fill = evicted_fill_;
    for (std::size_t i = count_ - held; i < from; ++i)
      if (const Held& h = held_[i & (kRing - 1)]; h.size > 0) fill = h.attr;
    fresh_bottom_row(s, fill);
  }
  for (std::size_t i = from; i < count_; ++i) {
    const Held& h = held_[i & (kRing - 1)];
    s.attr = h.attr;
    put_bytes(s, std::string_view(h.text, h.size));
    put_bytes(s, h.lf ? "\n\r" : "\r");
  }
  for (Held& h : held_) h = {};
  count_ = 0;
  bytes_end_ = 0;
}

}  // namespace vmsel
