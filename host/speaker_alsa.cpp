#include "host/speaker_alsa.h"

#include <alsa/asoundlib.h>
#include <pthread.h>
#include <signal.h>

#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qel {
namespace {

constexpr unsigned kSampleRate = 48'000;
constexpr unsigned kLatencyUs = 20'000;  // what the device buffers ahead
constexpr size_t kChunkFrames = kSampleRate / 200;  // 5 ms: how soon a change is heard
constexpr int16_t kAmplitude = 6'000;

// ALSA reports errors on stderr, which is the user's screen here.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

struct SpeakerAlsa::Player {
  snd_pcm_t* pcm = nullptr;
  std::mutex mutex;
  std::condition_variable wake;
  uint32_t hz = 0;
  bool stop = false;
  std::thread worker;

  ~Player() {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    wake.notify_one();
    if (worker.joinable()) worker.join();
    snd_pcm_close(pcm);
  }

  void Run() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);  // signals belong to the machine's thread
    std::array<int16_t, kChunkFrames> chunk{};
    uint32_t playing_hz = 0, phase = 0;
    for (;;) {
      uint32_t want;
      {
        std::unique_lock lock(mutex);
        if (playing_hz == 0) wake.wait(lock, [&] { return stop || hz != 0; });
        if (stop) break;
        want = hz;
      }
      if (want != playing_hz) {
        // Start the new tone (or silence) now instead of behind what is buffered.
        snd_pcm_drop(pcm);
        if (want != 0) snd_pcm_prepare(pcm);
        playing_hz = want;
        phase = 0;
        if (want == 0) continue;
      }
      // Square wave from a 32-bit phase; tones beyond the sample rate's reach stay silent.
      uint32_t step = want < kSampleRate / 2
                          ? static_cast<uint32_t>((uint64_t{want} << 32) / kSampleRate)
                          : 0;
      for (int16_t& sample : chunk) {
        sample = step == 0 ? 0 : (phase & 0x8000'0000u) ? -kAmplitude : kAmplitude;
        phase += step;
      }
      snd_pcm_sframes_t written = snd_pcm_writei(pcm, chunk.data(), chunk.size());
      if (written < 0 && snd_pcm_recover(pcm, static_cast<int>(written), 1) < 0) {
        playing_hz = 0;  // the device failed: wait for the next tone and try again
      }
    }
    snd_pcm_drop(pcm);
  }
};

SpeakerAlsa::SpeakerAlsa(std::function<void()> bell, const char* device)
    : bell_(std::move(bell)) {
  snd_lib_error_set_handler(IgnoreAlsaError);
  snd_pcm_t* pcm = nullptr;
  // Opened without waiting for a busy device, then written to with blocking calls by the
  // worker alone.
  if (snd_pcm_open(&pcm, device, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return;
  if (snd_pcm_nonblock(pcm, 0) < 0 ||
      snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                         kSampleRate, 1, kLatencyUs) < 0) {
    snd_pcm_close(pcm);
    return;
  }
  player_ = std::make_unique<Player>();
  player_->pcm = pcm;
  player_->worker = std::thread([p = player_.get()] { p->Run(); });
}

SpeakerAlsa::~SpeakerAlsa() = default;

bool SpeakerAlsa::HasAudio() const { return player_ != nullptr; }

void SpeakerAlsa::SetTone(uint32_t hz) {
  uint32_t previous = hz_;
  hz_ = hz;
  if (!player_) {
    if (hz != 0 && previous == 0 && bell_) bell_();
    return;
  }
  if (hz == previous) return;
  {
    std::lock_guard lock(player_->mutex);
    player_->hz = hz;
  }
  player_->wake.notify_one();
}

}  // namespace qel
