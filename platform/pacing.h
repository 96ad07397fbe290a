// The emulated cost of the loops and polls that the programs use as a measure of time,
// modelled on the original machine. The reference figures make the delay calibration (passes
// of 160 empty turns and one tick read, counted up to and including the pass that sees the
// tick change) come out at 40, and make one pass of a timed key wait (a shift-state read and
// a key check) last a fortieth of a tick, so the waits the programs count last as long as
// they did there.
//
// platform/pacing.cpp holds the one rule that spends these figures: when emulated time runs,
// when the machine sleeps and when the picture is shown.
#pragma once
#include <cstdint>

#include "platform/pit.h"

namespace qel::pacing {

inline constexpr uint32_t kCalibrationReference = 40;
inline constexpr uint64_t kSpinIterationNs = 8'600;      // one empty loop turn
inline constexpr uint64_t kTickReadNs = 10'000;          // INT 1Ah function 00h
inline constexpr uint64_t kKeyCheckNs = 100'000;         // INT 16h function 01h
inline constexpr uint64_t kShiftReadNs = kTickNs / kCalibrationReference - kKeyCheckNs;  // 02h

// Owed time is slept off in pieces of at least this much: about a frame while the program
// draws, much longer while it only polls the keyboard under a still screen (a key wakes it
// at once anyway), and a second once no key has come for a while, so a waiting program
// wakes the host about once a second. (While keys come, a paste among them, the shorter
// pieces keep the program taking them at its own pace.)
inline constexpr uint64_t kSettleQuantumNs = 16'000'000;
inline constexpr uint64_t kInputSettleQuantumNs = 250'000'000;
inline constexpr uint64_t kIdleSettleQuantumNs = 1'000'000'000;
// What a program draws reaches the display at most this early or late against emulated time
// (timed waits end at their moment, though owed time is slept off in long pieces).
inline constexpr uint64_t kOnTimeNs = 20'000'000;
// How often (in emulated time) a program that runs ahead is looked at for a new picture.
inline constexpr uint64_t kScreenLookNs = 2'000'000;
// No key for this long: the machine counts as idle. Then also ticks that only a hook on 1Ch
// counts gather during a wait for input and come together, a batch a second late at most.
inline constexpr uint64_t kKeyActivityNs = 2'000'000'000;
inline constexpr uint64_t kTickBatchNs = 1'000'000'000;
// The screen counts as moving for this long after it last changed.
inline constexpr uint64_t kScreenActiveNs = 1'000'000'000;
// Host keys are collected at least this often while a program computes.
inline constexpr uint64_t kKeyPollIntervalNs = 10'000'000;
// The most the machine's clock may run ahead of the host's in all: the time a program spent
// spinning for a tick with nothing to show (its delay calibrations), taken without waiting.
inline constexpr uint64_t kMaxLeadNs = 500'000'000;
// Pictures go to the display at most this often while a program draws without waiting.
inline constexpr uint64_t kFrameIntervalNs = 16'000'000;

// Thirty-nine passes fit into a tick with room to spare, the fortieth crosses its end.
static_assert((kCalibrationReference - 1) * (160 * kSpinIterationNs + kTickReadNs) + 4 * kTickReadNs <
              kTickNs);
static_assert(kCalibrationReference * (160 * kSpinIterationNs + kTickReadNs) > kTickNs);

}  // namespace qel::pacing
