// The machine's pacing: when emulated time runs, when the machine sleeps and when the picture
// is shown, decided here and nowhere else, by one rule.
//
// Emulated time (E) is where the program's counted work has got to; the clock (C) is the
// host's monotonic clock plus the lead the machine has taken (below). E never falls behind C.
//
//  1. Ticks come at their moment in E. While the program waits for input they come only once
//     C has got there too, so a key that ends the wait finds no tick of its future delivered
//     and forgives all the time still owed: the key is taken, and its echo shown, at once.
//  2. Owed time is slept off on host input (a key wakes the machine at once) when E is ahead
//     of C by the piece of the moment (`SleepPiece`): nothing where the host paces exactly; a
//     frame while the screen moves, a hook on 08h times a tone, or the program computes; a
//     quarter second while keys come; a second while the program waits under a still screen.
//     A wait for input sleeps no further than the next tick a hook counts.
//  3. A program that only spins waiting for a tick (tick-count reads and empty loops, nothing
//     new to show, no key, no tone, no hook on the timer) sleeps none of it: the clock takes the lead
//     instead, up to kMaxLeadNs in all, so a delay calibration costs the user no waiting. (On
//     every host alike: on the tests' clock, granted step by step, the lead shows as a first
//     screen that comes without the clock moving.)
//  4. The picture is shown when it changed and is on time (E at most kOnTimeNs ahead of C):
//     at every sleep and every wait for input, at most once a frame while the program computes;
//     one drawn further ahead is shown when C reaches E.
#include "platform/pacing.h"

#include <algorithm>

#include "platform/bios.h"
#include "platform/bios_data_area.h"
#include "platform/dos_exec.h"
#include "platform/interrupts.h"
#include "platform/machine.h"
#include "platform/speaker.h"

