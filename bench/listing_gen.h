#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vmsel::bench {

// A small deterministic random source, so every run measures the same bytes.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint32_t next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 7;
    s_ ^= s_ << 17;
    return static_cast<std::uint32_t>(s_ >> 16);
  }
  std::uint32_t below(std::uint32_t n) { return next() % n; }

 private:
  std::uint64_t s_;
};

// The rules a busy board's user would keep: a few dozen exclusions.
inline std::string bench_rules() {
  std::string r = ">PERSONAL 0\r\n>POSTST 5 11 14 20 27 34 41 48\r\n";
  for (const char* to : {"SMITH", "JONES", "SYSOP", "TEST", "BUYERS", "SELLER", "DX", "PACKET"})
    r += std::string("T>") + to + "\r\n";
  for (const char* ad : {"USA", "JA", "VK", "ZL"}) r += std::string("A>") + ad + "\r\n";
  for (int i = 0; i < 20; ++i) r += "F>PB" + std::to_string(i) + "XX\r\n";
  for (const char* rem : {"for sale", "wanted", "test msg", "keps", "propagation", "contest result"})
    r += std::string("R>") + rem + "\r\n";
  return r;
}

// The same rules with a budget as such a user would set it: a friend's
// call, the sysop's bulletins and a contest's results always got (the
// last two over an exclusion), a size limit and a limit on Get that the
// listing passes.
inline std::string bench_budget_rules() {
  return bench_rules() + "+F>PA1ABC\r\n+T>SYSOP\r\n+R>winter cup\r\n>MAXSIZE 25000\r\n>MAXGET 20000\r\n";
}

// One listing line in the default layout with its CR LF, about 80 bytes: a
// mix of lines that are selected, excluded by each rule, R-lines, already
// marked lines and short lines, roughly as they come in a real listing.
inline std::string bench_line(Rng& rng, std::uint32_t number) {
  static const char* const kTo[] = {"ALL", "EU", "WX", "NEWS", "SMITH", "SYSOP", "KEPS", "DX"};
  static const char* const kAd[] = {"EU", "WW", "NL", "DL", "USA", "JA"};
  static const char* const kRem[] = {"Nice weather in the north tonight",
                                     "Club meeting next Thursday 20:00",
                                     "Antenna for sale, 3 element yagi",
                                     "Propagation forecast for the week",
                                     "Re: new node in the network here",
                                     "Contest result of the winter cup"};
  std::uint32_t kind = rng.below(100);
  if (kind < 3) return "---- page " + std::to_string(number) + " ----\r\n";  // short line
  std::string s(47, ' ');
  auto put = [&s](int col, const std::string& v) { s.replace(static_cast<std::size_t>(col - 1), v.size(), v); };
  s[0] = kind < 13 ? 'R' : kind < 18 ? '*' : ' ';
  put(5, std::to_string(100000 + number % 900000).substr(1));
  if (rng.below(20) == 0) s[10] = 'P';
  char size[8];
  std::snprintf(size, sizeof size, "%5u", 200 + rng.below(30000));
  put(14, size);
  put(20, kTo[rng.below(8)]);
  put(27, kAd[rng.below(6)]);
  std::string from = rng.below(10) == 0 ? "PB" + std::to_string(rng.below(40)) + "XX"
                                        : "PA" + std::to_string(rng.below(10)) + "ABC";
  put(34, from);
  put(41, "9612" + std::to_string(10 + rng.below(18)));
  std::string rem = kRem[rng.below(6)];
  return s + rem + "\r\n";
}

// Writes `lines` lines to out; returns the bytes written.
inline std::uint64_t write_bench_listing(std::FILE* out, std::uint64_t lines, std::uint64_t seed = 1) {
  Rng rng(seed);
  std::uint64_t bytes = 0;
  for (std::uint64_t i = 0; i < lines; ++i) {
    std::string l = bench_line(rng, static_cast<std::uint32_t>(i));
    std::fwrite(l.data(), 1, l.size(), out);
    bytes += l.size();
  }
  return bytes;
}

}  // namespace vmsel::bench
