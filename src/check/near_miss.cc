/*
 * Finds rules that almost matched, so that a mistyped or too short rule can be pointed out. The
 * constructor puts the entries worth watching into one ListWatch for each list. For each line, see
 * first lets decided settle the rule that decided it, then tests the fields of the other watched
 * lists, where two byte sets turn most fields away before near_field compares them. settled_ marks
 * the slots that need no more attention, so the work shrinks as rules prove themselves. After the
 * last line, found gathers what is left and write_near_misses prints it.
 */
#include "check/near_miss.h"

#include <algorithm>

#include "common/ascii.h"
#include "listing/decide/field.h"
#include "listing/decide/explain.h"

namespace vmsel::check {

namespace {

// A word is cut from a remark at most this long where a longer run of
// letters and digits holds it.
constexpr std::size_t kLongestWord = 64;

constexpr bool ascii_alnum(char c) { return ascii_letter(c) || ascii_digit(c); }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Only ASCII letters are folded; other bytes must be equal as they stand.
bool same_upper(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  return true;
}

// Whether field, its leading blanks aside, begins with core (upper-cased),
// and is not the entry itself: the classifier would have matched that.
bool near(std::string_view stored, const std::string& core, std::string_view field) {
  // With the entry "PA9   " and its core "PA9", the field " PA9NC" is near: past its blank it
  // begins with the core. The field "pa9   " is not, being the entry itself in another case.
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  return !same_upper(field, stored) && starts_with_upper(field.substr(i), core);
}

// The 256 possible bytes are spread over four words: the top two bits pick the word, the low six
// the bit. 'A', 65, is bit 1 of word 1.
void set_bit(std::array<std::uint64_t, 4>& bits, unsigned char b) { bits[b >> 6] |= std::uint64_t{1} << (b & 63); }

// The match at at of n bytes with the letters and digits joined to it:
// before it where it begins with one, after it where it ends with one.
std::string_view word_around(std::string_view remark, std::size_t at, std::size_t n) {
  // n must be at least 1, as the match's last byte is read. For "SALE" at 2 in "RESALE" the start
  // moves back to 0 and the whole word is returned. The length limit covers both sides together,
  // and the letters before the match use it up first.
  std::size_t from = at, to = at + n;
  if (ascii_alnum(remark[at]))
    while (from > 0 && ascii_alnum(remark[from - 1]) && to - from < kLongestWord) --from;
  if (ascii_alnum(remark[at + n - 1]))
    while (to < remark.size() && ascii_alnum(remark[to]) && to - from < kLongestWord) ++to;
  return remark.substr(from, to - from);
}

void count_seen(std::vector<Seen>& seen, std::string_view text, std::size_t most) {
  // Texts that differ only in case count as one, under the spelling met first. Once most texts are
  // held a new one is dropped, while those held go on counting.
  for (Seen& s : seen)
    if (same_upper(s.text, text)) {
      ++s.lines;
      return;
    }
  if (seen.size() < most) seen.push_back({std::string(text), 1});
}

std::string lines_of(std::uint64_t n) { return count_of(static_cast<std::size_t>(n), "line"); }

std::string near_miss_text(const NearMiss& m) {
  std::string out = quoted(m.origin->text);
  if (m.key->read_as == ReadAs::kWord) {
    out += " matched " + lines_of(m.lines) + (m.lines == 1 ? ", inside a longer word (" : ", each inside a longer word (");
    for (std::size_t i = 0; i < m.seen.size(); ++i) out += (i > 0 ? ", " : "") + quoted(m.seen[i].text);
    return out + ")";
  }
  out += " decided nothing; did you mean ";
  for (std::size_t i = 0; i < m.seen.size(); ++i) {
    // Three values read "a, b or c": a comma before the second, "or" before the last.
    if (i > 0) out += i + 1 == m.seen.size() ? " or " : ", ";
    out += quoted(m.seen[i].text) + " (" + lines_of(m.seen[i].lines) + ")";
  }
  return out + "?";
}

}  // namespace

NearMisses::NearMisses(const RulesReport& report) : report_(report) {
  const Rules& rules = report.rules;
  for (const KeyRow& key : kKeys) {
    if (key.list < 0) continue;
    const auto list = static_cast<std::size_t>(key.list);
    const int count = rules.*key.count;
    if (key.read_as == ReadAs::kWord) {
      // One element for each slot, empty words included, so that a slot number indexes the vector.
      // An empty word is settled at once, since it is found everywhere.
      words_[list].resize(static_cast<std::size_t>(count));
      for (int slot = 0; slot < count; ++slot)
        if (stored_value(rules, key, slot).empty()) settled_[list][static_cast<std::size_t>(slot)] = true;
      continue;
    }
    const std::int16_t column = rules.*key.column;
    // Turns a column counted from 1 into an offset from 0. A column below 1 becomes npos, which
    // the range test in see turns down for any line.
    ListWatch w{&key, key.key, column < 1 ? std::string_view::npos : static_cast<std::size_t>(column) - 1, {}, {}, {}};
    for (int slot = 0; slot < count; ++slot) {
      const std::string_view stored = stored_value(rules, key, slot);
      bool duplicate = false;
      for (int earlier = 0; earlier < slot && !duplicate; ++earlier)
        duplicate = same_upper(stored_value(rules, key, earlier), stored);
      // An entry of blanks alone has an empty core, with which any field would begin, so it is
      // settled below instead of watched.
      const std::string core = upcase_ascii(std::string(trimmed(stored)));
      // A duplicate never decides, and the one it repeats is watched.
      if (duplicate || core.empty()) {
        settled_[list][static_cast<std::size_t>(slot)] = true;
        continue;
      }
      w.entries.push_back({slot, core, {}});
    }
    watch_bits(w);
    // A list with no entry to watch is left out, so it costs nothing for each line.
    if (!w.entries.empty()) watch_.push_back(std::move(w));
  }
}

void NearMisses::decided(const Verdict& v, std::string_view line) {
  const KeyRow& key = row_of(v.rule);
  if (key.read_as == ReadAs::kWord)
    word_found(key, v.entry, line);
  else
    entry_decided(key.list, v.entry);
}

// The word decided the line: where it is found on its own it is what was
// meant; where only inside longer words, the first of them is noted. A
// line too long to be held whole may hold it only past what is held: it
// tells nothing.
void NearMisses::word_found(const KeyRow& key, int slot, std::string_view line) {
  const auto list = static_cast<std::size_t>(key.list);
  const auto s = static_cast<std::size_t>(slot);
  // Not empty here: the constructor settled the empty words, and see passes on only slots not yet
  // settled. The front() and back() calls below rely on that.
  const std::string word = upcase_ascii(std::string(stored_value(report_.rules, key, slot)));
  const std::string_view remark = field_at(line, report_.rules.*key.column, std::string_view::npos);
  // An edge of the word that is no letter or digit cannot be joined to its neighbour, so that side
  // is not tested.
  const bool join_before = ascii_alnum(word.front()), join_after = ascii_alnum(word.back());
  std::size_t first = std::string_view::npos;
  // Goes on past a joined match, one byte at a time. In "RESALE, SALE" the match at 2 is joined to
  // "RE", but the one at 8 stands alone and settles the word.
  for (std::size_t at = find_upper(remark, word); at != std::string_view::npos; at = find_upper(remark, word, at + 1)) {
    const bool before = join_before && at > 0 && ascii_alnum(remark[at - 1]);
    const std::size_t end = at + word.size();
    const bool after = join_after && end < remark.size() && ascii_alnum(remark[end]);
    if (!before && !after) {
      settled_[list][s] = true;
      // Frees the longer words noted from earlier lines, as they no longer tell anything.
      words_[list][s] = {};
      return;
    }
    if (first == std::string_view::npos) first = at;
  }
  if (first == std::string_view::npos) return;
  WordWatch& w = words_[list][s];
  // A line counts once, however many longer words in it hold the word.
  ++w.lines;
  count_seen(w.words, word_around(remark, first, word.size()), kShownNear);
}

void NearMisses::entry_decided(int list, int slot) {
  settled_[static_cast<std::size_t>(list)][static_cast<std::size_t>(slot)] = true;
  // see calls this before its own loop over watch_, so erasing a list here does not disturb that
  // loop.
  const auto w = std::find_if(watch_.begin(), watch_.end(), [list](const ListWatch& l) { return l.key->list == list; });
  if (w == watch_.end()) return;
  std::erase_if(w->entries, [slot](const Watched& e) { return e.slot == slot; });
  if (w->entries.empty()) {
    watch_.erase(w);
    return;
  }
  // Rebuilt from the entries that remain: a bit may be shared by several entries, so those of the
  // removed one cannot simply be cleared.
  watch_bits(*w);
}

void NearMisses::watch_bits(ListWatch& w) {
  const auto both_cases = [](std::array<std::uint64_t, 4>& bits, char c) {
    set_bit(bits, static_cast<unsigned char>(c));
    // Cores are upper-cased, while the fields are tested as they come; 0x20 turns an ASCII capital
    // into its small letter.
    set_bit(bits, static_cast<unsigned char>(ascii_letter(c) ? c | 0x20 : c));
  };
  w.first = {};
  w.second = {};
  // The sets are shared by the list's entries, so they can let through a field that fits none: the
  // cores "PA" and "ON" also pass "PN". near makes the exact comparison.
  for (const Watched& e : w.entries) {
    both_cases(w.first, e.core[0]);
    if (e.core.size() > 1)
      both_cases(w.second, e.core[1]);
    else
      w.second.fill(~std::uint64_t{0});
  }
}

// A field that begins with blanks: tried from its first other byte.
void NearMisses::blanks_first(ListWatch& w, std::string_view field) {
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  // Where the first other byte is the field's last, a blank stands in for the one after it. A core
  // of one byte accepts that; the core "PA" does not.
  if (i < field.size() && bit(w.first, field[i]) && bit(w.second, i + 1 < field.size() ? field[i + 1] : ' '))
    near_field(w, field);
}

// A field whose first byte begins an entry's core: noted for each entry
// it is near, unless some entry of the list is the field itself.
void NearMisses::near_field(ListWatch& w, std::string_view field) {
  const KeyRow& key = *w.key;
  const Rules& rules = report_.rules;
  // Looks through the whole list, settled entries and duplicates included, because a line decided
  // by another rule may still hold an exact entry of this one.
  for (int slot = 0; slot < rules.*key.count; ++slot)
    if (same_upper(stored_value(rules, key, slot), field)) return;
  // One field can be near several entries: "PA9NC " is noted for both "PA" and "PA9".
  for (Watched& e : w.entries) {
    if (!near(stored_value(rules, key, e.slot), e.core, field)) continue;
    const auto same = std::find_if(e.values.begin(), e.values.end(), [field](const Value& v) {
      // Bytes are compared exactly here, so "pa9nc " and "PA9NC " are kept as two values.
      return std::string_view(v.bytes.data(), v.bytes.size()) == field;
    });
    if (same != e.values.end()) {
      ++same->lines;
    } else if (e.values.size() < kKeptNear) {
      Value v{{}, 1};
      // The field is exactly kEntryWidth bytes, as see cuts it, so it fills the array and no more.
      std::copy(field.begin(), field.end(), v.bytes.begin());
      e.values.push_back(v);
    }
  }
}

std::vector<NearMiss> NearMisses::found() const {
  std::vector<NearMiss> out;
  // Gives nullptr where the report has no origin for a slot. Such rules are left out below, as
  // both the sort and the text need their line.
  const auto origin = [this](int list, int slot) -> const Origin* {
    const auto& origins = report_.entries[static_cast<std::size_t>(list)];
    return static_cast<std::size_t>(slot) < origins.size() ? &origins[static_cast<std::size_t>(slot)] : nullptr;
  };
  for (const KeyRow& key : kKeys) {
    if (key.read_as != ReadAs::kWord) continue;
    const auto& words = words_[static_cast<std::size_t>(key.list)];
    for (std::size_t slot = 0; slot < words.size(); ++slot) {
      const Origin* o = origin(key.list, static_cast<int>(slot));
      if (settled_[static_cast<std::size_t>(key.list)][slot] || words[slot].lines == 0 || o == nullptr) continue;
      out.push_back({&key, o, stored_value(report_.rules, key, static_cast<int>(slot)), words[slot].lines,
                     words[slot].words});
    }
  }
  for (const ListWatch& w : watch_) {
    const KeyRow& key = *w.key;
    for (const Watched& e : w.entries) {
      const Origin* o = origin(key.list, e.slot);
      // Settled entries have already left the watch, so having values is the only other test
      // needed.
      if (e.values.empty() || o == nullptr) continue;
      std::vector<Value> values = e.values;
      // Works on a copy, as found changes nothing in the watch. The stable sort leaves values with
      // equal counts in the order they were met.
      std::stable_sort(values.begin(), values.end(), [](const Value& a, const Value& b) { return a.lines > b.lines; });
      NearMiss m{&key, o, stored_value(report_.rules, key, e.slot), 0, {}};
      for (std::size_t i = 0; i < values.size() && i < kShownNear; ++i)
        m.seen.push_back({std::string(values[i].bytes.data(), values[i].bytes.size()), values[i].lines});
      out.push_back(std::move(m));
    }
  }
  // Words were gathered before entries; this puts both in the order of their rules lines.
  std::stable_sort(out.begin(), out.end(), [](const NearMiss& a, const NearMiss& b) { return a.origin->line < b.origin->line; });
  return out;
}

// Takes for granted that the field is near the entry. Against "PA9   ", the field " PA9  " gives
// "blanks" and "PA9NC " gives "begins".
std::string_view near_kind(std::string_view stored, std::string_view field) {
  return same_upper(trimmed(stored), trimmed(field)) ? "blanks" : "begins";
}

void write_near_misses(TextOut& err, std::string_view rules, const std::vector<NearMiss>& found) {
  for (const NearMiss& m : found)
    err << rules << ':' << static_cast<unsigned long long>(m.origin->line) << ": " << near_miss_text(m) << '\n';
}

}  // namespace vmsel::check