namespace qel {

uint64_t Machine::ClockNow() { return host_.NowNs() + lead_ns_; }

uint64_t Machine::HostMoment(uint64_t machine_ns) const {
  return machine_ns == UINT64_MAX ? machine_ns : machine_ns - std::min(machine_ns, lead_ns_);
}

uint64_t Machine::TickHorizon() { return waiting_for_input_ ? ClockNow() : EmulatedNow(); }

bool Machine::OnTime(uint64_t clock_now) const {
  return host_.PacesExactly() || emulated_ns_ <= clock_now + pacing::kOnTimeNs;
}

void Machine::SleepOnHost(uint64_t deadline_ns, WaitKind kind, std::span<const int> fds) {
  if (interrupt_depth_ > 0) exec_->OnHandlerWaits();
  host_.Wait(HostMoment(deadline_ns), kind, fds);
  ++host_waits_;
}

bool Machine::TimerHooked() const {
  return GetVector(vec::kTimer) != default_timer_ || GetVector(vec::kUserTick) != default_tick_hook_;
}

uint64_t Machine::NextTimerDeadline(uint64_t fallback) const {
  if (!TimerHooked()) return fallback;
  uint64_t next = pit_.NextIrqNs();
  // A hook on 1Ch alone counts ticks for work that is due every few seconds: while the user
  // is not typing its ticks may gather, so a waiting program wakes the host once a second
  // rather than at every tick. A hook on 08h (a fast timer timing a tone) gets every tick
  // on time, and so does everything shortly after a key.
  if (GetVector(vec::kTimer) == default_timer_ && !InputOnTheWay() && next > last_host_key_ns_ + pacing::kKeyActivityNs) {
    next += pacing::kTickBatchNs;
  }
  return std::min(fallback, next);
}

uint64_t Machine::SleepPiece(WaitKind kind, uint64_t clock_now) const {
  if (host_.PacesExactly()) return 0;
  bool drawing = clock_now - last_screen_change_ns_ < pacing::kScreenActiveNs;
  bool timing = GetVector(vec::kTimer) != default_timer_;
  if (kind == WaitKind::kPacing || drawing || timing) return pacing::kSettleQuantumNs;
  bool idle = !InputOnTheWay() && clock_now > last_host_key_ns_ + pacing::kKeyActivityNs;
  return idle ? pacing::kIdleSettleQuantumNs : pacing::kInputSettleQuantumNs;
}

// Spinning for a tick: the count read is the one read last, and nothing came between the two
// reads but empty loops (the one call into the layer counted is this read itself).
void Machine::OnTickRead(uint32_t count) {
  spinning_on_tick_ = calls_since_tick_read_ <= 1 && count == last_tick_read_;
  last_tick_read_ = count;
  calls_since_tick_read_ = 0;
}

bool Machine::TakeLead() {
  if (!spinning_on_tick_ || calls_since_tick_read_ > 1 || lead_ns_ >= pacing::kMaxLeadNs) {
    return false;
  }
  bool key_buffered = memory_.Read16(bda::kSegment, bda::kKbdHead) != memory_.Read16(bda::kSegment, bda::kKbdTail);
  if (key_buffered || InputOnTheWay() || speaker_->Sounding() || TimerHooked() ||
      PictureChanged()) {
    return false;
  }
  uint64_t clock_now = ClockNow();
  if (emulated_ns_ <= clock_now) return true;
  lead_ns_ += std::min(emulated_ns_ - clock_now, pacing::kMaxLeadNs - lead_ns_);
  return emulated_ns_ <= ClockNow();
}

void Machine::Spin(uint32_t iterations) { Charge(uint64_t{iterations} * pacing::kSpinIterationNs, WaitKind::kPacing); }

void Machine::Charge(uint64_t ns, WaitKind kind) {
  waiting_for_input_ = kind == WaitKind::kInput;
  if (waiting_for_input_) spinning_on_tick_ = false;
  uint64_t clock_now = ClockNow();
  // A wait for input, or a long wait, right after drawing: the picture goes out now, while it
  // is on time (the echo of a key is never held back by the wait behind it).
  if ((waiting_for_input_ || ns >= pacing::kSettleQuantumNs) && OnTime(clock_now) && PictureChanged()) Present();
  // Time moves on tick by tick, so each tick interrupts the work at its own moment, as the
  // timer would have interrupted the loop on a PC (while waiting for input, not before the
  // clock gets there).
  uint64_t target = std::max(emulated_ns_, clock_now) + ns;
  uint64_t ticks_until = waiting_for_input_ ? std::min(target, clock_now) : target;
  for (int guard = 0; guard < kMaxTicksPerCharge && pit_.NextIrqNs() <= ticks_until; ++guard) {
    emulated_ns_ = std::max(emulated_ns_, pit_.NextIrqNs());
    FullSafePoint();
  }
  emulated_ns_ = std::max(emulated_ns_, target);
  // A counted poll is the commonest call of a waiting program, so it stays cheap: the full
  // look at the host happens only when a key could have come (the clock read above serves).
  if (clock_now >= last_key_poll_ns_ + pacing::kKeyPollIntervalNs || pic_.NextDeliverable() >= 0) {
    FullSafePoint();
  }
  if (kind == WaitKind::kPacing && TakeLead()) return;
  // A program that drew while ahead of the clock (the end of a timed wait, say) is shown at
  // its moment, not up to a sleep piece early. Looked at every few milliseconds of emulated
  // time, so a counted wait stays cheap.
  if (emulated_ns_ >= next_screen_look_ns_) {
    next_screen_look_ns_ = emulated_ns_ + pacing::kScreenLookNs;
    if (!OnTime(clock_now) && PictureChanged()) {
      ShowAtItsMoment();
      return;
    }
  }
  if (emulated_ns_ > clock_now && emulated_ns_ - clock_now >= SleepPiece(kind, clock_now)) Settle(kind);
}

void Machine::Settle(WaitKind kind) {
  // A key already inside the machine (a service call runs with interrupts disabled, so it
  // waits in the controller) ends the wait before it starts; so does one that reached the
  // BIOS buffer during a wait for input.
  bool key_buffered = memory_.Read16(bda::kSegment, bda::kKbdHead) != memory_.Read16(bda::kSegment, bda::kKbdTail);
  if (InputPending() || (kind == WaitKind::kInput && key_buffered)) return;
  bool show_after = !OnTime(ClockNow());
  if (!show_after) Present();
  // A wait for input wakes for the next tick a hook counts (rule 1), then polls again.
  uint64_t deadline = kind == WaitKind::kInput ? NextTimerDeadline(emulated_ns_) : emulated_ns_;
  while (ClockNow() < deadline) {
    SleepOnHost(deadline, kind, {});
    if (TakeHostKeys() || InputPending()) break;
    if (kind == WaitKind::kInput) break;
  }
  if (show_after && OnTime(ClockNow())) Present();
  FullSafePoint();
}

void Machine::ShowAtItsMoment() {
  if (InputPending()) return;
  // One sleep: the host's coarse clock may still read a little early when it ends, and
  // sleeping again for that would put each timed step late.
  if (ClockNow() < emulated_ns_) SleepOnHost(emulated_ns_, WaitKind::kPacing, {});
  TakeHostKeys();
  Present();
  FullSafePoint();
}

void Machine::ShowOnFrame(uint64_t clock_now) {
  if (clock_now - last_present_ns_ >= pacing::kFrameIntervalNs && OnTime(clock_now)) Present();
}

void Machine::WaitForInput(uint64_t deadline_ns, std::span<const int> fds) {
  Present();
  WaitForHost(deadline_ns, fds);
}

void Machine::WaitForInputInFrames(uint64_t deadline_ns, std::span<const int> fds) {
  uint64_t next_frame = last_present_ns_ + pacing::kFrameIntervalNs;
  if (ClockNow() >= next_frame || !PictureChanged()) {  // nothing to wait for: the long wait
    WaitForInput(deadline_ns, fds);
    return;
  }
  WaitForHost(std::min(deadline_ns, next_frame), fds);  // the safe point after it draws
}

void Machine::WaitForHost(uint64_t deadline_ns, std::span<const int> fds) {
  SleepOnHost(NextTimerDeadline(deadline_ns), WaitKind::kInput, fds);
  waited_until_ns_ = EmulatedNow();
  TakeHostKeys();
  FullSafePoint();
}

}  // namespace qel
