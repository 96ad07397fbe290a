// Interrupt 08h (the timer interrupt: tick count, then interrupt 1Ch) and interrupt 1Ah (the
// time-of-day service).
#include "platform/bios.h"
#include "platform/bios_data_area.h"
#include "platform/interrupts.h"
#include "platform/machine.h"
#include "platform/pacing.h"
#include "platform/pic.h"

namespace qel {
namespace {

using namespace bda;

constexpr int64_t kNsPerDay = 86'400'000'000'000;

void TimerInterrupt(Machine& m, Regs&) {
  AddTicks(m, 1);
  Regs r;
  m.Int(vec::kUserTick, r);
  // The end-of-interrupt goes out last, after the user tick handler has returned, so the interrupt
  // controller holds further timer interrupts back until then.
  m.Out(kPicCommandPort, kPicEndOfInterrupt);
}

void TimeService(Machine& m, Regs& r) {
  Memory& mem = m.memory();
  switch (r.ah()) {
    case time_fn::kReadTicks: {
      m.Charge(pacing::kTickReadNs, WaitKind::kPacing);
      uint32_t ticks = mem.Read32(kSegment, kTickCount);
      m.OnTickRead(ticks);
      r.cx = static_cast<uint16_t>(ticks >> 16);
      r.dx = static_cast<uint16_t>(ticks);
      r.set_al(mem.Read8(kSegment, kMidnight));
      // Reading the count clears the midnight flag, so a passed midnight is reported to one caller
      // only.
      mem.Write8(kSegment, kMidnight, 0);
      return;
    }
    case time_fn::kSetTicks:
      mem.Write32(kSegment, kTickCount, (uint32_t{r.cx} << 16) | r.dx);
      mem.Write8(kSegment, kMidnight, 0);
      return;
    default:
      return;
  }
}

}  // namespace

void AddTicks(Machine& m, uint32_t ticks) {
  Memory& mem = m.memory();
  uint32_t count = mem.Read32(kSegment, kTickCount) + ticks;
  // However many days the ticks span, the flag only says that midnight passed, not how often.
  if (count >= kTicksPerDay) {
    count %= kTicksPerDay;
    mem.Write8(kSegment, kMidnight, 1);
  }
  mem.Write32(kSegment, kTickCount, count);
}

void InstallBiosTime(Machine& m) {
  // The count starts at the time of day, as the BIOS sets it from the clock at boot.
  int64_t ns_today = m.host().LocalWallNs() % kNsPerDay;
  // The C++ remainder keeps the sign, so a negative wall time is moved up into the day: -1 hour
  // becomes 23 hours.
  if (ns_today < 0) ns_today += kNsPerDay;
  // The product is formed in 128 bits because it can outgrow 64; noon gives half of kTicksPerDay.
  uint32_t ticks = static_cast<uint32_t>((static_cast<unsigned __int128>(ns_today) * kTicksPerDay) / kNsPerDay);
  m.memory().Write32(kSegment, kTickCount, ticks);
  m.SetVector(vec::kTimer, m.RegisterHandler("BIOS timer interrupt", TimerInterrupt));
  m.SetVector(vec::kTimeOfDay, m.RegisterHandler("BIOS time of day", TimeService));
  // An empty handler gives the timer interrupt's call something to reach until a program sets its
  // own.
  m.SetVector(vec::kUserTick, m.RegisterHandler("BIOS user tick", [](Machine&, Regs&) {}));
}

}  // namespace qel
