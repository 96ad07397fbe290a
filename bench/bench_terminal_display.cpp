// The terminal picture of a flood of output: one Present with 2000 rows scrolled off since the
// last picture (as many as the machine keeps for one picture), each a line of text in the
// PC's grey on black, and one with a single row, as a program printing line by line gives.
// Composed only (no terminal), so what is measured is the display's own work.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "host/terminal_display.h"
#include "platform/frame.h"

namespace qel {
namespace {

struct Flood {
  explicit Flood(int rows) : scrolled(static_cast<size_t>(rows) * kRowBytes) {
    for (int i = 0; i < kScreenCells; ++i) CellRun(cells.data())[i].Set(' ', 0x07);
    for (int r = 0; r < rows; ++r) {
      std::string line = "{x:" + std::to_string(r) + "} lorem ipsum dolor sit amet, consectetur adipiscing elit";
      line.resize(60 + r % 20, 'x');
      for (int col = 0; col < kScreenCols; ++col) {
        uint8_t ch = static_cast<uint8_t>(col < static_cast<int>(line.size()) ? line[col] : ' ');
        CellRef(scrolled.data() + CellOffset(r, col)).Set(ch, 0x07);
      }
    }
    frame.cells = cells.data();
    frame.scrolled_rows = scrolled.data();
    frame.scrolled_count = rows;
  }
  std::vector<uint8_t> cells = std::vector<uint8_t>(kScreenBytes);
  std::vector<uint8_t> scrolled;
  Frame frame;
};

void Present(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  Flood flood(rows);
  TerminalDisplay display(-1);
  Frame first = flood.frame;
  first.scrolled_count = 0;
  display.Present(first);
  size_t bytes = 0;
  for (auto _ : state) {
    // The rows on the screen change every time, as they do in a flood.
    flood.cells[0] ^= 1;
    display.Present(flood.frame);
    bytes += display.LastOutput().size();
  }
  state.SetItemsProcessed(state.iterations() * rows);
  state.counters["bytes_per_row"] = static_cast<double>(bytes) / static_cast<double>(state.iterations() * rows);
}
BENCHMARK(Present)->Arg(2000)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qel

BENCHMARK_MAIN();
