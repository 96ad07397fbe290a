/*
 * Assembles the channels' 16-bit counts from single port bytes and turns channel 0's count into a
 * series of interrupt moments. A control write sets how the following data bytes are taken; reads
 * keep a byte order of their own, apart from that of writes.
 */
#include "platform/pit.h"

namespace qel {

uint32_t Pit::Divisor(int channel) const {
  uint16_t reload = channels_[channel].reload;
  return reload == 0 ? kDefaultDivisor : reload;
}

void Pit::WritePort(uint16_t port, uint8_t value) {
  if (port == kPitControlPort) {
    int channel = value >> 6;
    if (channel == 3) return;
    Channel& c = channels_[channel];
    uint8_t access = (value >> 4) & 3;
    if (access == 0) {  // counter latch
      // A latch leaves `access` and `high_next` alone, so one that falls between the two bytes of
      // a count does not upset the write.
      c.latch = c.reload;
      c.latched = true;
      c.read_high_next = false;
      return;
    }
    c.access = access;
    c.high_next = false;
    return;
  }
  int channel = port - kPitChannel0Port;
  if (channel < 0 || channel > 2) return;
  Channel& c = channels_[channel];
  switch (c.access) {
    case 1: c.reload = static_cast<uint16_t>((c.reload & 0xFF00) | value); break;
    case 2: c.reload = static_cast<uint16_t>((c.reload & 0x00FF) | (value << 8)); break;
    default:
      if (!c.high_next) {
        c.reload = static_cast<uint16_t>((c.reload & 0xFF00) | value);
        c.high_next = true;
        return;  // the new count takes effect with its high byte
      }
      c.reload = static_cast<uint16_t>((c.reload & 0x00FF) | (value << 8));
      c.high_next = false;
      break;
  }
  if (channel == 0) ++channel0_generation_;
}

uint8_t Pit::ReadPort(uint16_t port) {
  int channel = port - kPitChannel0Port;
  if (channel < 0 || channel > 2) return 0xFF;
  Channel& c = channels_[channel];
  // The counter itself is not modelled cycle by cycle; a read gives a value that moves.
  uint16_t value = c.latched ? c.latch : static_cast<uint16_t>(c.reload - (++read_counter_ & 0x7FFF));
  uint8_t out = c.read_high_next ? static_cast<uint8_t>(value >> 8) : static_cast<uint8_t>(value);
  // The latch is held until its high byte is read, so both bytes come from one value.
  if (c.read_high_next) c.latched = false;
  c.read_high_next = !c.read_high_next;
  return out;
}

bool Pit::TakeDue(uint64_t now_ns) {
  if (now_ns < next_irq_ns_) return false;
  // Counts on from the moment that was due, not from `now_ns`, so late calls add no drift; a
  // caller several periods late gets one interrupt per call.
  next_irq_ns_ += Channel0PeriodNs();
  return true;
}

}  // namespace qel
