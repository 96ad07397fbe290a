// The recall screen with a full ring (ten entries of 62 characters, run over the ring's end, so
// that F8 compacts it): from F8 to the painted window with the newest entry previewed, and each
// step with Left, each well under a millisecond. Measured on a scripted machine, keys waiting
// in the BIOS buffer; the window is closed with Esc in every round.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "persist/shipped_image.h"
#include "platform/bios.h"
#include "platform/machine.h"
#include "state/data_block.h"
#include "state/history.h"
#include "shell/recall.h"
#include "tests/testkit/scripted_host.h"

namespace qel {
namespace {

constexpr uint16_t kEsc = 0x011B, kLeft = 0x4B00;
constexpr int kStepsPerRound = 14;  // with Esc, what the BIOS buffer holds

struct FullRing {
  FullRing() {
    d->Image = ShippedImage();
    d->Console.CommandScreenAttribute = &d->Image.CommandScreenColor;
    bios::SetCursor(tm.m(), ScreenPos(5, 17));
    d->Console.CursorPos = d->Line.LineStart = d->Line.LineEnd = ScreenPos(5, 17);
  }
  // The ring as eleven appends leave it: a fragment behind the marker, an entry over the end.
  void Fill() {
    d->Image = ShippedImage();
    for (int k = 0; k < 11; ++k) {
      std::string line = "echo entry " + std::to_string(k) + std::string(50, static_cast<char>('a' + k)) + "\r";
      AppendHistory(d->Image, reinterpret_cast<const uint8_t*>(line.data()), static_cast<uint16_t>(line.size()));
    }
    d->Image.HistoryState.HistoryNotEmpty = 1;
  }
  testkit::TestMachine tm;
  std::unique_ptr<DataBlock> d = std::make_unique<DataBlock>();
};

void RecallOpenAndClose(benchmark::State& state) {
  FullRing r;
  for (auto _ : state) {
    state.PauseTiming();
    r.Fill();
    StoreKeyWord(r.tm.m(), KeyWord(kEsc));
    state.ResumeTiming();
    benchmark::DoNotOptimize(RecallBrowser(r.tm.m(), *r.d));
  }
}
BENCHMARK(RecallOpenAndClose)->Unit(benchmark::kMicrosecond);

void RecallFourteenSteps(benchmark::State& state) {
  FullRing r;
  for (auto _ : state) {
    state.PauseTiming();
    r.Fill();
    for (int i = 0; i < kStepsPerRound; ++i) StoreKeyWord(r.tm.m(), KeyWord(kLeft));
    StoreKeyWord(r.tm.m(), KeyWord(kEsc));
    state.ResumeTiming();
    benchmark::DoNotOptimize(RecallBrowser(r.tm.m(), *r.d));
  }
  state.counters["steps"] = kStepsPerRound;
}
BENCHMARK(RecallFourteenSteps)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qel

BENCHMARK_MAIN();
