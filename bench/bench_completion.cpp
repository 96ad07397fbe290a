// Tab at the end of the line, from the key to the painted line: one name among 10,000 files in
// the directory the line runs in, the first page of the list of all 10,000 (the second Tab),
// and one program among the directories of a PATH of 3,000 entries; bound 50 ms. Nothing is
// kept from one Tab to the next, so every round reads the directories again. Measured on a
// scripted machine, the keys waiting in the BIOS buffer.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "console/console.h"
#include "persist/shipped_image.h"
#include "platform/bios.h"
#include "platform/machine.h"
#include "shell/completion.h"
#include "shell/line_editor.h"
#include "state/data_block.h"
#include "tests/testkit/scripted_host.h"

namespace qel {
namespace {

constexpr uint16_t kTab = 0x0F09, kEsc = 0x011B;
constexpr int kDirectoryFiles = 10'000;
constexpr int kPathEntries = 3'000;
constexpr std::string_view kComspec = "C:\\BIN\\SH";

std::string Numbered(const char* form, int k) {
  char name[64];
  std::snprintf(name, sizeof name, form, k);
  return name;
}

struct CompletionBench {
  explicit CompletionBench(MachineConfig config) : tm(std::move(config)) {
    d->Image = ShippedImage();
    d->Console.CommandScreenAttribute = &d->Image.CommandScreenColor;
    std::memcpy(d->Exec.ComspecPath.data(), kComspec.data(), kComspec.size());
    bios::SetCursor(tm.m(), ScreenPos(1, 17));
    d->Console.CursorPos = d->Line.LineStart = d->Line.LineEnd = ScreenPos(1, 17);
  }
  // The line as typed, the cursor at its end, the Tab (and what follows it) waiting.
  void Ready(std::string_view line, std::initializer_list<uint16_t> keys) {
    d->Readline.CompletionAmbiguous = false;  // a new line: no Tab before this one
    ReplaceLine(tm.m(), *d, line, static_cast<int>(line.size()));
    for (uint16_t key : keys) StoreKeyWord(tm.m(), KeyWord(key));
  }
  testkit::TestMachine tm;
  std::unique_ptr<DataBlock> d = std::make_unique<DataBlock>();
};

MachineConfig InDirectory(const testkit::TempDir& dir, std::string path) {
  MachineConfig config;
  config.host_directory = dir.path();
  config.environment = {"COMSPEC=" + std::string(kComspec), "PATH=" + path, "HOME=" + dir.path()};
  return config;
}

struct ManyFiles {
  ManyFiles() {
    for (int k = 0; k < kDirectoryFiles - 1; ++k) files.Write(Numbered("file-%05d.txt", k), "");
    files.Write("the-one-target.txt", "");
  }
  testkit::TempDir files;
};

void TabCompletesOneOf10000Files(benchmark::State& state) {
  ManyFiles dir;
  CompletionBench b(InDirectory(dir.files, "/nonexistent"));
  for (auto _ : state) {
    state.PauseTiming();
    b.Ready("cat the-o", {kTab});
    state.ResumeTiming();
    benchmark::DoNotOptimize(CompleteAtEnd(b.tm.m(), *b.d));
    b.tm.m().Present();
  }
  if (b.d->Line.LineLength != std::string_view("cat the-one-target.txt ").size()) state.SkipWithError("not completed");
}
BENCHMARK(TabCompletesOneOf10000Files)->Unit(benchmark::kMillisecond);

void SecondTabLists10000Files(benchmark::State& state) {
  ManyFiles dir;
  CompletionBench b(InDirectory(dir.files, "/nonexistent"));
  for (auto _ : state) {
    state.PauseTiming();
    b.Ready("ls ", {kTab});
    CompleteAtEnd(b.tm.m(), *b.d);  // the first Tab: nothing in common, a beep
    StoreKeyWord(b.tm.m(), KeyWord(kTab));
    StoreKeyWord(b.tm.m(), KeyWord(kEsc));  // closes the list once it is painted
    state.ResumeTiming();
    benchmark::DoNotOptimize(CompleteAtEnd(b.tm.m(), *b.d));
    b.tm.m().Present();
    state.PauseTiming();
    DiscardKey(b.tm.m());
    state.ResumeTiming();
  }
}
BENCHMARK(SecondTabLists10000Files)->Unit(benchmark::kMillisecond);

struct LongPath {
  LongPath() {
    for (int k = 0; k < kPathEntries; ++k) {
      std::string dir = Numbered("p%04d", k);
      std::filesystem::create_directory(root.File(dir));
      std::string program = root.File(dir + "/" + Numbered("tool-%04d", k));
      root.Write(dir + "/" + Numbered("tool-%04d", k), "#!/bin/sh\n");
      chmod(program.c_str(), 0755);
      if (!path.empty()) path += ':';
      path += root.File(dir);
    }
  }
  testkit::TempDir root;
  std::string path;
};

void TabCompletesAProgramOnA3000EntryPath(benchmark::State& state) {
  LongPath p;
  CompletionBench b(InDirectory(p.root, p.path));
  for (auto _ : state) {
    state.PauseTiming();
    b.Ready("tool-2999", {kTab});
    state.ResumeTiming();
    benchmark::DoNotOptimize(CompleteAtEnd(b.tm.m(), *b.d));
    b.tm.m().Present();
  }
  if (b.d->Line.LineLength != std::string_view("tool-2999 ").size()) state.SkipWithError("not completed");
}
BENCHMARK(TabCompletesAProgramOnA3000EntryPath)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qel

BENCHMARK_MAIN();
