/*
 * Follows a rules file as it is read and warns about lines whose effect is probably not what was
 * meant. check_rules passes a Checker to read_rules; each piece of a line arrives with its effect
 * already in the Rules, is counted, and goes to the check for its kind of key. The checks compare
 * the new values with copies kept from before the line, and only then record the line as the
 * origin. Everything collects in one RulesReport, which rules_summary turns into text once reading
 * is done.
 */
#include "check/rules_check.h"

#include <algorithm>
#include <cstring>

#include "check/blanks.h"
#include "check/file_warnings.h"
#include "check/no_key.h"
#include "common/ascii.h"
#include "listing/decide/classify.h"
#include "listing/decide/rules_shape.h"

namespace vmsel::check {

namespace {

// The columns in the order the column key sets them.
std::array<std::int16_t, kColumnCount> column_values(const Rules& r) {
  // Index i means the same column here, in kColumns, in cols_, in the report's columns and among a
  // line's numbers, so check_postst can compare them by index alone.
  std::array<std::int16_t, kColumnCount> out{};
  for (std::size_t i = 0; i < kColumnCount; ++i) out[i] = r.*kColumns[i].at;
  return out;
}

std::string str(long long n) { return std::to_string(n); }
std::string name_of(RuleKey k) { return std::string(row_of(k).name); }

// "a TO field", "an AD field".
std::string a_field(const KeyRow& key) {
  // Only the first letter decides, in either case; key.name must not be empty.
  const bool vowel = std::string_view("AEIOU").find(ascii_upper(key.name[0])) != std::string_view::npos;
  return (vowel ? "an " : "a ") + std::string(key.name) + " field";
}

// What a column below 1 does: the field reads as empty.
std::string below_one(std::size_t column) {
  // A text in the column table wins. Otherwise the first key compared with this column supplies
  // the wording, which depends on whether it looks for a word or for a whole entry.
  if (!kColumns[column].below_one.empty()) return std::string(kColumns[column].below_one);
  for (const KeyRow& k : kKeys) {
    if (k.column != kColumns[column].at) continue;
    if (k.read_as == ReadAs::kWord)
      return "the " + std::string(k.name) + " reads as empty, so only an empty " + std::string(k.spelling) +
             " word is found in it";
    return "the " + std::string(k.name) + " field reads as empty, so no " + std::string(k.name) + " entry matches";
  }
  // No key reads this column, so there is no effect to describe.
  return "";
}

std::string stored_entry(const Rules& r, const KeyRow& key, int slot) { return std::string(stored_value(r, key, slot)); }

// The list of the other role that is compared with the same field: the
// keep list of an exclusion list and the reverse.
const KeyRow* counterpart(const KeyRow& row) {
  // The same read_as is required as well as the same column, so words are not paired with whole
  // entries. Null means that the field has no list of the other role, and then there is nothing to
  // compare.
  for (const KeyRow& k : kKeys)
    if (k.list >= 0 && k.column == row.column && k.read_as == row.read_as && k.role != row.role) return &k;
  return nullptr;
}

// "TO entries", "keep remark words": a list as the summary names it.
std::string list_name(const KeyRow& key) {
  return (key.role == Role::kKeep ? "keep " : "") + std::string(key.name) +
         (key.read_as == ReadAs::kWord ? " words" : " entries");
}

// The largest size a five-character size field holds.
constexpr std::int64_t kLargestSize = 99999;

std::string_view strip_leading(std::string_view s) { return s.substr(leading_blanks(s)); }
std::string_view strip_trailing(std::string_view s) { return s.substr(0, s.size() - trailing_blanks(s)); }

// "WX ok": more text after a blank, as a comment after a value would be.
bool text_after_blank(std::string_view v) {
  // Blanks at both ends are taken off first, so that only one between two texts counts: "WX ok"
  // gives true, "  WX  " and a value of only blanks give false.
  v = strip_trailing(strip_leading(v));
  return std::any_of(v.begin(), v.end(), ascii_blank_or_tab);
}

// The text after the last number read: where the column key stopped.
std::string_view after_numbers(std::string_view text, const LineEffect& e) {
  // Needs e.numbers of at least 1 and number_text that points into text itself, since the offset
  // is the difference of two pointers. For a key, "5 7 x" and two numbers read, the result is "
  // x".
  const std::string_view last = e.number_text[static_cast<std::size_t>(e.numbers - 1)];
  return text.substr(static_cast<std::size_t>(last.data() + last.size() - text.data()));
}

// Puts a warning at index at among the kept ones (their end, or where
// its line's warnings begin), letting the last kept one go past the
// limit; counts it either way.
void add_warning(RulesReport& r, std::size_t at, Warning w) {
  // The count goes up even for a warning that is not kept, so the summary can tell the true total.
  ++r.warning_count;
  // With the list full, a warning for its end has at equal to the limit and stops here. One for an
  // earlier index still goes in, and the last kept one makes room.
  if (at >= kKeptWarnings) return;
  r.warnings.insert(r.warnings.begin() + static_cast<std::ptrdiff_t>(at), std::move(w));
  if (r.warnings.size() > kKeptWarnings) r.warnings.pop_back();
}

// One Checker serves one reading. A line is closed only when the next begins, so finish must
// follow the last piece, or a long last line gets no warning about its pieces. The report is held
// by reference and must outlive it.
class Checker : public RulesObserver {
 public:
  // The columns are copied now, while report.rules still holds the values from before the reading;
  // they are the old values in the first override message.
  explicit Checker(RulesReport& report) : r_(report), cols_(column_values(report.rules)) {}

