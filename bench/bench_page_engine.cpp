// The viewer's movements on a 100 MB manual read in blocks (each should take well under a
// millisecond, with no memory beyond the block buffer), and the way from the intro key to
// the first screen on a 60 KB manual, through the whole program on a scripted machine
// (well under 20 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/dos.h"
#include "platform/machine.h"
#include "tests/testkit/scripted_host.h"
#include "viewer/dos_manual_file.h"
#include "viewer/file_buffer.h"
#include "viewer/page_engine.h"
#include "viewer/readqel.h"
#include "viewer/text_area.h"

namespace qel {
namespace {

std::string Manual(size_t bytes) {
  std::string s;
  s.reserve(bytes + 100);
  for (int n = 1; s.size() < bytes; ++n) {
    s += "Line " + std::to_string(n) + " of a manual that pages through many screens" +
         std::string(n % 30, '.') + "\r\n";
  }
  return s;
}

const std::string& HundredMegabytes() {
  static const std::string text = Manual(100u << 20);
  return text;
}

struct Viewed {
  explicit Viewed(const std::string& text)
      : file(text), buffer(file, file.Size()), engine(buffer, screen, 0x07) {
    if (!buffer.ReadBlock(BlockKind::kFirst) || !engine.MoveHome()) std::abort();
  }
  MemoryManualFile file;
  CellScreen screen;
  FileBuffer buffer;
  PageEngine engine;
};

template <typename Move>
void RunMovement(benchmark::State& state, Move move) {
  Viewed v(HundredMegabytes());
  if (!v.engine.MoveEnd() || !v.engine.MoveHome()) std::abort();
  int reads = v.file.Reads();
  for (auto _ : state) {
    if (!move(v.engine)) std::abort();
    benchmark::DoNotOptimize(v.screen.Row(kLastTextRow));
  }
  state.counters["block_reads"] = benchmark::Counter(v.file.Reads() - reads, benchmark::Counter::kAvgIterations);
  state.counters["buffer_bytes"] = BlockSize + 1;
}

void BM_PageDown(benchmark::State& s) { RunMovement(s, [](PageEngine& e) { return e.PageDown(false); }); }
void BM_PageDownFast(benchmark::State& s) { RunMovement(s, [](PageEngine& e) { return e.PageDown(true); }); }
void BM_PageUp(benchmark::State& s) { RunMovement(s, [](PageEngine& e) { return e.PageUp(false); }); }
void BM_PageUpFast(benchmark::State& s) { RunMovement(s, [](PageEngine& e) { return e.PageUp(true); }); }
void BM_LineDown(benchmark::State& s) { RunMovement(s, [](PageEngine& e) { return e.LineDown(); }); }
// Each End and each Home reads a block at the other end of the file.
void BM_EndThenHome(benchmark::State& s) {
  bool at_end = false;
  RunMovement(s, [&](PageEngine& e) { return (at_end = !at_end) ? e.MoveEnd() : e.MoveHome(); });
}

BENCHMARK(BM_PageDown);
BENCHMARK(BM_PageDownFast);
BENCHMARK(BM_PageUp);
BENCHMARK(BM_PageUpFast);
BENCHMARK(BM_LineDown);
BENCHMARK(BM_EndThenHome);

// The same, with every block read through the DOS file services of a scripted machine from
// a 100 MB file on disk, as readqel reads it.
void BM_EndThenHomeThroughDos(benchmark::State& state) {
  testkit::TempDir dir;
  dir.Write("MANUAL.QEL", HundredMegabytes());
  MachineConfig config;
  config.host_directory = dir.path();
  testkit::TestMachine tm(std::move(config));
  dos::Result<uint16_t> handle = dos::Open(tm.m(), "MANUAL.QEL", dos::Access::kRead);
  if (!handle.ok()) std::abort();
  DosManualFile file(tm.m(), handle.value);
  CellScreen screen;
  FileBuffer buffer(file, static_cast<uint32_t>(HundredMegabytes().size()));
  PageEngine engine(buffer, screen, 0x07);
  if (!buffer.ReadBlock(BlockKind::kFirst) || !engine.MoveHome()) std::abort();
  bool at_end = false;
  for (auto _ : state) {
    if (!((at_end = !at_end) ? engine.MoveEnd() : engine.MoveHome())) std::abort();
  }
}
BENCHMARK(BM_EndThenHomeThroughDos)->Unit(benchmark::kMicrosecond);

// From the key that ends the intro to the first screen, as readqel runs it: the screen
// cleared, the header drawn, the 60 KB manual read in one piece and the first screen filled.
void BM_FirstScreenAfterIntro(benchmark::State& state) {
  std::string text = Manual(60'000);
  for (auto _ : state) {
    state.PauseTiming();
    testkit::TempDir dir;
    dir.Write("MANUAL.QEL", text);
    MachineConfig config;
    config.host_directory = dir.path();
    auto tm = std::make_unique<testkit::TestMachine>(std::move(config));
    auto run = std::make_unique<testkit::ProgramRun>(tm->host, tm->m(), ReadqelMain);
    state.ResumeTiming();
    tm->host.FeedKeyWord(0x1C0D);
    run->RunUntilIdle();
    state.PauseTiming();
    if (testkit::CharAt(tm->m(), 1, 0) != 0xDB) std::abort();  // the StartBar
    run.reset();
    tm.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstScreenAfterIntro)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace qel

BENCHMARK_MAIN();
