// The PC speaker on the host's sound output: square waves at the frequency the timer gives,
// played by a worker thread through ALSA so the caller never waits on audio. Without a sound
// device it rings the terminal bell once at the start of each tone.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

namespace qel {

class SpeakerAlsa {
 public:
  // `bell` rings the terminal bell (the host writes BEL); `device` is the ALSA PCM name.
  explicit SpeakerAlsa(std::function<void()> bell, const char* device = "default");
  ~SpeakerAlsa();
  SpeakerAlsa(const SpeakerAlsa&) = delete;
  SpeakerAlsa& operator=(const SpeakerAlsa&) = delete;

  // The speaker sounds at `hz` from now on; 0 silences it. Never blocks.
  void SetTone(uint32_t hz);
  // A sound device opened; otherwise tones fall back to the bell.
  bool HasAudio() const;

 private:
  struct Player;
  std::function<void()> bell_;
  std::unique_ptr<Player> player_;  // null without a sound device
  uint32_t hz_ = 0;
};

}  // namespace qel
