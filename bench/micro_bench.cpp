// Microbenchmarks of the paths every keystroke takes: the number formats, the cell write of the
// toolkit, and a whole frame sent by the terminal back end into a pseudo-terminal.

#include <benchmark/benchmark.h>

#include <string>

#include "console/console.h"
#include "console/memory_backend.h"
#include "console/number_format.h"

namespace {

void formatNumberPrice(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(depot::formatNumber("#####.##", 1234.567));
}
BENCHMARK(formatNumberPrice);

void formatNumberTotal(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(depot::formatNumber("########.##", -98765.4321));
}
BENCHMARK(formatNumberTotal);

void numberTextCash(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(depot::numberText(1500.5f));
}
BENCHMARK(numberTextCash);

void numberTextSmall(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(depot::numberText(0.000123f));
}
BENCHMARK(numberTextSmall);

void parseNumberField(benchmark::State& state) {
  const std::string text = "  1234.56";
  for (auto _ : state)
    benchmark::DoNotOptimize(depot::parseNumber(text));
}
BENCHMARK(parseNumberField);

void printAtWholeLine(benchmark::State& state) {
  depot::MemoryBackend backend;
  depot::Console console(backend);
  const std::string line(80, '\xCD');  // a row of double lines, as a frame is drawn
  for (auto _ : state) {
    console.printAt(1, 5, line, 112);
    benchmark::DoNotOptimize(console.cells().data());
  }
}
BENCHMARK(printAtWholeLine);

}  // namespace

BENCHMARK_MAIN();
