// The classifier alone, on generated lines under a realistic rules file.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "listing/decide/classify.h"
#include "listing_gen.h"
#include "rules/rules.h"
#include "support/memory_files.h"

namespace {

// The rules without (0) or with (1) the budget's keys.
vmsel::Rules bench_rules_parsed(bool budget) {
  vmsel::testing::StringFiles files(budget ? vmsel::bench::bench_budget_rules() : vmsel::bench::bench_rules());
  vmsel::DosReader in(files, 0);
  vmsel::Rules r;
  vmsel::read_rules(in, r);
  return r;
}

void BM_Classify(benchmark::State& state) {
  const vmsel::Rules rules = bench_rules_parsed(state.range(0) != 0);
  vmsel::bench::Rng rng(7);
  std::vector<std::string> lines;
  std::size_t bytes = 0;
  for (std::uint32_t i = 0; i < 10000; ++i) {
    std::string l = vmsel::bench::bench_line(rng, i);
    l.erase(l.size() - 2, 1);  // as read: the carriage return is gone
    bytes += l.size();
    lines.push_back(std::move(l));
  }
  vmsel::Classifier classifier(rules);
  for (auto _ : state) {
    int selected = 0;
    for (const std::string& l : lines) selected += classifier.verdict(l).category == vmsel::kSelected;
    benchmark::DoNotOptimize(selected);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_Classify)->Arg(0)->Arg(1);

// The hard case for a remark search: a hundred words alike but for their
// last two bytes, and a remark of 64 KiB that nearly matches each
// everywhere.
void BM_ClassifyNearMatches(benchmark::State& state) {
  vmsel::Rules rules;
  for (char x = 'b'; x <= 'k'; ++x)
    for (char y = 'b'; y <= 'k'; ++y) {
      const std::string word = std::string(18, 'a') + x + y;
      word.copy(rules.bufREM[rules.aantREM++], word.size());
    }
  const std::string line = std::string(47, ' ') + std::string(64 * 1024, 'a') + "\n";
  vmsel::Classifier classifier(rules);
  for (auto _ : state) benchmark::DoNotOptimize(classifier.verdict(line).category);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(line.size()));
}
BENCHMARK(BM_ClassifyNearMatches);

}  // namespace
