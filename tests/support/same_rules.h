#pragma once

#include <cstring>

#include "rules/rules.h"

namespace vmsel::testing {

// Every part of the rules that a key fills, byte for byte: the struct's
// padding, which a copy need not keep, is no part of them.
inline bool same_rules(const Rules& a, const Rules& b) {
  for (const KeyRow& k : kKeys) {
    if (k.entries != nullptr && std::memcmp(a.*k.entries, b.*k.entries, sizeof(EntryList)) != 0) return false;
    if (k.words != nullptr && std::memcmp(a.*k.words, b.*k.words, sizeof(WordList)) != 0) return false;
    if (k.count != nullptr && a.*k.count != b.*k.count) return false;
    if (k.number != nullptr && a.*k.number != b.*k.number) return false;
    if (k.limit.bytes != nullptr && a.*k.limit.bytes != b.*k.limit.bytes) return false;
  }
  for (const ColumnRow& c : kColumns)
    if (a.*c.at != b.*c.at) return false;
  return true;
}

}  // namespace vmsel::testing
