// The rules reader on arbitrary bytes: the tables stay in bounds and hold
// what an independent reading of the same text says they must.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "rules/rules.h"
#include "support/memory_files.h"
#include "support/same_rules.h"

namespace {

using vmsel::Rules;

Rules read(const std::string& raw, std::size_t chunk, vmsel::Outcome::Kind& how) {
  vmsel::testing::StringFiles files(raw, chunk);
  vmsel::DosReader in(files, 0);
  Rules r;
  how = vmsel::read_rules(in, r).kind;
  return r;
}

// A NUL byte before the Ctrl-Z (after a UTF-16 mark nothing is read):
// the rules are refused, whatever was read before it.
bool holds_nul(const std::string& raw) {
  std::string text = vmsel::fuzz::dos_decoded(raw);
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  if (text.rfind("\xFF\xFE", 0) == 0 || text.rfind("\xFE\xFF", 0) == 0) return false;
  return text.find('\0') != std::string::npos;
}

// The lines as a 255-byte fgets buffer takes them: each text line cut into
// pieces of 254 bytes, its line feed counted.
std::vector<std::string> pieces(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    std::size_t end = lf == std::string::npos ? text.size() : lf + 1;
    for (std::size_t p = start; p < end; p += vmsel::kRulesPiece)
      out.push_back(text.substr(p, std::min(vmsel::kRulesPiece, end - p)));
    start = end;
  }
  return out;
}

struct Expected {
  std::vector<std::string> to, ad, from, rem;
  std::vector<std::string> keep_to, keep_ad, keep_from, keep_rem;
  long long maxsize = 0, maxget = 0;
};

bool begins_upper(const std::string& p, const char* key) {
  const std::size_t n = std::strlen(key);
  if (p.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    char c = p[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != key[i]) return false;
  }
  return true;
}

// A limit as strtoll reads it, held at the largest or smallest, times its
// unit (B, K, KB, M, MB in any case, after blanks, ended by a blank, a tab,
// a line feed or the end; else `plain`), held again; left as it was
// without digits.
void read_limit(const std::string& rest, long long& limit, long long plain) {
  const char* start = rest.c_str();
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(start, &end, 10);
  if (end == start) return;
  std::size_t i = static_cast<std::size_t>(end - start);
  while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
  std::size_t j = i;
  std::string word;
  while (j < rest.size() && ((rest[j] >= 'a' && rest[j] <= 'z') || (rest[j] >= 'A' && rest[j] <= 'Z')))
    word += static_cast<char>(rest[j++] & ~0x20);
  const bool ended = j == rest.size() || rest[j] == ' ' || rest[j] == '\t' || rest[j] == '\n';
  long long unit = plain;
  if (ended && word == "B") unit = 1;
  if (ended && (word == "K" || word == "KB")) unit = 1024;
  if (ended && (word == "M" || word == "MB")) unit = 1024 * 1024;
  const __int128 bytes = static_cast<__int128>(v) * unit;
  limit = bytes > INT64_MAX ? INT64_MAX : bytes < INT64_MIN ? INT64_MIN : static_cast<long long>(bytes);
}

Expected expect(const std::string& raw) {
  Expected e;
  std::string text = vmsel::fuzz::dos_decoded(raw);
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);  // a byte-order mark before the first line
  // UTF-16 text: nothing is read.
  if (text.rfind("\xFF\xFE", 0) == 0 || text.rfind("\xFE\xFF", 0) == 0) return e;
  for (const std::string& p : pieces(text)) {
    if (begins_upper(p, ">MAXSIZE")) read_limit(p.substr(8), e.maxsize, 1);
    if (begins_upper(p, ">MAXGET")) read_limit(p.substr(7), e.maxget, 1024);
    const bool keep = p.size() >= 3 && p[0] == '+' && p[2] == '>';
    if (!keep && (p.size() < 2 || p[1] != '>')) continue;
    std::string value = p.substr(keep ? 3 : 2);
    if (!value.empty() && value.back() == '\n') value.pop_back();
    char key = p[keep ? 1 : 0];
    if (key >= 'a' && key <= 'z') key = static_cast<char>(key - 'a' + 'A');
    std::vector<std::string>* list = nullptr;
    if (keep)
      list = key == 'T' ? &e.keep_to : key == 'A' ? &e.keep_ad : key == 'F' ? &e.keep_from : key == 'R' ? &e.keep_rem : nullptr;
    else
      list = key == 'T' ? &e.to : key == 'A' ? &e.ad : key == 'F' ? &e.from : key == 'R' ? &e.rem : nullptr;
    if (list == nullptr || list->size() >= Rules::kSlots) continue;
    if (key == 'R') {
      value.resize(std::min<std::size_t>(value.size(), Rules::kRemarkWidth));
    } else {
      value.resize(Rules::kEntryWidth, ' ');
    }
    list->push_back(value);
  }
  return e;
}

