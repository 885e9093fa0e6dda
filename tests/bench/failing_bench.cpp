// A benchmark that always reports an error: its process must exit 1 for the benchmarks' CTest
// runs to catch a wrong answer.
#include <benchmark/benchmark.h>

#include "Main.h"

namespace {
void BM_ReportsAnError(benchmark::State& state) {
    for (auto _ : state) {
    }
    state.SkipWithError("a wrong answer");
}
void BM_Passes(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(state.iterations());
}
BENCHMARK(BM_ReportsAnError);
BENCHMARK(BM_Passes);
}  // namespace

int main(int argc, char** argv) { return vexalbench::RunBenchmarks(argc, argv); }
