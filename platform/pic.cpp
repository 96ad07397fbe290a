#include "platform/pic.h"

namespace qel {

int Pic::NextDeliverable() const {
  if ((requested_ & ~mask_) == 0) return -1;  // the common case: nothing to deliver
  for (uint8_t irq = 0; irq < 8; ++irq) {
    if (in_service_ & Bit(irq)) return -1;  // this or a higher priority is being served
    if ((requested_ & Bit(irq)) && !(mask_ & Bit(irq))) return irq;
  }
  return -1;
}

void Pic::Acknowledge(uint8_t irq) {
  requested_ &= static_cast<uint8_t>(~Bit(irq));
  in_service_ |= Bit(irq);
}

void Pic::WriteCommand(uint8_t value) {
  if (value != kPicEndOfInterrupt) return;  // only the non-specific EOI is modelled
  for (uint8_t irq = 0; irq < 8; ++irq) {
    if (in_service_ & Bit(irq)) {
      in_service_ &= static_cast<uint8_t>(~Bit(irq));
      return;
    }
  }
}

}  // namespace qel
