// A child's flood of output through the console device with the ANSI driver: lines of text
// of 60 to 79 characters ending in CR LF (as the child's terminal turns its line feeds), fed
// in 4 KB pieces as the pseudo-terminal hands them over, on the bottom row so every line
// scrolls the screen; and the same with a colour sequence in every line (as `ls --color` or
// `grep --color` give), or an underlined word in every line (as man's pages give, marking
// cells beside video memory). What is measured is the device's own work: no terminal is drawn.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/bios.h"
#include "platform/console_device.h"
#include "platform/machine.h"
#include "tests/testkit/scripted_host.h"

namespace qel {
namespace {

constexpr size_t kPieceBytes = 4096;

enum class Rendition { kPlain, kColoured, kUnderlined };

std::string Flood(Rendition rendition) {
  std::string text;
  for (int r = 0; text.size() < 1'000'000; ++r) {
    std::string line = "{x:" + std::to_string(r) + "} lorem ipsum dolor sit amet, consectetur adipiscing elit";
    line.resize(60 + r % 20, 'x');
    if (rendition == Rendition::kColoured) line.insert(10, "\x1b[01;34m"), line.insert(30, "\x1b[0m");
    if (rendition == Rendition::kUnderlined) line.insert(10, "\x1b[4m"), line.insert(30, "\x1b[24m");
    text += line + "\r\n";
  }
  return text;
}

void Feed(benchmark::State& state, Rendition rendition) {
  const std::string text = Flood(rendition);
  testkit::TestMachine tm;
  Machine& m = tm.m();
  bios::SetCursor(m, ScreenPos(kScreenRows - 1, 0));
  ConsoleDevice& console = m.console();
  for (auto _ : state) {
    for (size_t at = 0; at < text.size(); at += kPieceBytes) {
      size_t n = std::min(kPieceBytes, text.size() - at);
      console.WriteChild(reinterpret_cast<const uint8_t*>(text.data() + at), n);
    }
    m.Present();  // the rows scrolled off are handed over and forgotten
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
void PlainLines(benchmark::State& state) { Feed(state, Rendition::kPlain); }
void ColouredLines(benchmark::State& state) { Feed(state, Rendition::kColoured); }
void UnderlinedLines(benchmark::State& state) { Feed(state, Rendition::kUnderlined); }
BENCHMARK(PlainLines)->Unit(benchmark::kMillisecond);
BENCHMARK(ColouredLines)->Unit(benchmark::kMillisecond);
BENCHMARK(UnderlinedLines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qel

BENCHMARK_MAIN();
