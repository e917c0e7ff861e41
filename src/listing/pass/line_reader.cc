#include "listing/pass/line_reader.h"

namespace vmsel {

// The first line: a byte-order mark that begins it is taken out of its
// text, unless nothing else is there (a file of the mark alone stays as
// it is, a short line). The second: the mark is behind.
void LineReader::after_first_lines() {
  if (at_mark_ == Mark::kOnTheLine) {
    at_mark_ = Mark::kPast;
    return;
  }
  at_mark_ = Mark::kPast;
  if (size_ <= kByteOrderMark.size() || std::string_view(text_, kByteOrderMark.size()) != kByteOrderMark) return;
  text_ += kByteOrderMark.size();
  size_ -= kByteOrderMark.size();
  out_size_ = 0;
  at_mark_ = Mark::kOnTheLine;
}

bool LineReader::next() {
  for (std::string_view skipped; !rest_done_ && next_piece(skipped);) {
  }
  InPlaceLine line;
  if (in_.line_in_place(line, kHeadBytes)) {
    text_ = line.text;
    size_ = line.size;
    out_size_ = line.out_size;
    plain_ = line.plain;
    // A plain line holds no byte below 14, so no NUL.
    if (!plain_) note_nul(text_, size_);
    whole_ = true;
    rest_done_ = true;
    if (at_mark_ != Mark::kPast) [[unlikely]]
      after_first_lines();
    if (first_ != nullptr) first_->read(text_[0], before());
    return true;
  }
  if (!in_.read_piece(head_, kHeadBytes)) {
    at_mark_ = Mark::kPast;
    return false;
  }
  text_ = head_.data();
  size_ = head_.size();
  note_nul(text_, size_);
  out_size_ = 0;
  plain_ = false;
  whole_ = head_.back() == '\n' || head_.size() < kHeadBytes;
  rest_done_ = whole_;
  rest_at_ = in_.tell();
  if (at_mark_ != Mark::kPast) after_first_lines();
  if (first_ != nullptr) first_->read(text_[0], before());
  return true;
}

bool LineReader::next_piece(std::string_view& piece) {
  if (rest_done_) return false;
  if (!in_.read_piece(piece_, kPiece)) {
    rest_done_ = true;
    return false;
  }
  if (piece_.back() == '\n') rest_done_ = true;
  note_nul(piece_.data(), piece_.size());
  piece = piece_;
  return true;
}

Verdict LineReader::explain(const Classifier& c) {
  if (whole_) return c.explain(head());
  Verdict v = c.explain_long(head(), rest_);
  rest_done_ = false;
  if (!in_.seek(rest_at_)) rest_done_ = true;
  return v;
}

}  // namespace vmsel
