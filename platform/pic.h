// The 8259 interrupt controller: requests, in-service register and end-of-interrupt (port 20h).
// IRQ0 (timer) has priority over IRQ1 (keyboard). A request is delivered only when no
// request of equal or higher priority is in service.
#pragma once
#include <cstdint>

namespace qel {

inline constexpr uint16_t kPicCommandPort = 0x20;
inline constexpr uint16_t kPicMaskPort = 0x21;
inline constexpr uint8_t kPicEndOfInterrupt = 0x20;
inline constexpr uint8_t kIrqTimer = 0;
inline constexpr uint8_t kIrqKeyboard = 1;
inline constexpr uint8_t kIrqVectorBase = 0x08;

class Pic {
 public:
  void Request(uint8_t irq) { requested_ |= Bit(irq); }
  bool Requested(uint8_t irq) const { return requested_ & Bit(irq); }
  bool InService(uint8_t irq) const { return in_service_ & Bit(irq); }
  uint8_t InServiceRegister() const { return in_service_; }

  // The request to deliver next, or -1.
  int NextDeliverable() const;
  // The CPU takes the request: it moves from requested to in service.
  void Acknowledge(uint8_t irq);

  void WriteCommand(uint8_t value);  // port 20h: non-specific EOI clears the highest in service
  void WriteMask(uint8_t value) { mask_ = value; }
  uint8_t ReadMask() const { return mask_; }

 private:
  static constexpr uint8_t Bit(uint8_t irq) { return static_cast<uint8_t>(1u << irq); }
  uint8_t requested_ = 0;
  uint8_t in_service_ = 0;
  uint8_t mask_ = 0;
};

}  // namespace qel
