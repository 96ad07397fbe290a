// The PC speaker: timer channel 2's divisor and the gate and data bits of port 61h give a tone
// of 1,193,182 / divisor Hz, handed to the host as tone events.
#pragma once
#include <cstdint>

namespace qel {

class Machine;

inline constexpr uint32_t kBeepHz = 896;
inline constexpr uint64_t kBeepNs = 250'000'000;

class Speaker {
 public:
  explicit Speaker(Machine& m) : m_(m) {}
  // Called after every write to the timer or port 61h.
  void Update();
  // The BIOS beep (teletype BEL, a full key buffer): a short tone that does not hold up the
  // program.
  void Beep();
  // Ends a beep whose time is up.
  void Tick(uint64_t now_ns);
  bool Sounding() const { return hz_ != 0; }

 private:
  void Send(uint32_t hz);
  Machine& m_;
  uint32_t hz_ = 0;
  uint64_t beep_until_ns_ = 0;
};

}  // namespace qel
