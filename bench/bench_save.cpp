// F6 on a program file, from the key to the notice on the screen, through the whole program on
// a scripted machine; beside it, cp of the same file and the bare copy-and-replace (a copy
// written beside, fsync, rename) in the same run. Run for the build's program file and for
// a stripped one (what an installation ships), each with its settings image at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "state/settings_image.h"
#include "tests/shell/shell_fixture.h"

extern char** environ;

namespace qel {
namespace {

constexpr uint16_t kF6 = 0x4000, kSpace = 0x3920;

const std::string& Program(bool stripped) {
  static const std::string built = std::string(QEL_BIN_DIR) + "/qelshell";
  static const std::string small = [] {
    std::string path = "/tmp/qel-bench-save-stripped";
    std::string bytes = testkit::TempDir::ReadPath(built);
    std::string command = "strip -o " + path + " " + built;
    if (std::system(command.c_str()) != 0) return built;
    std::ofstream(path, std::ios::binary | std::ios::app)
        .write(bytes.data() + bytes.size() - kSettingsImageSize, kSettingsImageSize);
    return path;
  }();
  return stripped ? small : built;
}

void F6ToNotice(benchmark::State& state) {
  shelltest::ShellOptions o = shelltest::Shipped();
  o.program_file = Program(state.range(0) != 0);
  shelltest::ShellRun s(o);
  s.ToPrompt();
  for (auto _ : state) {
    s.host().FeedKeyWord(kF6);
    s.run().RunUntilIdle();  // the notice stands and its key is awaited
    state.PauseTiming();
    s.host().FeedKeyWord(kSpace);
    s.run().RunUntilIdle();
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(testkit::TempDir::ReadPath(s.program()).size());
}
BENCHMARK(F6ToNotice)->Arg(0)->Arg(1)->ArgName("stripped")->Unit(benchmark::kMillisecond);

void CpSameFile(benchmark::State& state) {
  testkit::TempDir dir;
  std::string from = Program(state.range(0) != 0), to = dir.File("copy");
  for (auto _ : state) {
    pid_t pid;
    const char* argv[] = {"cp", from.c_str(), to.c_str(), nullptr};
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) std::abort();
    int status;
    waitpid(pid, &status, 0);
  }
}
BENCHMARK(CpSameFile)->Arg(0)->Arg(1)->ArgName("stripped")->Unit(benchmark::kMillisecond);

// What any atomic rewrite of the file costs at least: its bytes into a new file beside it,
// fsync, rename over it.
void CopyReplaceCalls(benchmark::State& state) {
  testkit::TempDir dir;
  std::string bytes = testkit::TempDir::ReadPath(Program(state.range(0) != 0));
  std::string target = dir.File("target"), temp = dir.File(".temp");
  dir.Write("target", bytes);
  for (auto _ : state) {
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0755);
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    fsync(fd);
    close(fd);
    rename(temp.c_str(), target.c_str());
  }
}
BENCHMARK(CopyReplaceCalls)->Arg(0)->Arg(1)->ArgName("stripped")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qel

BENCHMARK_MAIN();
