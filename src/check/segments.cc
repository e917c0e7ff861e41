/*
 * Folds pieces into a running hash that end_segment stores and restarts, so each segment is hashed
 * by itself.
 */
#include "check/segments.h"

namespace vmsel::check {

bool Segments::add(std::string_view piece) {
  constexpr std::uint64_t kPrime = 1099511628211ull;
  for (const char c : piece) hash_ = (hash_ ^ static_cast<unsigned char>(c)) * kPrime;
  ++pieces_;
  bytes_ += piece.size();
  // A piece is never split, so a segment may run past kBytes.
  return (pieces_ >= kPieces || bytes_ >= kBytes) && end_segment();
}

bool Segments::finish() { return pieces_ > 0 && end_segment(); }

bool Segments::end_segment() {
  hashes_.push_back(hash_);
  hash_ = kBasis;
  pieces_ = bytes_ = 0;
  return true;
}

}  // namespace vmsel::check
