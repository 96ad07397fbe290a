/*
 * Checks when a tone falls back to the terminal bell. Without a device the bell rings once as
 * sound starts from silence, not at a change of pitch; with a device it stays quiet.
 */
#include "host/speaker_alsa.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace qel {
namespace {

uint64_t Now() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

TEST(SpeakerAlsa, WithoutSoundDeviceEachToneRingsTheBellOnce) {
  int bells = 0;
  SpeakerAlsa speaker([&] { ++bells; }, Now, "qel-no-such-device");
  ASSERT_FALSE(speaker.HasAudio());
  speaker.SetTone(440, Now());
  speaker.SetTone(880, Now());  // the same tone goes on at another pitch
  EXPECT_EQ(bells, 1);
  speaker.SetTone(0, Now());
  speaker.SetTone(0, Now());
  EXPECT_EQ(bells, 1);
  speaker.SetTone(440, Now());
  EXPECT_EQ(bells, 2);
}

TEST(SpeakerAlsa, PlaysTonesOnADeviceWithoutTheBell) {
  int bells = 0;
  {
    SpeakerAlsa speaker([&] { ++bells; }, Now, "null");  // ALSA's sink that discards samples
    if (!speaker.HasAudio()) GTEST_SKIP() << "no ALSA null device";
    // Covers a change of pitch, silence, a new start and a very high tone, and ends on a sounding
    // one.
    for (uint32_t hz : {440u, 880u, 0u, 1193182u / 1355, 30'000u, 0u, 523u}) {
      speaker.SetTone(hz, Now());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }  // stops while a tone plays
  // Read after the inner block, so a bell rung while the speaker is destroyed would count too.
  EXPECT_EQ(bells, 0);
}

}  // namespace
}  // namespace qel
