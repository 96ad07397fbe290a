// The reminder screen with sixteen reminders in use: from F7 to the painted window awaiting its
// first key, through the whole program on a scripted machine (Esc closes it between rounds,
// not timed).
//   bench_reminders --fill PROGRAM   puts the same sixteen reminders into the settings at the
//                                    end of PROGRAM (a copy of qelshell), for idle measurements
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/sixteen_reminders.h"
#include "tests/shell/shell_fixture.h"

namespace qel {
namespace {

constexpr uint16_t kF7 = 0x4100, kEsc = 0x011B;

void F7ToPaintedWindow(benchmark::State& state) {
  shelltest::ShellOptions o = shelltest::Shipped();
  bench::FillSixteenReminders(o.image.ReminderData, std::time(nullptr));
  shelltest::ShellRun s(o);
  s.ToPrompt();
  s.host().FeedKeyWord(kF7);
  s.run().RunUntilIdle();
  if (s.Row(3).find("Set present time") == std::string::npos) state.SkipWithError("F7 painted no window");
  s.host().FeedKeyWord(kEsc);
  s.run().RunUntilIdle();
  for (auto _ : state) {
    s.host().FeedKeyWord(kF7);
    s.run().RunUntilIdle();
    state.PauseTiming();
    s.host().FeedKeyWord(kEsc);
    s.run().RunUntilIdle();
    state.ResumeTiming();
  }
}
BENCHMARK(F7ToPaintedWindow)->Unit(benchmark::kMillisecond);

}  // namespace

namespace bench {
int FillProgramFile(const char* path) {
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  SettingsImage image;
  if (bytes.size() < kSettingsImageSize) {
    std::fprintf(stderr, "bench_reminders --fill: %s holds no settings\n", path);
    return 1;
  }
  char* at = bytes.data() + bytes.size() - kSettingsImageSize;
  std::memcpy(&image, at, kSettingsImageSize);
  if (std::memcmp(image.Marker, kImageMarker, sizeof kImageMarker) != 0) {
    std::fprintf(stderr, "bench_reminders --fill: %s holds no settings at its end\n", path);
    return 1;
  }
  FillSixteenReminders(image.ReminderData, std::time(nullptr));
  std::memcpy(at, &image, kSettingsImageSize);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}
}  // namespace bench
}  // namespace qel

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--fill") == 0) return qel::bench::FillProgramFile(argv[2]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