  // Pieces of one line come in a row with the same line_no. A piece must hold at least one byte,
  // as its last one is looked at.
  void piece(int line_no, std::string_view piece, const LineEffect& e) override {
    r_.segments.add(piece);
    r_.shape.count(line_no, piece, e, r_.rules);
    // This comes before the byte and piece counts below, because start_line sets them to zero, and
    // before any warn, which uses line_.
    if (line_no != line_) start_line(line_no);
    // The bytes of the line before this piece. In a line of 300 bytes the second piece has offset
    // 254 and is reported as bytes 255-300.
    const std::size_t offset = line_bytes_;
    line_bytes_ += piece.size();
    ++pieces_;
    ended_with_lf_ = piece.back() == '\n';
    // Where reading stands after this piece: on the next line if a line feed was read, else still
    // on this one. warn_ctrl_z reports this number.
    r_.end_line = ended_with_lf_ ? line_no + 1 : line_no;
    const std::string_view text = piece.substr(0, piece.size() - (ended_with_lf_ ? 1 : 0));

    // A later piece takes effect like a line of its own, so text in the middle of a long line can
    // act as a rule by chance of where the cut falls.
    if (pieces_ > 1 && e.key != RuleKey::kNone)
      warn("bytes " + str(static_cast<long long>(offset + 1)) + "-" +
           str(static_cast<long long>(offset + piece.size())) +
           " of the line are read as a line of their own, which begins with the key " +
           quoted(text.substr(0, row_of(e.key).spelling.size())));
    // Only the first piece is tested for a misspelt key. A later one starts wherever the cut fell,
    // so its first bytes say nothing about what the line was meant to be.
    if (e.key == RuleKey::kNone) {
      if (pieces_ == 1)
        if (auto w = no_key_warning(text)) warn(*w);
      return;
    }
    const KeyRow& key = row_of(e.key);
    switch (key.read_as) {
      case ReadAs::kEntry:
      case ReadAs::kWord: check_entry(key, e, text); break;
      case ReadAs::kNumber: check_personal(key, e, text); break;
      case ReadAs::kLimit: check_limit(key, e, text); break;
      case ReadAs::kColumns: check_postst(key, e, text); break;
    }
  }

  // The last line has no next line to close it, so it is closed here; after an empty file pieces_
  // is 0 and end_line does nothing.
  void finish() {
    end_line();
    r_.segments.finish();
  }

 private:
  void warn(std::string text) { add_warning(r_, r_.warnings.size(), {line_, std::move(text)}); }

