#include "check/rules_check.h"

#include <algorithm>
#include <cstring>

#include "check/no_key.h"
#include "check/visible.h"
#include "common/ascii.h"

namespace vmsel::check {

namespace {

// The column table in the order >POSTST sets it.
std::array<std::int16_t, kColumns> column_values(const Rules& r) {
  return {r.P_MES, r.P_FLAG, r.P_SIZE, r.P_TO, r.P_AD, r.P_FROM, r.P_DATE, r.P_REM};
}

std::string str(long long n) { return std::to_string(n); }

struct ListInfo {
  std::string_view key, field;
  std::size_t width;
};
constexpr ListInfo kLists[4] = {{"T>", "TO", Rules::kEntryWidth},
                                {"A>", "AD", Rules::kEntryWidth},
                                {"F>", "FROM", Rules::kEntryWidth},
                                {"R>", "remark", Rules::kRemarkWidth}};

// "a TO field", "an AD field".
std::string a_field(int list) {
  return (list == kAdList ? "an " : "a ") + std::string(kLists[list].field) + " field";
}

// What a column below 1 does: the field reads as empty.
constexpr const char* kBelowOne[kColumns] = {
    "the message number takes no part in selection, so this changes nothing",
    "no line counts as flagged P",
    "every size reads as 0",
    "the TO field reads as empty, so no TO entry matches",
    "the AD field reads as empty, so no AD entry matches",
    "the FROM field reads as empty, so no FROM entry matches",
    "the date takes no part in selection, so this changes nothing",
    "the remark reads as empty, so only an empty R> word is found in it",
};

std::string stored_entry(const Rules& r, int list, int slot) {
  switch (list) {
    case kToList: return std::string(r.bufTO[slot], Rules::kEntryWidth);
    case kAdList: return std::string(r.bufAD[slot], Rules::kEntryWidth);
    case kFromList: return std::string(r.bufFROM[slot], Rules::kEntryWidth);
    default: return std::string(r.bufREM[slot], strnlen(r.bufREM[slot], Rules::kRemarkWidth));
  }
}

std::string_view strip_leading(std::string_view s) { return s.substr(leading_blanks(s)); }
std::string_view strip_trailing(std::string_view s) { return s.substr(0, s.size() - trailing_blanks(s)); }

// "WX ok": more text after a blank, as a comment after a value would be.
bool text_after_blank(std::string_view v) {
  v = strip_trailing(strip_leading(v));
  return std::any_of(v.begin(), v.end(), ascii_blank_or_tab);
}

std::string_view key_of(RuleKey k) {
  switch (k) {
    case RuleKey::kTo: return "T>";
    case RuleKey::kAd: return "A>";
    case RuleKey::kFrom: return "F>";
    case RuleKey::kRemark: return "R>";
    case RuleKey::kPersonal: return ">PERSONAL";
    case RuleKey::kPostst: return ">POSTST";
    default: return "";
  }
}

// The text after the last number read: where >POSTST stopped.
std::string_view after_numbers(std::string_view text, const LineEffect& e) {
  const std::string_view last = e.number_text[static_cast<std::size_t>(e.numbers - 1)];
  return text.substr(static_cast<std::size_t>(last.data() + last.size() - text.data()));
}

// Puts a warning at index at among the kept ones (their end, or where
// its line's warnings begin), letting the last kept one go past the
// limit; counts it either way.
void add_warning(RulesReport& r, std::size_t at, Warning w) {
  ++r.warning_count;
  if (at >= kKeptWarnings) return;
  r.warnings.insert(r.warnings.begin() + static_cast<std::ptrdiff_t>(at), std::move(w));
  if (r.warnings.size() > kKeptWarnings) r.warnings.pop_back();
}

class Checker : public RulesObserver {
 public:
  explicit Checker(RulesReport& report) : r_(report), cols_(column_values(report.rules)) {}

  void piece(int line_no, std::string_view piece, const LineEffect& e) override {
    if (line_no != line_) start_line(line_no);
    const std::size_t offset = line_bytes_;
    line_bytes_ += piece.size();
    ++pieces_;
    ended_with_lf_ = piece.back() == '\n';
    r_.end_line = ended_with_lf_ ? line_no + 1 : line_no;
    const std::string_view text = piece.substr(0, piece.size() - (ended_with_lf_ ? 1 : 0));

    if (pieces_ > 1 && e.key != RuleKey::kNone)
      warn("bytes " + str(static_cast<long long>(offset + 1)) + "-" +
           str(static_cast<long long>(offset + piece.size())) +
           " of the line are read as a line of their own, which begins with the key " +
           quoted(text.substr(0, key_of(e.key).size())));
    switch (e.key) {
      case RuleKey::kTo: check_entry(kToList, e, text); break;
      case RuleKey::kAd: check_entry(kAdList, e, text); break;
      case RuleKey::kFrom: check_entry(kFromList, e, text); break;
      case RuleKey::kRemark: check_entry(kRemList, e, text); break;
      case RuleKey::kPersonal: check_personal(e, text); break;
      case RuleKey::kPostst: check_postst(e, text); break;
      case RuleKey::kNone:
        if (pieces_ == 1)
          if (auto w = no_key_warning(text)) warn(*w);
        break;
    }
  }

