#include "background/tones.h"

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/interrupts.h"
#include "platform/keyboard_controller.h"
#include "platform/machine.h"
#include "platform/pic.h"
#include "platform/pit.h"

namespace qel {
namespace {

constexpr uint8_t kChannel0Mode3 = 0x36;
constexpr uint8_t kChannel2Mode3 = 0xB6;
constexpr uint8_t kSpeakerBits = 0x03;  // port 61h: timer 2 gate and speaker data

// The durations in a tone list have their high byte first: 0x01, 0x2C is 300 fast ticks.
uint16_t HighFirst(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

}  // namespace

void ProgramTimerRate(Machine& m, uint16_t divisor) {
  m.Out(kPitControlPort, kChannel0Mode3);
  m.Out(kPitChannel0Port, static_cast<uint8_t>(divisor));
  m.Out(kPitChannel0Port, static_cast<uint8_t>(divisor >> 8));
}

void SpeakerOff(Machine& m) { m.Out(kSystemPortB, m.In(kSystemPortB) & ~kSpeakerBits); }

void StartFastTimer(Machine& m, DataBlock& d) {
  BackgroundState& b = d.Background;
  if (b.FastTimerOn) return;
  b.FastTimerOn = true;
  ProgramTimerRate(m, kFastTimerDivisor);
  b.PreviousTimer = dos::GetVector(m, vec::kTimer);
  dos::SetVector(m, vec::kTimer, b.FastTimerHandler);
  b.DivideCounter = 0;
}

void StopFastTimer(Machine& m, DataBlock& d) {
  BackgroundState& b = d.Background;
  if (!b.FastTimerOn) return;
  b.FastTimerOn = false;
  ProgramTimerRate(m, kNormalTimerDivisor);
  dos::SetVector(m, vec::kTimer, b.PreviousTimer);
}

void FastTimerHandler(Machine& m, DataBlock& d, Regs& r) {
  BackgroundState& b = d.Background;
  m.Sti();
  ++b.FastTickCount;
  // Each interrupt gets one end-of-interrupt, either from the previous handler or from the write
  // below; without it no further timer interrupt would arrive.
  if (++b.DivideCounter >= kFastTicksPerTick) {
    b.DivideCounter = 0;
    m.CallFar(b.PreviousTimer, r);  // the time of day at its normal rate, and the end-of-interrupt
  } else {
    m.Out(kPicCommandPort, kPicEndOfInterrupt);
  }
}

void PlayToneList(Machine& m, DataBlock& d, const uint8_t* table) {
  // Once the tones are answered the remaining steps pass at once; they are not even started,
  // so no click (or terminal bell) comes of them.
  for (const uint8_t* step = table; step[0] != kToneListEnd && !d.Background.AlarmAnswered; step += kToneStepBytes) {
    m.Out(kPitControlPort, kChannel2Mode3);
    // A step is two divisor bytes, low byte first as the chip takes them, then the sounding time
    // and the silence after it. The end marker is compared with the first byte, so no divisor may
    // have that low byte.
    m.Out(kPitChannel2Port, step[0]);
    m.Out(kPitChannel2Port, step[1]);
    m.Out(kSystemPortB, m.In(kSystemPortB) | kSpeakerBits);
    ToneWait(m, d, HighFirst(step + 2));
    // Also reached when the answer cuts the wait short, so the speaker does not stay on.
    SpeakerOff(m);
    ToneWait(m, d, HighFirst(step + 4));
  }
}

void PlayHourChime(Machine& m, DataBlock& d) {
  if (!(d.Image.SaveFlags & kTonesOnBit)) return;
  PlayToneList(m, d, kHourChime.data());
}

void PlayQuarterChime(Machine& m, DataBlock& d, int count) {
  for (int i = 0; i < count; ++i) PlayToneList(m, d, kQuarterChime.data());
}

void PlayAlarmPattern(Machine& m, DataBlock& d) {
  BackgroundState& b = d.Background;
  for (int group = 0; group < kAlarmGroups; ++group) {
    for (int beep = 0; beep < kAlarmBeepsPerGroup; ++beep) {
      PlayToneList(m, d, kAlarmBeep.data());
      if (b.AlarmAnswered) return;
    }
    ToneWait(m, d, kAlarmGroupPause);
  }
  SpeakerOff(m);
  ToneWait(m, d, kAlarmEndPause);
}

void ToneWait(Machine& m, DataBlock& d, uint16_t ticks) {
  BackgroundState& b = d.Background;
  b.FastTickCount = 0;
  if (b.AlarmAnswered) return;
  // F3 answers wherever it waits among the keys typed meanwhile; those stay, in order, for
  // the line or the program that reads next, so typing on through a chime loses nothing.
  while (b.FastTickCount < ticks) {
    dos::KeyWaiting(m);
    if (bios::TakeWaitingKey(m, kToneAnswerKey)) {
      b.AlarmAnswered = true;
      return;
    }
  }
}

}  // namespace qel
