// Saves without end into a program file, for the test that kills a save at random moments,
// and checks a program file afterwards.
//
//   save_probe save FILE    saves FILE's own settings back into it again and again (each save
//                           numbered in three places of the image: its front, middle and end);
//                           prints "ready NS" (nanoseconds per save) after the first three
//   save_probe check FILE ORIGINAL
//                           exit 0 when FILE is ORIGINAL, or ORIGINAL with a whole image of
//                           one of those saves at its end that loads without repair
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "persist/image_loader.h"
#include "persist/save.h"
#include "platform/dos_file_system.h"
#include "platform/machine.h"
#include "tests/testkit/scripted_host.h"

namespace qel {
namespace {

constexpr uint16_t kFirstMark = 1000;
constexpr int kTimedSaves = 3;

std::string ReadAll(const char* path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The save's number in the reserved words at the front, in the unused middle and in the run
// counter at the end.
void Mark(SettingsImage& s, uint16_t n) {
  s.Reserved10[0].Set(n);
  s.Unused7218[0] = static_cast<uint8_t>(n);
  s.Unused7218[1] = static_cast<uint8_t>(n >> 8);
  s.RunCounter.Set(n);
}

int Save(const char* file) {
  std::string host = file;
  std::string directory = host.substr(0, host.rfind('/'));
  testkit::TestMachine tm(MachineConfig{.program_host_path = host, .host_directory = directory});
  Machine& m = tm.m();
  auto d = std::make_unique<DataBlock>();
  std::string dos_path = m.files().DosPathOfHost(host);
  LoadedImage loaded = LoadSettingsImage(m, dos_path.c_str());
  if (loaded.outcome != ImageOutcome::kStored) return 2;
  d->Image = loaded.image;
  d->Console.CommandScreenAttribute = &d->Image.CommandScreenColor;
  std::copy(dos_path.begin(), dos_path.end(), d->Save.ProgramFile.begin());
  d->Image.SaveNoticeSwitch = 0;
  auto start = std::chrono::steady_clock::now();
  for (uint16_t n = kFirstMark;; n = n == 0xFFFF ? kFirstMark : n + 1) {
    Mark(d->Image, n);
    if (SaveSettings(m, *d) != ResultSaved) return 3;
    if (n == kFirstMark + kTimedSaves - 1) {
      auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
      std::printf("ready %lld\n", static_cast<long long>(ns.count() / kTimedSaves));
      std::fflush(stdout);
    }
  }
}

int Check(const char* file, const char* original) {
  std::string now = ReadAll(file), was = ReadAll(original);
  if (now == was) return 0;
  if (now.size() != was.size() || now.compare(0, now.size() - kSettingsImageSize, was, 0,
                                              was.size() - kSettingsImageSize) != 0) {
    std::puts("the program part changed");
    return 1;
  }
  LoadedImage loaded = CheckImage(std::span(reinterpret_cast<const uint8_t*>(now.data()), now.size()));
  const SettingsImage& s = loaded.image;
  uint16_t n = s.RunCounter.Get();
  if (loaded.outcome != ImageOutcome::kStored || n < kFirstMark || s.Reserved10[0].Get() != n ||
      (s.Unused7218[0] | (s.Unused7218[1] << 8)) != n) {
    std::puts("a torn or damaged image");
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace qel

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "save") == 0) return qel::Save(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "check") == 0) return qel::Check(argv[2], argv[3]);
  std::fputs("usage: save_probe save FILE | check FILE ORIGINAL\n", stderr);
  return 64;
}
