// The chimes as they are heard: the clock update on a machine that runs in real time plays
// the quarter and the hour chime through the ALSA speaker into a WAV file (an .asoundrc of
// this test's own points the default device at ALSA's file plugin), and the recording holds
// the tables' tones in order, each at its frequency and for its time.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "background/clock.h"
#include "background/hooks.h"
#include "host/speaker_alsa.h"
#include "persist/shipped_image.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/pit.h"
#include "tests/testkit/scripted_host.h"

namespace qel {
namespace {

constexpr int kRate = 48'000;  // what the speaker renders at
constexpr double kFastTickMs = 16384.0 * 1000.0 / kTimerInputHz;

uint64_t Monotonic() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000ull + static_cast<uint64_t>(ts.tv_nsec);
}

// A host that runs in real time with the real speaker and nothing else: no terminal, no keys.
// Its clock moves only while the machine waits, to the moment waited for (or to the real
// clock, where that comes first), and the speaker renders on the same clock: a machine held
// up by a busy host (its thread descheduled) neither loses the time nor hands the speaker a
// change after its moment, so the recording holds the time line the program made, whatever
// the machine's load.
class RealTimeHost : public Host {
 public:
  RealTimeHost() : now_ns_(Monotonic()), speaker_([] {}, [this] { return now_ns_.load(); }) {}
  bool HasAudio() const { return speaker_.HasAudio(); }
  // The machine is done: the clock goes on in real time, so the speaker renders the rest.
  void RunOn() {
    for (int i = 0; i < 10; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      now_ns_.store(std::max(now_ns_.load(), Monotonic()));
    }
  }
  void SetWall(int64_t local_wall_ns) { wall_offset_ = local_wall_ns - static_cast<int64_t>(now_ns_.load()); }

  uint64_t NowNs() override { return now_ns_.load(); }
  int64_t LocalWallNs() override { return wall_offset_ + static_cast<int64_t>(now_ns_.load()); }
  void Wait(uint64_t deadline_ns, WaitKind, std::span<const int>) override {
    uint64_t now = Monotonic();
    constexpr uint64_t kLongestSleepNs = 50'000'000;
    uint64_t until = std::min(deadline_ns, now + kLongestSleepNs);
    if (until > now) std::this_thread::sleep_for(std::chrono::nanoseconds(until - now));
    if (until > now_ns_.load()) now_ns_.store(until);
  }
  void TakeKeys(std::vector<KeyInput>&) override {}
  void Present(const Frame&) override {}
  void SetTone(uint32_t hz, uint64_t at_ns) override { speaker_.SetTone(hz, at_ns); }
  std::unique_ptr<HostChild> StartChild(const ChildSpec&, int* dos_error) override {
    *dos_error = 2;
    return nullptr;
  }

 private:
  std::atomic<uint64_t> now_ns_;
  SpeakerAlsa speaker_;
  int64_t wall_offset_ = 0;
};

std::vector<int16_t> WavSamples(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // RIFF, then chunks; the data chunk is read to the end of the file whatever its length says.
  for (size_t at = 12; at + 8 <= bytes.size();) {
    uint32_t size;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
      std::vector<int16_t> samples((bytes.size() - at - 8) / 2);
      std::memcpy(samples.data(), bytes.data() + at + 8, samples.size() * 2);
      return samples;
    }
    at += 8 + size + (size & 1);
  }
  return {};
}

struct HeardTone {
  double hz;
  double ms;
};

// The sounding stretches of the recording: frequency from the rising edges, length from the
// count of samples.
std::vector<HeardTone> Tones(const std::vector<int16_t>& s) {
  std::vector<HeardTone> tones;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == 0) {
      ++i;
      continue;
    }
    size_t start = i;
    std::vector<size_t> rises;
    for (; i < s.size() && s[i] != 0; ++i) {
      if (i > start && s[i - 1] < 0 && s[i] > 0) rises.push_back(i);
    }
    double hz = rises.size() >= 2 ? (rises.size() - 1) * double(kRate) / double(rises.back() - rises.front()) : 0;
    tones.push_back({hz, (i - start) * 1000.0 / kRate});
  }
  return tones;
}

TEST(ChimeRecording, QuarterAndHourChimesHaveTheirTonesAndTimes) {
  testkit::TempDir home;
  std::string wav = home.File("chimes.wav");
  home.Write(".asoundrc", "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \"" + wav +
                              "\"\n  format \"wav\"\n}\n");
  setenv("HOME", home.path().c_str(), 1);
  {
    RealTimeHost host;
    if (!host.HasAudio()) GTEST_SKIP() << "ALSA's file plugin is not available";
    auto machine = std::make_unique<Machine>(host, MachineConfig{});
    Machine& m = *machine;
    auto d = std::make_unique<DataBlock>();
    d->Image = ShippedImage();
    SetUpBackground(m, *d);
    InstallTickHooks(m, *d);
    int64_t nine = testkit::kDefaultWallNs;
    host.SetWall(nine + 15 * 60'000'000'000LL);  // 09:15
    UpdateClockAndTones(m, *d);
    host.SetWall(nine + 60 * 60'000'000'000LL);  // 10:00
    UpdateClockAndTones(m, *d);
    host.RunOn();  // the last samples rendered
  }
  struct Want {
    double hz;
    int ticks;
  };
  const Want want[] = {{1328.7, 10}, {1046.7, 10},  // quarter chime
                       {164.8, 56},  {130.8, 51},  {146.8, 51}, {98.0, 56},
                       {98.0, 56},   {146.8, 56},  {164.8, 56}, {130.8, 77}};
  std::vector<HeardTone> heard = Tones(WavSamples(wav));
  ASSERT_EQ(heard.size(), std::size(want));
  for (size_t i = 0; i < heard.size(); ++i) {
    EXPECT_NEAR(heard[i].hz, want[i].hz, want[i].hz * 0.01) << "tone " << i;
    EXPECT_NEAR(heard[i].ms, want[i].ticks * kFastTickMs, 15.0) << "tone " << i;
  }
}

}  // namespace
}  // namespace qel
