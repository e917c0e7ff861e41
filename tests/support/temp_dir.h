#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vmsel::testing {

// A fresh directory under /tmp, removed with everything in it at the end
// of its scope.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& prefix = "vmsel-test") {
    std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
    path_ = mkdtemp(tmpl.data());
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // A fresh directory inside, for one of several runs.
  std::filesystem::path sub(const std::string& name) const {
    std::filesystem::path d = path_ / name;
    std::filesystem::create_directories(d);
    return d;
  }

 private:
  std::filesystem::path path_;
};

// A fresh directory, made the current one for the test's lifetime (the
// program keeps "TEMP.$$$" in the current directory).
class TempDir {
 public:
  TempDir() : old_(std::filesystem::current_path()) { std::filesystem::current_path(dir_.path()); }
  ~TempDir() { std::filesystem::current_path(old_); }
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  ScratchDir dir_;
  std::filesystem::path old_;
};

inline void write_file(const std::filesystem::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary);
  out << data;
}

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in dir, sorted, as one string "a b c".
inline std::string names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : " ") + n;
  return out;
}

}  // namespace vmsel::testing
