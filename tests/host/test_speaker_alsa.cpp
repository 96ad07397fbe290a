#include "host/speaker_alsa.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace qel {
namespace {

TEST(SpeakerAlsa, WithoutSoundDeviceEachToneRingsTheBellOnce) {
  int bells = 0;
  SpeakerAlsa speaker([&] { ++bells; }, "qel-no-such-device");
  ASSERT_FALSE(speaker.HasAudio());
  speaker.SetTone(440);
  speaker.SetTone(880);  // the same tone goes on at another pitch
  EXPECT_EQ(bells, 1);
  speaker.SetTone(0);
  speaker.SetTone(0);
  EXPECT_EQ(bells, 1);
  speaker.SetTone(440);
  EXPECT_EQ(bells, 2);
}

TEST(SpeakerAlsa, PlaysTonesOnADeviceWithoutTheBell) {
  int bells = 0;
  {
    SpeakerAlsa speaker([&] { ++bells; }, "null");  // ALSA's sink that discards samples
    if (!speaker.HasAudio()) GTEST_SKIP() << "no ALSA null device";
    for (uint32_t hz : {440u, 880u, 0u, 1193182u / 1355, 30'000u, 0u, 523u}) {
      speaker.SetTone(hz);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }  // stops while a tone plays
  EXPECT_EQ(bells, 0);
}

}  // namespace
}  // namespace qel