// Six bytes and a NUL for every entry in use; untouched zeros after them.
void check_entries(const char (*table)[Rules::kEntryWidth + 1], std::int16_t count,
                   const std::vector<std::string>& want) {
  FUZZ_CHECK(count >= 0 && count <= Rules::kSlots);
  FUZZ_CHECK(static_cast<std::size_t>(count) == want.size());
  for (int i = 0; i < Rules::kSlots; ++i) {
    if (i < count) {
      FUZZ_CHECK(table[i][Rules::kEntryWidth] == '\0');
      FUZZ_CHECK(std::memcmp(table[i], want[i].data(), Rules::kEntryWidth) == 0);
    } else {
      for (int k = 0; k <= Rules::kEntryWidth; ++k) FUZZ_CHECK(table[i][k] == '\0');
    }
  }
}

void check_remarks(const char (*table)[Rules::kRemarkWidth + 1], std::int16_t count,
                   const std::vector<std::string>& want) {
  FUZZ_CHECK(count >= 0 && count <= Rules::kSlots);
  FUZZ_CHECK(static_cast<std::size_t>(count) == want.size());
  for (int i = 0; i < count; ++i) {
    const char* slot = table[i];
    FUZZ_CHECK(std::memchr(slot, '\0', Rules::kRemarkWidth + 1) != nullptr);
    FUZZ_CHECK(std::memcmp(slot, want[i].data(), want[i].size()) == 0);
    FUZZ_CHECK(slot[want[i].size()] == '\0');
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string raw(reinterpret_cast<const char*>(data), size);
  vmsel::Outcome::Kind how;
  const Rules r = read(raw, 1 << 16, how);
  if (holds_nul(raw)) {
    FUZZ_CHECK(how == vmsel::Outcome::kRulesNul);
    for (std::size_t chunk : {std::size_t{1}, std::size_t{253}}) {
      read(raw, chunk, how);
      FUZZ_CHECK(how == vmsel::Outcome::kRulesNul);
    }
    return 0;
  }
  FUZZ_CHECK(how == vmsel::Outcome::kDone || how == vmsel::Outcome::kRulesUtf16);
  const Expected e = expect(raw);
  check_entries(r.bufTO, r.aantTO, e.to);
  check_entries(r.bufAD, r.aantAD, e.ad);
  check_entries(r.bufFROM, r.aantFROM, e.from);
  check_remarks(r.bufREM, r.aantREM, e.rem);
  check_entries(r.keepTO, r.aantKeepTO, e.keep_to);
  check_entries(r.keepAD, r.aantKeepAD, e.keep_ad);
  check_entries(r.keepFROM, r.aantKeepFROM, e.keep_from);
  check_remarks(r.keepREM, r.aantKeepREM, e.keep_rem);
  FUZZ_CHECK(r.MAXSIZE == e.maxsize);
  FUZZ_CHECK(r.MAXGET == e.maxget);

  // Where the file's blocks end must not matter.
  for (std::size_t chunk : {std::size_t{1}, std::size_t{253}}) {
    vmsel::Outcome::Kind again_how;
    const Rules again = read(raw, chunk, again_how);
    FUZZ_CHECK(again_how == how);
    FUZZ_CHECK(vmsel::testing::same_rules(again, r));
  }
  return 0;
}