  void start_line(int line_no) {
    // Must come first: end_line still needs the number, length and first warning index of the line
    // before.
    end_line();
    line_ = line_no;
    line_bytes_ = 0;
    pieces_ = 0;
    first_warning_ = r_.warnings.size();
  }

  // A line read in pieces: said first among its line's warnings.
  void end_line() {
    // Fewer than two covers both an ordinary line and the state before the first line, when
    // pieces_ is 0.
    if (pieces_ < 2) return;
    // " long" is picked with the words after it, not appended alone: alone,
    // the compiler builds it from a four-byte " lon", which Debian's spelling
    // check takes for a slip.
    std::string text = "line is " + count_of(line_bytes_, "byte") +
                       (ended_with_lf_ ? " long with its line feed" : " long") + ": it is read in " + str(pieces_) +
                       " pieces of at most 254 bytes, each taken as a line of its own";
    // The number of pieces is known only at the end of the line, when its other warnings are
    // already in the list, hence the insertion at first_warning_ rather than at the end.
    add_warning(r_, first_warning_, {line_, std::move(text)});
  }

  // Looks at how the value was stored (dropped, cut, empty or with blanks in it), then compares
  // the stored form with the earlier entries of its own list and of the opposite one.
  void check_entry(const KeyRow& row, const LineEffect& e, std::string_view text) {
    const auto list = static_cast<std::size_t>(row.list);
    const std::string key(row.spelling);
    const bool remark = row.read_as == ReadAs::kWord;
    const std::string what = key + (remark ? " word" : " value");
    // No slot means nothing was stored, so the other checks have nothing to look at and no origin
    // is noted.
    if (e.slot < 0) {
      ++r_.dropped[list];
      warn(what + " " + quoted(e.value) + " is dropped: the " + (row.role == Role::kKeep ? "keep " : "") +
           std::string(row.name) +
           " list is full with 100 entries");
      return;
    }
    // Reached only by stored values, which keeps the origins one for one with the slots; both
    // comparisons at the end find an entry's line by its slot.
    note_origin(r_, line_, text, e);
    const std::string stored = stored_entry(r_.rules, row, e.slot);
    const std::string_view v = e.value;
    const std::size_t w = remark ? Rules::kRemarkWidth : Rules::kEntryWidth;

    // Blanks past the width are no loss, so they do not count as a cut. With width 6, "SMITHSON"
    // loses "ON" and is cut; "SMITH" and five blanks loses only blanks and is not.
    const bool cut = v.size() > w && trailing_blanks(v.substr(w)) < v.size() - w;
    if (cut) {
      // The cast matters where char is signed: there a byte of 0x80 or more would be negative and
      // pass as ASCII. With such bytes the length is given in bytes, as characters may take
      // several.
      const bool ascii = std::all_of(v.begin(), v.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
      std::string msg = what + " is " + count_of(v.size(), ascii ? "character" : "byte") + " long, cut to " + str(static_cast<long long>(w)) +
                        ": stored " + quoted(stored) + (remark ? trailing_note(stored) : "") + ", " +
                        quoted(v.substr(w)) + " is dropped";
      std::string notes;
      if (text_after_blank(v)) notes = "a comment after a value is read as part of it";
      if (!ascii)
        notes += std::string(notes.empty() ? "" : "; ") +
                 (remark ? "the word holds non-ASCII bytes: it is cut at 20 bytes, in the host's code page"
                         : "the value holds non-ASCII bytes: the listing's fields are six bytes, in the host's code "
                           "page");
      if (!notes.empty()) msg += " (" + notes + ")";
      warn(msg);
    } else if (remark && stored.empty()) {
      // An empty text is found at the start of any string, so an empty word decides for every
      // remark that gets as far as the word lists.
      if (row.role == Role::kKeep)
        warn("empty " + what + ": it is found in every remark, so it keeps every message that reaches it (every one "
             "that is not already marked, short or an R-line)");
      else
        warn("empty " + what + ": it is found in every remark, so every message that is not already marked, short or "
             "an R-line is excluded");
    } else if (!remark && stored == std::string(w, ' ')) {
      // Padding turns an empty value and one of only blanks into the same six blanks, so one
      // message serves both.
      warn((v.empty() ? "empty " + what : what + " of only blanks") + ": stored 6 blanks, which match only " +
           a_field(row) + " of six blanks");
    } else {
      // Trailing blanks of an entry are the padding anyway; a tab among
      // them is not.
      const std::string_view kept = v.substr(0, std::min(v.size(), w));
      // Taken from the part that fits, not from the whole value: blanks past the width were not
      // stored and so cannot affect a match.
      const std::string_view tail = kept.substr(kept.size() - trailing_blanks(kept));
      const std::string ends = what + " ends in " + blanks_named(tail) + ", which " +
                               (tail.size() == 1 ? "is" : "are") + " part of it: stored " + quoted(stored);
      // For a word, any blank at the end narrows what it finds: "AB " is not found in "ABC". For
      // an entry, blanks equal the padding, so only tabs are worth a warning.
      if (!tail.empty() && remark)
        warn(ends + ", so it is found only with " + blanks_named(tail) + " after it");
      else if (const auto tabs = std::count(tail.begin(), tail.end(), '\t'); tabs > 0)
        warn(ends + " matches only " + a_field(row) + " with the " + (tabs == 1 ? "tab" : "tabs") +
             " (a value is padded with blanks, not tabs)");
      if (!remark && text_after_blank(kept))
        warn(what + " holds text after a blank: stored " + quoted(stored) +
             " is one entry (a comment after a value is read as part of it)");
    }
    // An entry stored as all blanks is left out, as it has been reported above or is blank only
    // after the cut.
    if (!remark && !v.empty() && ascii_blank_or_tab(v[0]) && stored != std::string(w, ' '))
      warn(what + " begins with a blank, which is part of it: stored " + quoted(stored) + " matches only " +
           a_field(row) + " that begins with one");
    // Both comparisons use the stored form, so values that differ only past the width count as
    // equal: "SMITHSON" and "SMITHSAM" are both "SMITHS".
    check_duplicate(row, e.slot, stored);
    check_against_other_role(row, stored);
  }

  // A keep entry equal to an exclusion entry for the same field; a keep
  // word that holds an exclusion word, or the reverse. The keep is tried
  // first and wins.
  void check_against_other_role(const KeyRow& row, const std::string& stored) {
    const KeyRow* other = counterpart(row);
    if (other == nullptr) return;
    const bool keep = row.role == Role::kKeep;
    const bool remark = row.read_as == ReadAs::kWord;
    const std::string up = upcase_ascii(stored);
    // Holds only entries from before this piece, so a pair is reported once, at whichever of the
    // two comes later.
    const auto& origins = r_.entries[static_cast<std::size_t>(other->list)];
    for (std::size_t j = 0; j < origins.size(); ++j) {
      const std::string theirs = stored_entry(r_.rules, *other, static_cast<int>(j));
      // Upper case on both sides, so entries that differ only in ASCII case conflict too.
      const std::string up_theirs = upcase_ascii(theirs);
      const std::string on_line = " on line " + str(origins[j].line);
      const std::string mine = std::string(row.spelling) + (remark ? " word " : " value ") + quoted(stored);
      const std::string them = std::string(other->spelling) + (remark ? " word " : " entry ") + quoted(theirs);
      if (!remark) {
        // Whole entries conflict only when equal, unlike words, where one may lie within the
        // other.
        if (up != up_theirs) continue;
        warn(mine + " is also " + (keep ? "an exclusion" : "a keep") + " entry, the " + them + on_line +
             ": the keep wins, so " + (keep ? "that" : "this") + " entry never excludes");
        return;
      }
      // An empty word lies within every other, so it would conflict with the whole list; it has
      // its own warning in check_entry.
      if (up.empty() || up_theirs.empty()) continue;
      const std::string& keep_word = keep ? up : up_theirs;
      const std::string& exclusion_word = keep ? up_theirs : up;
      // Keep "NO PLAN" and exclusion "PLAN": a remark with "PLAN" alone is still excluded, but one
      // with "NO PLAN" is kept. Equal words end here too, as this test comes first.
      if (keep_word.find(exclusion_word) != std::string::npos) {
        warn(mine + (keep ? " holds the " : " is part of the ") + them + on_line + ": a remark that holds both is kept");
        return;
      }
      // Keep "PLAN" and exclusion "NO PLAN": every remark with the longer word also has the
      // shorter one, so the exclusion has no effect.
      if (exclusion_word.find(keep_word) != std::string::npos) {
        if (keep)
          warn(mine + " is found in every remark that holds the " + them + on_line +
               ": the keep wins, so that word never excludes");
        else
          warn(mine + " never excludes: a remark that holds it also holds the " + them + on_line + ", which keeps it");
        return;
      }
    }
  }

  // An entry that an earlier one makes useless: the same entry, or for a
  // remark word one that holds an earlier word, which is tried first.
  void check_duplicate(const KeyRow& row, int slot, const std::string& stored) {
    const bool remark = row.read_as == ReadAs::kWord;
    const std::string up = upcase_ascii(stored);
    // Slots fill in file order, so those below this one hold the earlier entries. The first that
    // makes this one useless is reported and the search ends.
    for (int j = 0; j < slot; ++j) {
      const std::string earlier = stored_entry(r_.rules, row, j);
      const std::string up_earlier = upcase_ascii(earlier);
      const int line = r_.entries[static_cast<std::size_t>(row.list)][static_cast<std::size_t>(j)].line;
      if (up == up_earlier) {
        warn("duplicate of the " + std::string(row.role == Role::kKeep ? "keep " : "") + std::string(row.name) +
             (remark ? " word" : " entry") + " on line " + str(line) +
             ": " + quoted(stored) + " never decides");
        return;
      }
      // Only this direction matters: "PLAN" before "NO PLAN" leaves the later word nothing to
      // decide, while "NO PLAN" before "PLAN" leaves it the other remarks. After an empty word,
      // every later word of the list is reported.
      if (remark && up.find(up_earlier) != std::string::npos) {
        warn(std::string(row.spelling) + " word " + quoted(stored) + " never decides: a remark that holds it also holds " + quoted(earlier) +
             ", the word on line " + str(line) + ", which is tried first");
        return;
      }
    }
  }

  void check_personal(const KeyRow& row, const LineEffect& e, std::string_view text) {
    const std::string key(row.spelling), name(row.name);
    const std::string_view rest = strip_leading(text.substr(key.size()));
    if (e.numbers == 0) {
      // Without a number the value is unchanged, so personal_ is the current one, and the line
      // does not become its origin.
      std::string msg = quoted(key) + " without a number changes nothing: " + name + " stays " + str(personal_);
      if (!rest.empty()) msg += " (" + quoted(rest) + " is no number)";
      warn(msg);
      return;
    }
    // The Rules already hold the new value; the old one survives only in personal_, which the
    // override message needs.
    const std::int16_t now = r_.rules.*row.number;
    if (e.wrapped[0])
      warn(key + " number " + std::string(e.number_text[0]) + " does not fit 16 bits: " + name + " is " + str(now) +
           (now == 0 ? ", so lines flagged P are excluded" : ""));
    if (const int set_on = r_.origin_of(row.key).line; set_on != 0)
      warn(key + " overrides the one on line " + str(set_on) + ": " + name + " was " + str(personal_) +
           ", is now " + str(now));
    personal_ = now;
    note_origin(r_, line_, text, e);
  }

  void check_limit(const KeyRow& row, const LineEffect& e, std::string_view text) {
    const std::string key(row.spelling), name(row.name);
    const std::string title(row.limit.title);
    // A reference, like before on the next line: note_origin must wait until the override message
    // has used the old line.
    const Origin& origin = r_.origin_of(row.key);
    std::int64_t& before = limits_[key_index(row.key)];
    const std::int64_t now = r_.rules.*row.limit.bytes;
    // What limit_not_read has to say about text it could not use. Without a number it is the one
    // warning for the line; with one it may be empty and is given among the others.
    std::string unread = limit_not_read(row, text, e, now);
    if (e.numbers == 0) {
      warn(std::move(unread));
      return;
    }
    const std::string now_text = limit_text(row.key, now);
    if (e.wrapped[0])
      warn(key + " number " + std::string(e.number_text[0]) + (e.unit.empty() ? "" : " " + std::string(e.unit)) +
           " does not fit 64 bits: " + name + " is " + (now > 0 ? now_text : str(now)));
    if (!unread.empty()) warn(std::move(unread));
    // The two cases exclude each other: a limit of 0 or less is off, and only a limit on size is
    // compared with the largest size. A size limit of 100000 is reported, since no message can be
    // over it.
    if (now <= 0)
      warn(key + " " + std::string(e.number_text[0]) + " is 0 or less: " + title + " is off");
    else if (row.limit.on == Limited::kSize && now > kLargestSize)
      warn(key + " " + now_text + " is over " + str(kLargestSize) +
           ", the largest size a five-character size field holds: no message is over it");
    if (origin.line != 0)
      warn(key + " overrides the one on line " + str(origin.line) + ": " + name + " was " +
           limit_text(row.key, before) + ", is now " + now_text);
    // Writes through to limits_, so the next line with this key sees this value as the old one.
    before = now;
    note_origin(r_, line_, text, e);
  }

  void check_postst(const KeyRow& row, const LineEffect& e, std::string_view text) {
    const std::string key(row.spelling);
    // All columns after this line, including those it did not set; cols_ still has them from
    // before.
    const auto now = column_values(r_.rules);
    if (e.numbers == 0) {
      const std::string_view rest = strip_leading(text.substr(key.size()));
      std::string msg = quoted(key) + " without a number changes no column";
      if (!rest.empty()) msg += " (" + quoted(rest) + " is no number)";
      warn(msg);
      return;
    }
    const auto n = static_cast<std::size_t>(e.numbers);
    // Numbers go to the columns from the first on, so number i belongs to column i. One that did
    // not fit 16 bits may also come out below 1, and then gets both warnings.
    for (std::size_t i = 0; i < n; ++i) {
      if (e.wrapped[i])
        warn(key + " number " + std::string(e.number_text[i]) + " does not fit 16 bits: " +
             std::string(kColumns[i].name) + " is " + str(now[i]));
      if (now[i] < 1)
        warn(std::string(kColumns[i].name) + " is " + str(now[i]) + ", a column below 1: " + below_one(i));
    }
    // With two numbers only the first two columns change. The message names the others with the
    // values they keep, and the text at which reading stopped, if any is left.
    if (n < kColumnCount) {
      std::string msg = key + " sets only " + str(static_cast<long long>(n)) + " of the " +
                        str(static_cast<long long>(kColumnCount)) + " columns";
      const std::string_view rest = strip_leading(after_numbers(text, e));
      if (!rest.empty()) msg += " (reading stops at " + quoted(rest) + ")";
      msg += "; the others keep";
      for (std::size_t i = n; i < kColumnCount; ++i)
        msg += std::string(i == n ? " " : ", ") + std::string(kColumns[i].name) + " " + str(now[i]);
      warn(msg);
    }
    std::string overridden;
    for (std::size_t i = 0; i < n; ++i) {
      if (r_.columns[i].line == 0) continue;
      overridden += std::string(overridden.empty() ? "" : ", ") + std::string(kColumns[i].name) + " " + str(cols_[i]) + " -> " +
                    str(now[i]) + " (line " + str(r_.columns[i].line) + ")";
    }
    if (!overridden.empty()) warn(key + " overrides columns set before: " + overridden);
    // A separate loop after the message: it replaces the old values and lines that the message
    // shows. Only the n columns set get this line as their origin.
    for (std::size_t i = 0; i < n; ++i) {
      r_.columns[i] = {line_, std::string(text)};
      cols_[i] = now[i];
    }
  }

  RulesReport& r_;
  int line_ = 0;
  std::size_t line_bytes_ = 0;     // of the current line so far
  int pieces_ = 0;                 // of the current line so far
  std::size_t first_warning_ = 0;  // where the current line's warnings begin
  bool ended_with_lf_ = true;
  std::array<std::int16_t, kColumnCount> cols_;  // the columns before this line
  std::int16_t personal_ = 0;                    // PERSONAL before this line
  std::array<std::int64_t, kKeyCount> limits_{};  // by key: each limit before this line, 0 until a line sets it
};

}  // namespace

// The order is fixed: the Checker copies the starting columns before read_rules changes them, and
// finish closes the last line afterwards.
void check_rules(DosReader& in, RulesReport& report) {
  Checker checker(report);
  report.read = read_rules(in, report.rules, &checker);
  checker.finish();
}

// Line number 0 marks a warning about the file as a whole rather than one of its lines.
void add_file_warning(RulesReport& report, std::string text) {
  add_warning(report, report.warnings.size(), {0, std::move(text)});
}

void warn_ctrl_z(RulesReport& report) {
  add_warning(report, report.warnings.size(),
              {report.end_line, "a Ctrl-Z ends the file here: the rest of it is ignored"});
}

std::string rules_summary(const RulesReport& report) {
  const Rules& r = report.rules;
  std::string out;
  for (const KeyRow& key : kKeys) {
    if (key.list < 0) continue;
    const auto list = static_cast<std::size_t>(key.list);
    const auto& entries = report.entries[list];
    // The size counts stored entries only. A list given 103 values reads "100 of 100, 3 more
    // dropped".
    out += list_name(key) + " (" + str(static_cast<long long>(entries.size())) + " of 100";
    if (report.dropped[list] > 0) out += ", " + str(report.dropped[list]) + " more dropped";
    out += "):";
    for (std::size_t slot = 0; slot < entries.size(); ++slot) {
      out += ' ';
      out += quoted(stored_entry(r, key, static_cast<int>(slot)));
    }
    out += "\n";
  }
  const std::int16_t personal = r.*row_of(RuleKey::kPersonal).number;
  const int personal_line = report.origin_of(RuleKey::kPersonal).line;
  out += name_of(RuleKey::kPersonal) + " " + str(personal) +
         (personal_line == 0 ? std::string(" (the default)") : " (line " + str(personal_line) + ")") +
         (personal == 0 ? ": lines flagged P are excluded\n" : ": the flag is not looked at\n");
  const auto cols = column_values(r);
  const int first = report.columns[0].line;
  // When one line set every column, or none did, the source is named once after the key. Otherwise
  // each column that was set names its own line, and those left at their default name none.
  const bool same = std::all_of(report.columns.begin(), report.columns.end(),
                                [first](const Origin& o) { return o.line == first; });
  out += name_of(RuleKey::kPostst);
  if (same) out += first == 0 ? " (the defaults)" : " (line " + str(first) + ")";
  out += ":";
  for (std::size_t i = 0; i < kColumnCount; ++i) {
    out += std::string(i == 0 ? " " : ", ") + std::string(kColumns[i].name) + " " + str(cols[i]);
    if (!same && report.columns[i].line != 0) out += " (line " + str(report.columns[i].line) + ")";
  }
  out += "\n";
  for (const KeyRow& key : kKeys) {
    if (key.read_as != ReadAs::kLimit) continue;
    const std::int64_t n = r.*key.limit.bytes;
    const Origin& o = report.origin_of(key.key);
    out += std::string(key.name) + " " + limit_text(key.key, n) +
           (o.line == 0 ? std::string(" (the default)") : " (line " + str(o.line) + ")");
    // A limit of 0 or less is off, so there is no effect to describe.
    if (n > 0) out += ": " + std::string(key.limit.effect);
    out += "\n";
  }
  // Uses the count, not the size of the list, so warnings past the kept limit are included.
  out += report.warning_count == 0 ? std::string("no warnings") : count_of(report.warning_count, "warning");
  out += "\n";
  return out;
}

}  // namespace vmsel::check
