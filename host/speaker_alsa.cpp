#include "host/speaker_alsa.h"

#include <alsa/asoundlib.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace qel {
namespace {

constexpr unsigned kSampleRate = 48'000;
constexpr unsigned kBufferUs = 120'000;                // what the device may hold
constexpr size_t kLeadFrames = kSampleRate / 25;       // 40 ms of silence ahead of the time line
constexpr size_t kChunkFrames = kSampleRate / 200;     // 5 ms: how often the worker writes
constexpr auto kWritePeriod = std::chrono::milliseconds(5);
constexpr uint64_t kIdleStopNs = 500'000'000;          // silence this long ends the stream
constexpr int16_t kAmplitude = 6'000;
constexpr uint64_t kNsPerSecond = 1'000'000'000;

// ALSA reports errors on stderr, which is the user's screen here.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

struct ToneChange {
  uint64_t at_ns;
  uint32_t hz;
};

}  // namespace

struct SpeakerAlsa::Player {
  snd_pcm_t* pcm = nullptr;
  Clock clock;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<ToneChange> changes;
  bool stop = false;
  std::thread worker;

  // The stream: its time line starts at `start_ns`; `frames` have been rendered.
  bool streaming = false;
  uint64_t start_ns = 0;
  uint64_t frames = 0;
  uint32_t hz = 0;
  uint32_t phase = 0;
  uint64_t silent_since_ns = 0;
  std::array<int16_t, kChunkFrames> chunk{};

  ~Player() {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    wake.notify_one();
    if (worker.joinable()) worker.join();
    snd_pcm_close(pcm);
  }

  uint64_t FrameTime(uint64_t frame) const { return start_ns + frame * kNsPerSecond / kSampleRate; }

  void Write(const int16_t* samples, size_t count) {
    while (count > 0) {
      snd_pcm_sframes_t n = snd_pcm_writei(pcm, samples, count);
      if (n < 0) {
        if (snd_pcm_recover(pcm, static_cast<int>(n), 1) < 0) return;  // the device failed: drop it
        Lead();
        continue;
      }
      samples += n;
      count -= static_cast<size_t>(n);
    }
  }

  // Silence ahead of the time line, so the device never runs dry between two writes.
  void Lead() {
    std::array<int16_t, kLeadFrames> silence{};
    snd_pcm_writei(pcm, silence.data(), silence.size());
  }

  // Renders the time line up to `now_ns`, applying each change at its own sample.
  void RenderUntil(uint64_t now_ns, std::deque<ToneChange>& pending) {
    if (now_ns <= start_ns) return;
    uint64_t target = (now_ns - start_ns) * kSampleRate / kNsPerSecond;
    while (frames < target) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(kChunkFrames, target - frames));
      for (size_t i = 0; i < n; ++i, ++frames) {
        uint64_t t = FrameTime(frames);
        while (!pending.empty() && pending.front().at_ns <= t) {
          if (pending.front().hz != hz) phase = 0;
          hz = pending.front().hz;
          if (hz == 0) silent_since_ns = pending.front().at_ns;
          pending.pop_front();
        }
        // Square wave from a 32-bit phase; tones beyond the sample rate's reach stay silent.
        uint32_t step = hz != 0 && hz < kSampleRate / 2
                            ? static_cast<uint32_t>((uint64_t{hz} << 32) / kSampleRate)
                            : 0;
        chunk[i] = step == 0 ? 0 : (phase & 0x8000'0000u) ? -kAmplitude : kAmplitude;
        phase += step;
      }
      Write(chunk.data(), n);
    }
  }

  void Run() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);  // signals belong to the machine's thread
    std::deque<ToneChange> pending;
    for (;;) {
      {
        std::unique_lock lock(mutex);
        if (!streaming) wake.wait(lock, [&] { return stop || !changes.empty(); });
        else wake.wait_for(lock, kWritePeriod, [&] { return stop; });
        if (stop) break;
        pending.insert(pending.end(), changes.begin(), changes.end());
        changes.clear();
      }
      if (!streaming) {
        while (!pending.empty() && pending.front().hz == 0) pending.pop_front();
        if (pending.empty()) continue;
        // The stream starts with its first tone.
        start_ns = pending.front().at_ns;
        frames = 0;
        hz = 0;
        streaming = true;
        snd_pcm_prepare(pcm);
        Lead();
      }
      uint64_t now = clock();
      RenderUntil(now, pending);
      if (hz == 0 && pending.empty() && now > std::max(silent_since_ns, start_ns) + kIdleStopNs) {
        snd_pcm_drain(pcm);
        streaming = false;
      }
    }
    snd_pcm_drop(pcm);
  }
};

SpeakerAlsa::SpeakerAlsa(std::function<void()> bell, Clock clock, const char* device)
    : bell_(std::move(bell)) {
  snd_lib_error_set_handler(IgnoreAlsaError);
  snd_pcm_t* pcm = nullptr;
  // Opened without waiting for a busy device, then written to with blocking calls by the
  // worker alone.
  if (snd_pcm_open(&pcm, device, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return;
  if (snd_pcm_nonblock(pcm, 0) < 0 ||
      snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                         kSampleRate, 1, kBufferUs) < 0) {
    snd_pcm_close(pcm);
    return;
  }
  player_ = std::make_unique<Player>();
  player_->pcm = pcm;
  player_->clock = std::move(clock);
  player_->worker = std::thread([p = player_.get()] { p->Run(); });
}

SpeakerAlsa::~SpeakerAlsa() = default;

bool SpeakerAlsa::HasAudio() const { return player_ != nullptr; }

void SpeakerAlsa::SetTone(uint32_t hz, uint64_t at_ns) {
  uint32_t previous = hz_;
  hz_ = hz;
  if (hz == previous) return;
  if (!player_) {
    if (hz != 0 && previous == 0 && bell_) bell_();
    return;
  }
  {
    std::lock_guard lock(player_->mutex);
    player_->changes.push_back({at_ns, hz});
  }
  player_->wake.notify_one();
}

}  // namespace qel