  void finish() { end_line(); }

 private:
  void warn(std::string text) { add_warning(r_, r_.warnings.size(), {line_, std::move(text)}); }

  void start_line(int line_no) {
    end_line();
    line_ = line_no;
    line_bytes_ = 0;
    pieces_ = 0;
    first_warning_ = r_.warnings.size();
  }

  // A line read in pieces: said first among its line's warnings.
  void end_line() {
    if (pieces_ < 2) return;
    // " long" is picked with the words after it, not appended alone: alone,
    // the compiler builds it from a four-byte " lon", which Debian's spelling
    // check takes for a slip.
    std::string text = "line is " + count_of(line_bytes_, "byte") +
                       (ended_with_lf_ ? " long with its line feed" : " long") + ": it is read in " + str(pieces_) +
                       " pieces of at most 254 bytes, each taken as a line of its own";
    add_warning(r_, first_warning_, {line_, std::move(text)});
  }

  void check_entry(int list, const LineEffect& e, std::string_view text) {
    const ListInfo& info = kLists[list];
    const std::string key(info.key);
    const bool remark = list == kRemList;
    const std::string what = remark ? "R> word" : key + " value";
    if (e.slot < 0) {
      ++r_.dropped[list];
      warn(what + " " + quoted(e.value) + " is dropped: the " + std::string(info.field) +
           " list is full with 100 entries");
      return;
    }
    r_.entries[list].push_back({line_, std::string(text)});
    const std::string stored = stored_entry(r_.rules, list, e.slot);
    const std::string_view v = e.value;
    const std::size_t w = info.width;

    const bool cut = v.size() > w && trailing_blanks(v.substr(w)) < v.size() - w;
    if (cut) {
      std::string msg = what + " is " + count_of(v.size(), "character") + " long, cut to " + str(static_cast<long long>(w)) +
                        ": stored " + quoted(stored) + (remark ? trailing_note(stored) : "") + ", " +
                        quoted(v.substr(w)) + " is dropped";
      if (text_after_blank(v)) msg += " (a comment after a value is read as part of it)";
      warn(msg);
    } else if (remark && stored.empty()) {
      warn("empty R> word: it is found in every remark, so every message that is not already marked, short or an "
           "R-line is excluded");
    } else if (!remark && stored == std::string(w, ' ')) {
      warn((v.empty() ? "empty " + key + " value" : key + " value of only blanks") +
           ": stored 6 blanks, which match only " + a_field(list) + " of six blanks");
    } else {
      // Trailing blanks of a T>, A> or F> value are the padding anyway;
      // a tab among them is not.
      const std::string_view kept = v.substr(0, std::min(v.size(), w));
      const std::string_view tail = kept.substr(kept.size() - trailing_blanks(kept));
      const std::string ends = what + " ends in " + blanks_named(tail) + ", which " +
                               (tail.size() == 1 ? "is" : "are") + " part of it: stored " + quoted(stored);
      if (!tail.empty() && remark)
        warn(ends + ", so it is found only with " + blanks_named(tail) + " after it");
      else if (const auto tabs = std::count(tail.begin(), tail.end(), '\t'); tabs > 0)
        warn(ends + " matches only " + a_field(list) + " with the " + (tabs == 1 ? "tab" : "tabs") +
             " (a value is padded with blanks, not tabs)");
      if (!remark && text_after_blank(kept))
        warn(what + " holds text after a blank: stored " + quoted(stored) +
             " is one entry (a comment after a value is read as part of it)");
    }
    if (!remark && !v.empty() && ascii_blank_or_tab(v[0]) && stored != std::string(w, ' '))
      warn(what + " begins with a blank, which is part of it: stored " + quoted(stored) + " matches only " +
           a_field(list) + " that begins with one");
    check_duplicate(list, e.slot, stored);
  }

  // An entry that an earlier one makes useless: the same entry, or for a
  // remark word one that holds an earlier word, which is tried first.
  void check_duplicate(int list, int slot, const std::string& stored) {
    const std::string up = upcase_ascii(stored);
    for (int j = 0; j < slot; ++j) {
      const std::string earlier = stored_entry(r_.rules, list, j);
      const std::string up_earlier = upcase_ascii(earlier);
      const int line = r_.entries[list][static_cast<std::size_t>(j)].line;
      if (up == up_earlier) {
        warn("duplicate of the " + std::string(list == kRemList ? "remark word" : std::string(kLists[list].field) + " entry") +
             " on line " + str(line) + ": " + quoted(stored) + " never decides");
        return;
      }
      if (list == kRemList && up.find(up_earlier) != std::string::npos) {
        warn("R> word " + quoted(stored) + " never decides: a remark that holds it also holds " + quoted(earlier) +
             ", the word on line " + str(line) + ", which is tried first");
        return;
      }
    }
  }

