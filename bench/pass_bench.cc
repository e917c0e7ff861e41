// The listing pass and the replacement on generated listings: real files in
// a temporary directory, the fake device (so the 3 s pause is not in it).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "listing/pass/pass.h"
#include "listing/files/replace.h"
#include "listing_gen.h"
#include "rules/rules.h"
#include "screen/list_window.h"
#include "support/fake_device.h"
#include "support/memory_files.h"
#include "support/temp_dir.h"

namespace {

using namespace vmsel;

void BM_PassAndReplace(benchmark::State& state) {
  testing::TempDir dir;
  const auto lines = static_cast<std::uint64_t>(state.range(0));
  std::FILE* f = std::fopen("original.uls", "wb");
  const std::uint64_t bytes = bench::write_bench_listing(f, lines);
  std::fclose(f);
  // The second argument: 1 for the rules with the budget's keys.
  testing::StringFiles rf(state.range(1) != 0 ? bench::bench_budget_rules() : bench::bench_rules());
  DosReader rin(rf, 0);
  Rules rules;
  read_rules(rin, rules);

  for (auto _ : state) {
    // Each round starts from the unmarked listing.
    state.PauseTiming();
    std::filesystem::copy_file("original.uls", "board.uls", std::filesystem::copy_options::overwrite_existing);
    testing::FakeDevice dev;
    Console con(dev);
    ListWindow list(con);
    window(con, 1, 3, 80, 22);
    ScratchFiles scratch;
    RunFiles rf(real_files(), scratch, "board.uls");
    Tally tally;
    state.ResumeTiming();
    if (listing_pass(rf, rules, list, tally).failed() || replace_listing(rf).failed()) {
      state.SkipWithError("the run ended with an error");
      break;
    }
    benchmark::DoNotOptimize(tally.getBYTES);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines));
}
BENCHMARK(BM_PassAndReplace)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
