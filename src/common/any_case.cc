/*
 * Settles which file name to open by trying the typed one first and scanning its directory only
 * when that does not exist. The scan counts every entry that matches but for case while keeping
 * just a few names, so the count, not the list, decides between one substitute and a hint.
 */
#include "common/any_case.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "common/ascii.h"

namespace vmsel {

namespace {

bool same_but_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  return true;
}

}  // namespace

std::string near_names_hint(std::vector<std::string> names, std::size_t count) {
  if (count < 2) return "";
  std::sort(names.begin(), names.end());
  const std::size_t shown = std::min(names.size(), kHintNames);
  std::string out = "; did you mean ";
  for (std::size_t i = 0; i < shown; ++i) {
    // The "or" joins the last name only when all are shown: with 7 matches, five names stand with
    // commas and "or 2 others" follows.
    if (i > 0) out += i + 1 == shown && shown == count ? " or " : ", ";
    out += names[i];
  }
  if (count > shown) {
    const std::size_t more = count - shown;
    out += " or " + std::to_string(more) + (more == 1 ? " other" : " others");
  }
  return out + "?";
}

NameFound name_in_any_case(FileOps& files, const std::string& typed) {
  NameFound found{typed, ""};
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link counts as found; errors other than
  // ENOENT also keep the typed name.
  if (files.lstat(typed.c_str(), &st) == 0 || errno != ENOENT) return found;
  std::string dir, base;
  split_path(typed, dir, base);
  if (base.empty()) return found;
  // The directory part as typed, to be put before a name found.
  const std::string prefix = typed.substr(0, typed.size() - base.size());
  OwnedFd fd(files, files.open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return found;
  // The names kept are few, however many the directory holds.
  std::vector<std::string> near;
  std::size_t count = 0;
  (void)files.scan_dir(fd.get(), [&](const char* name) {
    if (!same_but_case(name, base) || base == name) return;
    ++count;
    if (near.size() < kHintNames + 1) near.push_back(prefix + name);
  });
  // Copied out before near is moved from below.
  if (count == 1) found.name = near.front();
  found.hint = near_names_hint(std::move(near), count);
  return found;
}

}  // namespace vmsel
