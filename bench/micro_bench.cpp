// Microbenchmarks of the paths every keystroke takes: the number formats, the cell write of the
// toolkit, and a whole frame sent by the terminal back end into a pseudo-terminal.

#include <benchmark/benchmark.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "console/console.h"
#include "console/memory_backend.h"
#include "console/number_format.h"
#include "console/terminal_backend.h"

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

// Two screens that differ in every cell, so each present() sends a whole frame: the title
// screen's shade in light blue, and a grey menu box full of letters.
depot::ScreenCells frame(bool second) {
  depot::ScreenCells cells{};
  for (std::size_t i = 0; i < cells.size(); ++i) {
    cells[i] =
        second ? depot::Cell{static_cast<std::uint8_t>('A' + i % 26), 112} : depot::Cell{0xB0, 9};
  }
  return cells;
}

// The terminal back end writes to standard output; for the benchmark that is the slave side of a
// pseudo-terminal of 80x25 whose master a thread reads empty, as a terminal emulator would.
void terminalWholeFrame(benchmark::State& state) {
  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    state.SkipWithError("openpty failed");
    return;
  }
  std::atomic<bool> done{false};
  std::atomic<long long> received{0};
  std::thread reader([&] {
    char buffer[65536];
    while (!done) {
      const ssize_t got = read(master, buffer, sizeof buffer);
      if (got <= 0)
        break;
      received += got;
    }
  });
  std::cout.flush();
  std::fflush(stdout);
  const int savedIn = dup(STDIN_FILENO);
  const int savedOut = dup(STDOUT_FILENO);
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  long long sent = 0;
  {
    depot::TerminalBackend backend;
    const depot::ScreenCells first = frame(false);
    const depot::ScreenCells second = frame(true);
    depot::CursorState cursor;
    backend.present(first, cursor);
    std::fflush(stdout);
    const long long before = received;
    bool flip = false;
    for (auto _ : state) {
      flip = !flip;
      backend.present(flip ? second : first, cursor);
    }
    std::fflush(stdout);
    // The reader may still be behind; wait until the last frame has been read.
    for (long long last = -1; last != received;) {
      last = received;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    sent = received - before;
    backend.restore();
  }
  std::fflush(stdout);
  dup2(savedIn, STDIN_FILENO);
  dup2(savedOut, STDOUT_FILENO);
  close(savedIn);
  close(savedOut);
  done = true;
  close(slave);  // the reader's read() ends with the last slave descriptor
  reader.join();
  close(master);
  state.counters["bytes_per_frame"] =
      benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kAvgIterations);
}
BENCHMARK(terminalWholeFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
