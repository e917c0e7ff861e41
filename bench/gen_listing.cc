// Writes a generated listing and its rules: gen_listing LINES LISTING RULES
#include <cstdio>
#include <cstdlib>

#include "listing_gen.h"

// Generates the listing from a fixed seed, so equal LINES give equal bytes in both files.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s LINES LISTING RULES\n", argv[0]);
    return 2;
  }
  std::FILE* listing = std::fopen(argv[2], "wb");
  std::FILE* rules = std::fopen(argv[3], "wb");
  if (listing == nullptr || rules == nullptr) {
    std::perror("gen_listing");
    return 1;
  }
  // LINES without leading digits parses as 0, giving an empty listing.
  vmsel::bench::write_bench_listing(listing, std::strtoull(argv[1], nullptr, 10));
  const std::string r = vmsel::bench::bench_rules();
  std::fwrite(r.data(), 1, r.size(), rules);
  // Closing flushes buffered bytes, so a failure of that last write exits 1.
  return std::fclose(listing) == 0 && std::fclose(rules) == 0 ? 0 : 1;
}
