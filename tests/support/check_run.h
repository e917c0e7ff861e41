#pragma once

#include <string>
#include <vector>

#include "check/check_main.h"
#include "check/text_out.h"
#include "common/file_ops.h"

namespace vmsel::check {

// What vmsel-check printed and its status, run in-process.
struct Result {
  int status;
  std::string out, err;
};

// vmsel-check with the arguments after its name, on the file layer given,
// in a UTF-8 locale or not.
inline Result check(std::vector<const char*> args, FileOps& files = real_files(), bool utf8 = true) {
  args.insert(args.begin(), "vmsel-check");
  Result r;
  {
    TextOut out(r.out), err(r.err);
    r.status = check_main(static_cast<int>(args.size()), args.data(), files, out, err, utf8);
  }
  return r;
}

}  // namespace vmsel::check
