#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vmsel::check {

// A text as it was read, piece by piece, kept as one hash for each of its
// segments: a segment ends after kPieces pieces or kBytes bytes, whichever
// comes first, so where they end depends on the text alone. A second
// reading of a file compares its segments with the first's as each ends,
// so what it writes of a segment can wait, in little memory, until that
// segment is known to be the text the first reading saw.
class Segments {
 public:
  static constexpr std::size_t kPieces = 1024;
  static constexpr std::size_t kBytes = std::size_t{1} << 16;

  // Adds a piece; true when it ends a segment, whose hash is then the
  // last of hashes().
  bool add(std::string_view piece);
  // Ends the segment begun, if there is one: true when there was.
  bool finish();
  const std::vector<std::uint64_t>& hashes() const { return hashes_; }

 private:
  static constexpr std::uint64_t kBasis = 14695981039346656037ull;  // FNV-1a's

  bool end_segment();

  std::vector<std::uint64_t> hashes_;
  std::uint64_t hash_ = kBasis;
  std::size_t pieces_ = 0, bytes_ = 0;  // of the segment begun
};

}  // namespace vmsel::check
