// The 8253 timer: channel 0 drives IRQ0, channel 2 the speaker (ports 40h to 43h).
#pragma once
#include <cstdint>

namespace qel {

inline constexpr uint32_t kTimerInputHz = 1'193'182;
inline constexpr uint32_t kDefaultDivisor = 65536;
inline constexpr uint16_t kPitChannel0Port = 0x40;
inline constexpr uint16_t kPitChannel2Port = 0x42;
inline constexpr uint16_t kPitControlPort = 0x43;

// Nanoseconds of `divisor` input clocks.
constexpr uint64_t DivisorToNs(uint32_t divisor) {
  return (uint64_t{divisor} * 1'000'000'000ull) / kTimerInputHz;
}
inline constexpr uint64_t kTickNs = DivisorToNs(kDefaultDivisor);  // the 18.2 Hz tick

class Pit {
 public:
  void WritePort(uint16_t port, uint8_t value);
  uint8_t ReadPort(uint16_t port);

  uint32_t Divisor(int channel) const;  // 65536 for a written 0
  uint64_t Channel0PeriodNs() const { return DivisorToNs(Divisor(0)); }

  // Channel 0 interrupts: the time of the next one, and how many are due by `now_ns`.
  void Start(uint64_t now_ns) { next_irq_ns_ = now_ns + Channel0PeriodNs(); }
  uint64_t NextIrqNs() const { return next_irq_ns_; }
  // Takes one due interrupt; false when none is due yet.
  bool TakeDue(uint64_t now_ns);
  // Drops `count` whole periods without interrupts (idle catch-up).
  void Skip(uint64_t count) { next_irq_ns_ += count * Channel0PeriodNs(); }

  // Bumped when channel 0 has a new count: it starts counting it at once.
  uint32_t Channel0Generation() const { return channel0_generation_; }

 private:
  struct Channel {
    uint16_t reload = 0;      // 0 stands for 65536
    uint8_t access = 3;       // 1 low byte, 2 high byte, 3 low then high
    bool high_next = false;
    uint16_t latch = 0;
    bool latched = false;
    bool read_high_next = false;
  };
  Channel channels_[3];
  uint64_t next_irq_ns_ = 0;
  uint32_t channel0_generation_ = 0;
  uint64_t read_counter_ = 0;
};

}  // namespace qel
