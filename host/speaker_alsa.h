// The PC speaker on the host's sound output: square waves at the frequency the timer gives,
// played by a worker thread through ALSA so the caller never waits on audio. Each change of
// the tone carries the moment it belongs to, and the worker renders the tones sample by
// sample on that time line, so what is heard (or recorded) keeps the program's timing however
// the program's own progress runs ahead of the clock. Without a sound device it rings the
// terminal bell once at the start of each tone.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

namespace qel {

class SpeakerAlsa {
 public:
  using Clock = std::function<uint64_t()>;  // monotonic nanoseconds, the base of the tones' times

  // `bell` rings the terminal bell (the host writes BEL); `device` is the ALSA PCM name.
  SpeakerAlsa(std::function<void()> bell, Clock clock, const char* device = "default");
  ~SpeakerAlsa();
  SpeakerAlsa(const SpeakerAlsa&) = delete;
  SpeakerAlsa& operator=(const SpeakerAlsa&) = delete;

  // The speaker sounds at `hz` (0: silent) from `at_ns` on. Never blocks.
  void SetTone(uint32_t hz, uint64_t at_ns);
  // A sound device opened; otherwise tones fall back to the bell.
  bool HasAudio() const;

 private:
  struct Player;
  std::function<void()> bell_;
  std::unique_ptr<Player> player_;  // null without a sound device
  uint32_t hz_ = 0;
};

}  // namespace qel
