#pragma once

#include <fcntl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "listing/pass/pass.h"
#include "listing/files/run_files.h"
#include "screen/list_window.h"
#include "screen/review.h"
#include "support/fake_device.h"
#include "support/listing_line.h"
#include "support/temp_dir.h"

namespace vmsel::testing {

// Long work told to the review, which says what it showed and stops it at
// its stop_at-th look (never for 0).
class Stopping : public ReviewWork {
 public:
  int calls = 0, stop_at = 0;
  std::vector<std::string> said;
  bool go_on(const Review& r) override {
    said.push_back(r.work);
    return ++calls != stop_at;
  }
};


// The review over the copy a real pass leaves of b.uls, by the rules of
// b.cfg, each written as a DOS file: the model driven by keys, on the
// fake device's screen. Rules made in it are decided from the listing as
// the run has it open, the first one on the line after the rules file's.
class ReviewModelTest : public ::testing::Test {
 protected:
  TempDir dir;
  FakeDevice dev;
  Console con{dev};
  ScratchFiles scratch;
  Rules rules;
  RuleOrigins origins;
  Tally tally;
  std::unique_ptr<RunFiles> rf;
  std::unique_ptr<ListWindow> window;
  std::unique_ptr<ReviewIndex> index;
  std::unique_ptr<Classifier> classifier;
  std::unique_ptr<ReviewCopy> copy;
  Review r;

  void load(const std::string& cfg, const std::string& uls, bool fresh = false) {
    rules = {};
    origins = {};
    tally = {};
    write_file("b.cfg", dos(cfg));
    write_file("b.uls", dos(uls));
    read_cfg("b.cfg", rules, origins);
    dev.screen_shown = false;
    copy.reset();
    rf = std::make_unique<RunFiles>(real_files(), scratch, "b.uls");
    window = std::make_unique<ListWindow>(con);
    index = std::make_unique<ReviewIndex>(rules, fresh);
    LineSink* const sinks[] = {index.get(), window.get()};
    ASSERT_FALSE(listing_pass(*rf, rules, sinks, tally, index.get()).failed());
    classifier = std::make_unique<Classifier>(rules);
    const int next = static_cast<int>(std::count(cfg.begin(), cfg.end(), '\n')) + 1;
    copy = std::make_unique<ReviewCopy>(real_files(), rf->temp.fd.get(), *index, *classifier,
                                        ReviewCopy::Explained{rules, origins, "b.cfg"},
                                        ReadAgain{&rf->listing, fresh, next});
    r = start_review(*copy, tally, rules.MAXGET);
    r.rules_name = "b.cfg";
  }

  static void read_cfg(const char* name, Rules& into, RuleOrigins& from) {
    OwnedFd fd(real_files(), real_files().open(name, O_RDONLY));
    DosReader in(real_files(), fd.get());
    OriginRecorder recorder(from);
    read_rules(in, into, &recorder);
  }

  void keys(std::initializer_list<int> ks, ReviewWork* work = nullptr) {
    for (int k : ks) review_key(r, *copy, k, work);
  }
  void type(const std::string& text) {
    for (char c : text) review_key(r, *copy, static_cast<unsigned char>(c));
  }
};

}  // namespace vmsel::testing