  void check_personal(const LineEffect& e, std::string_view text) {
    const std::string_view rest = strip_leading(text.substr(9));
    if (e.numbers == 0) {
      std::string msg = "'>PERSONAL' without a number changes nothing: PERSONAL stays " + str(personal_);
      if (!rest.empty()) msg += " (" + quoted(rest) + " is no number)";
      warn(msg);
      return;
    }
    const std::int16_t now = r_.rules.PERSONAL;
    if (e.wrapped[0])
      warn(">PERSONAL number " + std::string(e.number_text[0]) + " does not fit 16 bits: PERSONAL is " + str(now) +
           (now == 0 ? ", so lines flagged P are excluded" : ""));
    if (r_.personal.line != 0)
      warn(">PERSONAL overrides the one on line " + str(r_.personal.line) + ": PERSONAL was " + str(personal_) +
           ", is now " + str(now));
    personal_ = now;
    r_.personal = {line_, std::string(text)};
  }

  void check_postst(const LineEffect& e, std::string_view text) {
    const auto now = column_values(r_.rules);
    if (e.numbers == 0) {
      const std::string_view rest = strip_leading(text.substr(7));
      std::string msg = "'>POSTST' without a number changes no column";
      if (!rest.empty()) msg += " (" + quoted(rest) + " is no number)";
      warn(msg);
      return;
    }
    const auto n = static_cast<std::size_t>(e.numbers);
    for (std::size_t i = 0; i < n; ++i) {
      if (e.wrapped[i])
        warn(">POSTST number " + std::string(e.number_text[i]) + " does not fit 16 bits: " + kColumnNames[i] +
             " is " + str(now[i]));
      if (now[i] < 1) warn(std::string(kColumnNames[i]) + " is " + str(now[i]) + ", a column below 1: " + kBelowOne[i]);
    }
    if (n < kColumns) {
      std::string msg = ">POSTST sets only " + str(static_cast<long long>(n)) + " of the 8 columns";
      const std::string_view rest = strip_leading(after_numbers(text, e));
      if (!rest.empty()) msg += " (reading stops at " + quoted(rest) + ")";
      msg += "; the others keep";
      for (std::size_t i = n; i < kColumns; ++i) msg += std::string(i == n ? " " : ", ") + kColumnNames[i] + " " + str(now[i]);
      warn(msg);
    }
    std::string overridden;
    for (std::size_t i = 0; i < n; ++i) {
      if (r_.columns[i].line == 0) continue;
      overridden += std::string(overridden.empty() ? "" : ", ") + kColumnNames[i] + " " + str(cols_[i]) + " -> " +
                    str(now[i]) + " (line " + str(r_.columns[i].line) + ")";
    }
    if (!overridden.empty()) warn(">POSTST overrides columns set before: " + overridden);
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
  std::array<std::int16_t, kColumns> cols_;  // the columns before this line
  std::int16_t personal_ = 0;                // PERSONAL before this line
};

}  // namespace

void check_rules(DosReader& in, RulesReport& report) {
  Checker checker(report);
  read_rules(in, report.rules, &checker);
  checker.finish();
}

void warn_ctrl_z(RulesReport& report) {
  add_warning(report, report.warnings.size(),
              {report.end_line, "a Ctrl-Z ends the file here: the rest of it is ignored"});
}

std::string rules_summary(const RulesReport& report) {
  static constexpr const char* kListNames[4] = {"TO entries", "AD entries", "FROM entries", "remark words"};
  const Rules& r = report.rules;
  std::string out;
  for (int list = 0; list < 4; ++list) {
    const auto& entries = report.entries[static_cast<std::size_t>(list)];
    out += std::string(kListNames[list]) + " (" + str(static_cast<long long>(entries.size())) + " of 100";
    if (report.dropped[static_cast<std::size_t>(list)] > 0)
      out += ", " + str(report.dropped[static_cast<std::size_t>(list)]) + " more dropped";
    out += "):";
    for (std::size_t slot = 0; slot < entries.size(); ++slot)
      out += " " + quoted(stored_entry(r, list, static_cast<int>(slot)));
    out += "\n";
  }
  out += "PERSONAL " + str(r.PERSONAL) +
         (report.personal.line == 0 ? std::string(" (the default)") : " (line " + str(report.personal.line) + ")") +
         (r.PERSONAL == 0 ? ": lines flagged P are excluded\n" : ": the flag is not looked at\n");
  const auto cols = column_values(r);
  const int first = report.columns[0].line;
  const bool same = std::all_of(report.columns.begin(), report.columns.end(),
                                [first](const Origin& o) { return o.line == first; });
  out += "columns";
  if (same) out += first == 0 ? " (the defaults)" : " (line " + str(first) + ")";
  out += ":";
  for (std::size_t i = 0; i < kColumns; ++i) {
    out += std::string(i == 0 ? " " : ", ") + kColumnNames[i] + " " + str(cols[i]);
    if (!same && report.columns[i].line != 0) out += " (line " + str(report.columns[i].line) + ")";
  }
  out += "\n";
  out += report.warning_count == 0 ? std::string("no warnings") : count_of(report.warning_count, "warning");
  out += "\n";
  return out;
}

}  // namespace vmsel::check
