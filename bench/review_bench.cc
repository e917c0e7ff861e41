// The review over a large listing: review_bench LISTING RULES [TEXT]
// runs the pass as VMSEL41b --review does (without a screen), then times
// the keys End, Home, and a search for TEXT (by default one found in no
// line, so the whole copy is read) both ways, a rule made of the current
// line's sender and taken back (each deciding every line again), a redraw
// on a 200 x 60 screen, and prints the peak memory. Run where
// "TEMP.$$$" may be made; the listing is not replaced.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "common/dos_text.h"
#include "common/file_ops.h"
#include "common/scratch_files.h"
#include "console/console.h"
#include "console/headless_device.h"
#include "console/keys.h"
#include "listing/decide/explain.h"
#include "listing/pass/pass.h"
#include "listing/review/review_copy.h"
#include "rules/rules.h"
#include "screen/list_window.h"
#include "screen/review.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vmsel;
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s LISTING RULES [TEXT]\n", argv[0]);
    return 2;
  }
  const std::string text = argc == 4 ? argv[3] : "no line holds this";
  FileOps& files = real_files();
  Rules rules;
  RuleOrigins origins;
  {
    OwnedFd fd(files, files.open(argv[2], O_RDONLY));
    if (!fd.valid()) return std::perror(argv[2]), 1;
    DosReader in(files, fd.get());
    OriginRecorder recorder(origins);
    read_rules(in, rules, &recorder);
  }
  HeadlessDevice dev;
  Console con(dev);
  ScratchFiles scratch;
  RunFiles rf(files, scratch, argv[1]);
  ListWindow window(con);
  ReviewIndex index(rules, false);
  LineSink* const sinks[] = {&index, &window};
  Tally tally;
  auto t = Clock::now();
  if (const Outcome o = listing_pass(rf, rules, sinks, tally, &index); o.kind != Outcome::kDone) {
    std::fprintf(stderr, "the pass failed\n");
    scratch.remove_all(files);
    return 1;
  }
  std::printf("pass of %llu lines: %.0f ms\n", static_cast<unsigned long long>(index.lines()), ms_since(t));
  const Classifier classifier(rules);
  ReviewCopy copy(files, rf.temp.fd.get(), index, classifier, {rules, origins, argv[2]}, {&rf.listing, false, 1});
  Review r = start_review(copy, tally, rules.MAXGET);
  r.rules_name = argv[2];
  auto key = [&](const char* name, auto press) {
    const auto at = Clock::now();
    press();
    draw_review(con, r);
    std::printf("%-8s %7.1f ms  (line %llu%s%s)\n", name, ms_since(at), static_cast<unsigned long long>(r.current),
                r.notice.empty() ? "" : ": ", r.notice.c_str());
  };
  key("End", [&] { review_key(r, copy, kKeyEnd); });
  key("Home", [&] { review_key(r, copy, kKeyHome); });
  key("search", [&] {
    review_key(r, copy, '/');
    for (char c : text) review_key(r, copy, static_cast<unsigned char>(c));
    review_key(r, copy, '\r');
  });
  key("again", [&] { review_key(r, copy, 'n'); });
  key("back", [&] { review_key(r, copy, 'N'); });
  key("PgDn", [&] { review_key(r, copy, kKeyPageDown); });
  key("next x", [&] { review_key(r, copy, 'x'); });
  // A rule from the current line's sender: every line decided again.
  key("rule", [&] {
    review_key(r, copy, '-');
    review_key(r, copy, 'f');
  });
  key("undo", [&] { review_key(r, copy, 'u'); });
  resize(con.screen, 200, 60);
  fit_review(r, copy, 200, 60);
  key("200x60", [] {});
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  std::printf("peak memory (max RSS): %ld KB\n", use.ru_maxrss);
  scratch.remove_all(files);
  return 0;
}
