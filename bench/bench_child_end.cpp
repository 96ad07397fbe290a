// A command line's whole run through load-and-execute with /bin/sh as the interpreter, one
// child in a fresh pseudo-terminal per line (`true`, and `echo` of a line of output): from the
// call to its return, the child's start, its end seen, its output taken and it reaped. Measured
// on a scripted machine, whose child runs in real time.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_exec.h"
#include "platform/machine.h"
#include "tests/testkit/scripted_host.h"

namespace qel {
namespace {

constexpr const char* kShell = "C:\\BIN\\SH";

uint16_t RunLine(Machine& m, const std::string& line) {
  std::string text = " /C " + line;
  std::vector<uint8_t> tail{static_cast<uint8_t>(text.size())};
  tail.insert(tail.end(), text.begin(), text.end());
  tail.push_back('\r');
  ExecParameterBlock block;
  block.command_tail = tail.data();
  return dos::Execute(m, kShell, block);
}

void Lines(benchmark::State& state, const std::string& line) {
  MachineConfig config;
  config.environment = {"PATH=/usr/bin:/bin"};
  testkit::TestMachine tm(config);
  int failed = 0;
  testkit::ProgramRun run(tm.host, tm.m(), [&](Machine& m) {
    for (auto _ : state) failed += RunLine(m, line) != 0;
  });
  if (!run.Finished()) state.SkipWithError("the lines did not end");
  if (failed) state.SkipWithError("a line did not start");
}

void TrueLine(benchmark::State& state) { Lines(state, "true"); }
BENCHMARK(TrueLine)->Unit(benchmark::kMillisecond)->Iterations(200);

void EchoLine(benchmark::State& state) { Lines(state, "echo one line of output"); }
BENCHMARK(EchoLine)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
}  // namespace qel

BENCHMARK_MAIN();
