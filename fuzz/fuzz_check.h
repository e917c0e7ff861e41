#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/file_ops.h"
#include "support/listing_line.h"

// A broken promise is a crash, so libFuzzer keeps the input that caused it.
#define FUZZ_CHECK(cond)                                                          \
  do {                                                                            \
    if (!(cond)) {                                                                \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                               \
    }                                                                             \
  } while (0)

namespace vmsel::fuzz {

// What a DOS text file holds as lines: everything before the first Ctrl-Z,
// with every carriage return gone.
inline std::string dos_decoded(std::string_view raw) {
  std::string out;
  for (char c : raw) {
    if (c == 26) break;
    if (c != '\r') out += c;
  }
  return out;
}

// Every line feed written as carriage return and line feed.
inline std::string dos_encoded(std::string_view text) { return testing::dos(text); }

// Collects what is written to any descriptor, taking at most `chunk` bytes a
// call, so short writes happen where a real disk or pipe would make them.
class MemorySink : public FileOps {
 public:
  explicit MemorySink(std::size_t chunk) : chunk_(chunk) {}
  ssize_t write(int, const void* b, size_t n) override {
    std::size_t k = n < chunk_ ? n : chunk_;
    data.append(static_cast<const char*>(b), k);
    return static_cast<ssize_t>(k);
  }
  std::string data;

 private:
  std::size_t chunk_;
};

}  // namespace vmsel::fuzz
