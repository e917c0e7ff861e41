// The rules reader on arbitrary bytes: the tables stay in bounds and hold
// what an independent reading of the same text says they must.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "rules/rules.h"
#include "support/memory_files.h"

namespace {

using vmsel::Rules;

Rules read(const std::string& raw, std::size_t chunk) {
  vmsel::testing::StringFiles files(raw, chunk);
  vmsel::DosReader in(files, 0);
  Rules r;
  vmsel::read_rules(in, r);
  return r;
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
};

Expected expect(const std::string& raw) {
  Expected e;
  std::string text = vmsel::fuzz::dos_decoded(raw);
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);  // a byte-order mark before the first line
  for (const std::string& p : pieces(text)) {
    if (p.size() < 2 || p[1] != '>') continue;
    std::string value = p.substr(2);
    if (!value.empty() && value.back() == '\n') value.pop_back();
    char key = p[0];
    if (key >= 'a' && key <= 'z') key = static_cast<char>(key - 'a' + 'A');
    std::vector<std::string>* list = key == 'T' ? &e.to : key == 'A' ? &e.ad : key == 'F' ? &e.from : key == 'R' ? &e.rem : nullptr;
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

void check_remarks(const Rules& r, const std::vector<std::string>& want) {
  FUZZ_CHECK(r.aantREM >= 0 && r.aantREM <= Rules::kSlots);
  FUZZ_CHECK(static_cast<std::size_t>(r.aantREM) == want.size());
  for (int i = 0; i < r.aantREM; ++i) {
    const char* slot = r.bufREM[i];
    FUZZ_CHECK(std::memchr(slot, '\0', Rules::kRemarkWidth + 1) != nullptr);
    FUZZ_CHECK(std::memcmp(slot, want[i].data(), want[i].size()) == 0);
    FUZZ_CHECK(slot[want[i].size()] == '\0');
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string raw(reinterpret_cast<const char*>(data), size);
  const Rules r = read(raw, 1 << 16);
  const Expected e = expect(raw);
  check_entries(r.bufTO, r.aantTO, e.to);
  check_entries(r.bufAD, r.aantAD, e.ad);
  check_entries(r.bufFROM, r.aantFROM, e.from);
  check_remarks(r, e.rem);

  // Where the file's blocks end must not matter.
  for (std::size_t chunk : {std::size_t{1}, std::size_t{253}}) {
    const Rules again = read(raw, chunk);
    FUZZ_CHECK(std::memcmp(&again, &r, sizeof r) == 0);
  }
  return 0;
}
