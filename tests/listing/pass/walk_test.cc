// The one loop over a listing: what each of its sinks is told, and when.
#include "listing/pass/walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/dos_text.h"
#include "support/listing_line.h"
#include "support/memory_files.h"

namespace vmsel {
namespace {

// Writes down every event it is told, as "name: event".
class Recording : public LineSink {
 public:
  // The log is held by reference and shared, so two recorders given one vector interleave their
  // entries and a test can compare the order across sinks. The vector has to outlive them.
  Recording(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  bool lines_wanted = true;
  bool rest_wanted = false;
  // Counts down once for each piece. Set to 1, the first piece brings it to 0 and on_rest answers
  // that no more is wanted; the default is too large to reach 0 here.
  std::size_t rest_pieces_wanted = ~std::size_t{0};
  // 0 matches no line, since numbers start at 1.
  std::uint64_t stop_at = 0;   // on_line says stop at this line
  std::uint64_t note = 0;      // noted in the view for the sinks after
  std::vector<std::uint64_t> seen_notes;

  void begin() override { log_.push_back(name_ + ": begin"); }
  bool on_line(LineView& line, const Verdict&, std::uint32_t) override {
    log_.push_back(name_ + ": line " + std::to_string(line.number) + (line.whole ? "" : " (not whole)"));
    // Read before the next line overwrites it, so seen_notes holds what an earlier sink left in
    // the view and not this sink's own note.
    seen_notes.push_back(line.copy_at);
    if (note != 0) line.copy_at = note + line.number;
    return line.number != stop_at;
  }
  bool wants_lines() const override { return lines_wanted; }
  bool wants_rest() const override { return rest_wanted; }
  bool on_rest(std::string_view piece) override {
    log_.push_back(name_ + ": rest " + std::to_string(piece.size()));
    return --rest_pieces_wanted > 0;
  }
  void rest_done() override { log_.push_back(name_ + ": rest done"); }
  // Counted and kept out of the log, so the tests that compare a whole log need not know when the
  // buffer moves.
  void lines_moving() override { ++moving; }
  void end() override { log_.push_back(name_ + ": end"); }
  int moving = 0;

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

std::string line(int n) {
  testing::LineFields f;
  f.rem = "Message " + std::to_string(n);
  return testing::dos(testing::make_line(f));
}

// Builds the whole chain over an in-memory listing: StringFiles, DosReader, LineReader, then
// walk_listing with empty rules. The tally and counts are dropped, as these tests look only at
// what the sinks were told.
void walk(const std::string& listing, Sinks sinks, std::size_t chunk = 1 << 16) {
  testing::StringFiles in(listing, chunk);
  DosReader reader(in, 0);
  LineReader lines(reader);
  const Rules rules;
  const Classifier classifier(rules);
  Tally tally;
  LineCounts counts;
  walk_listing(lines, classifier, Decide::kCategory, sinks, tally, counts);
}

TEST(Walk, EverySinkIsToldEveryLineInTheirOrder) {
  std::vector<std::string> log;
  Recording a("a", log), b("b", log);
  a.note = 1000;
  LineSink* const sinks[] = {&a, &b};
  walk(line(1) + line(2), sinks);
  EXPECT_EQ(log, (std::vector<std::string>{"a: begin", "b: begin", "a: line 1", "b: line 1", "a: line 2",
                                            "b: line 2", "a: end", "b: end"}));
  // What the first noted in the view, the second saw.
  EXPECT_EQ(b.seen_notes, (std::vector<std::uint64_t>{1001, 1002}));
}

TEST(Walk, ASinkThatSaysStopEndsTheWalkOnceAllHaveTheLine) {
  std::vector<std::string> log;
  Recording a("a", log), b("b", log);
  a.stop_at = 2;
  LineSink* const sinks[] = {&a, &b};
  walk(line(1) + line(2) + line(3), sinks);
  EXPECT_EQ(log, (std::vector<std::string>{"a: begin", "b: begin", "a: line 1", "b: line 1", "a: line 2",
                                            "b: line 2", "a: end", "b: end"}));
}

TEST(Walk, TheRestOfALongLineGoesToTheSinksThatWantItWhileOneDoes) {
  // One blank, kHeadBytes + 200000 letters, CR and LF. Past the head remain 200001 letters, the CR
  // and the LF; without the CR that is 200002 bytes, so the LF counts as part of the rest.
  const std::string long_line = " " + std::string(LineReader::kHeadBytes + 200000, 'x') + "\r\n";
  std::vector<std::string> log;
  Recording a("a", log), b("b", log), c("c", log);
  a.rest_wanted = c.rest_wanted = true;
  a.rest_pieces_wanted = 1;
  LineSink* const sinks[] = {&a, &b, &c};
  walk(long_line + line(2), sinks);
  std::size_t a_pieces = 0, c_pieces = 0, rest_bytes = 0;
  for (const std::string& e : log) {
    // "rest done" shares the prefix and has to be left out; for c its text would also make stoul
    // throw.
    if (e.rfind("a: rest ", 0) == 0 && e != "a: rest done") ++a_pieces;
    if (e.rfind("c: rest ", 0) == 0 && e != "c: rest done") {
      ++c_pieces;
      rest_bytes += std::stoul(e.substr(8));
    }
    EXPECT_NE(e.rfind("b: rest", 0), 0u) << "b never asked for the rest";
  }
  EXPECT_GT(a_pieces, 1u) << "told as long as c wants more";
  EXPECT_EQ(a_pieces, c_pieces);
  EXPECT_EQ(rest_bytes, long_line.size() - 1 - LineReader::kHeadBytes);  // the CR dropped
  // Entries 0 to 2 are the three begins, so entry 3 is the first sink's first line.
  EXPECT_EQ(log[3], "a: line 1 (not whole)");
  EXPECT_NE(std::find(log.begin(), log.end(), "a: rest done"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "c: rest done"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "c: line 2"), log.end());
}

// A sink with nothing to do for lines (the list window without a screen)
// is told the walk's begin and end and when the lines move, and no line
// nor the rest of one; the others are told as ever.
TEST(Walk, ASinkThatWantsNoLinesIsToldAllButThem) {
  const std::string long_line = " " + std::string(LineReader::kHeadBytes + 1000, 'x') + "\r\n";
  std::vector<std::string> log;
  Recording a("a", log), b("b", log);
  // a also asks for the rest below, which shows that wanting no lines outweighs it.
  a.lines_wanted = false;
  a.rest_wanted = b.rest_wanted = true;
  LineSink* const sinks[] = {&a, &b};
  std::string listing = long_line;
  for (int i = 2; i <= 2000; ++i) listing += line(i);
  walk(listing, sinks, 4096);
  std::vector<std::string> a_log, b_lines;
  for (const std::string& e : log) {
    if (e.rfind("a: ", 0) == 0) a_log.push_back(e);
    if (e.rfind("b: line ", 0) == 0) b_lines.push_back(e);
  }
  EXPECT_EQ(a_log, (std::vector<std::string>{"a: begin", "a: end"}));
  EXPECT_EQ(b_lines.size(), 2000u);
  EXPECT_NE(std::find(log.begin(), log.end(), "b: rest done"), log.end());
  EXPECT_GT(a.moving, 1);
  EXPECT_EQ(a.moving, b.moving);
}

TEST(Walk, EverySinkIsToldWhenTheLinesMove) {
  std::vector<std::string> log;
  Recording a("a", log), b("b", log);
  LineSink* const sinks[] = {&a, &b};
  std::string listing;
  for (int i = 1; i <= 2000; ++i) listing += line(i);
  walk(listing, sinks, 4096);
  // Only more than one move is asked for, as the exact count hangs on the buffering; what matters
  // is that both sinks get the same count.
  EXPECT_GT(a.moving, 1);
  EXPECT_EQ(a.moving, b.moving);
}

}  // namespace
}  // namespace vmsel
