// Ctrl-R over a history file of 10,000 lines: from the key to the painted search, the query
// typed, the oldest line found (every line read and looked at), closed with Esc; bound 50 ms.
// Each round starts as a new line does, so the file is read again every time. Measured on a
// scripted machine, the keys waiting in the BIOS buffer.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "persist/shipped_image.h"
#include "platform/bios.h"
#include "platform/machine.h"
#include "shell/history_file.h"
#include "shell/line_editor.h"
#include "state/data_block.h"
#include "tests/testkit/scripted_host.h"

namespace qel {
namespace {

constexpr uint8_t kCtrlR = 0x12;
constexpr uint16_t kCtrlRWord = 0x1312, kEsc = 0x011B;
constexpr int kFileLines = 10'000;
constexpr std::string_view kQuery = "oldest";

struct LongHistory {
  LongHistory() {
    std::string text = "grep -r oldest-line .\n";
    for (int k = 1; k < kFileLines; ++k) text += "make target-" + std::to_string(k) + " -j4\n";
    files.Write("history", text);
    d->Image = ShippedImage();
    d->Console.CommandScreenAttribute = &d->Image.CommandScreenColor;
    bios::SetCursor(tm.m(), ScreenPos(5, 17));
    d->Console.CursorPos = d->Line.LineStart = d->Line.LineEnd = ScreenPos(5, 17);
  }
  static MachineConfig Config(const testkit::TempDir& files) {
    MachineConfig config;
    config.environment = {"QEL_HISTFILE=" + files.File("history")};
    return config;
  }
  testkit::TempDir files;
  testkit::TestMachine tm{Config(files)};
  std::unique_ptr<DataBlock> d = std::make_unique<DataBlock>();
};

void CtrlRFindsTheOldestLine(benchmark::State& state) {
  LongHistory h;
  Machine& m = h.tm.m();
  for (auto _ : state) {
    state.PauseTiming();
    ResetRecall(*h.d);
    StoreKeyWord(m, KeyWord(kCtrlRWord));
    for (char ch : kQuery) StoreKeyWord(m, KeyWord(static_cast<uint8_t>(ch)));
    StoreKeyWord(m, KeyWord(kEsc));
    state.ResumeTiming();
    benchmark::DoNotOptimize(ControlKey(m, *h.d, kCtrlR));
    m.Present();
  }
}
BENCHMARK(CtrlRFindsTheOldestLine)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qel

BENCHMARK_MAIN();
