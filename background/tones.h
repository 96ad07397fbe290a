// The time tones: the speaker on timer channel 2, and the fast timer (channel 0 four times as
// fast, with a hook on 08h that counts its ticks and passes every fourth one on) that times
// them. Every player here needs the fast timer on.
#pragma once
#include <array>
#include <cstdint>

#include "platform/regs.h"
#include "platform/scan_codes.h"
#include "state/data_block.h"

namespace qel {

class Machine;

inline constexpr uint16_t kFastTimerDivisor = 0x4000;
inline constexpr uint16_t kNormalTimerDivisor = 0x0000;  // 65536: the normal 18.2 Hz tick
inline constexpr uint16_t kFastTicksPerTick = 4;
inline constexpr uint16_t kToneAnswerKey = KeyWordOf(scan::kF3);
inline constexpr uint8_t kToneListEnd = 0xFF;
inline constexpr int kToneStepBytes = 6;

// A tone table: steps of six bytes (timer divisor low byte first, then the sound time and the
// silence time in fast ticks, each high byte first), ended by FFh.
inline constexpr std::array<uint8_t, 8 * kToneStepBytes + 1> kHourChime = {
    0x48, 0x1C, 0, 56, 0, 8,   // 164.8 Hz
    0xA1, 0x23, 0, 51, 0, 8,   // 130.8 Hz
    0xBE, 0x1F, 0, 51, 0, 8,   // 146.8 Hz
    0x8F, 0x2F, 0, 56, 0, 51,  //  98.0 Hz
    0x8F, 0x2F, 0, 56, 0, 8,   //  98.0 Hz
    0xBE, 0x1F, 0, 56, 0, 8,   // 146.8 Hz
    0x48, 0x1C, 0, 56, 0, 8,   // 164.8 Hz
    0xA1, 0x23, 0, 77, 0, 1,   // 130.8 Hz
    kToneListEnd};
inline constexpr std::array<uint8_t, 2 * kToneStepBytes + 1> kQuarterChime = {
    0x82, 0x03, 0, 10, 0, 3,   // 1328.7 Hz
    0x74, 0x04, 0, 10, 0, 26,  // 1046.7 Hz
    kToneListEnd};
inline constexpr std::array<uint8_t, kToneStepBytes + 1> kAlarmBeep = {
    0x32, 0x05, 0, 3, 0, 2,    // 897.1 Hz
    kToneListEnd};
inline constexpr int kAlarmGroups = 2;
inline constexpr int kAlarmBeepsPerGroup = 12;
inline constexpr uint16_t kAlarmGroupPause = 85;
inline constexpr uint16_t kAlarmEndPause = 136;

// Timer channel 0 at `divisor` (control word 36h: low then high byte, mode 3, binary).
void ProgramTimerRate(Machine& m, uint16_t divisor);
void SpeakerOff(Machine& m);

void StartFastTimer(Machine& m, DataBlock& d);
void StopFastTimer(Machine& m, DataBlock& d);
void FastTimerHandler(Machine& m, DataBlock& d, Regs& r);

void PlayToneList(Machine& m, DataBlock& d, const uint8_t* table);
void PlayHourChime(Machine& m, DataBlock& d);
void PlayQuarterChime(Machine& m, DataBlock& d, int count);
void PlayAlarmPattern(Machine& m, DataBlock& d);
// Waits `ticks` fast ticks; F3 meanwhile sets AlarmAnswered and ends the wait, and with
// AlarmAnswered set it does not wait at all. Other keys stay in the buffer, in order.
void ToneWait(Machine& m, DataBlock& d, uint16_t ticks);

}  // namespace qel
