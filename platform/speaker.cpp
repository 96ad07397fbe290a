#include "platform/speaker.h"

#include "platform/machine.h"

namespace qel {

void Speaker::Send(uint32_t hz) {
  if (hz == hz_) return;
  hz_ = hz;
  m_.host().SetTone(hz, m_.HostMoment(m_.NowNs()));
}

void Speaker::Update() {
  if (beep_until_ns_ != 0) return;  // the beep ends first, then the ports speak again
  uint32_t hz = 0;
  if (m_.keyboard_controller().SpeakerOn()) {
    uint32_t divisor = m_.pit().Divisor(2);
    hz = (kTimerInputHz + divisor / 2) / divisor;  // to the nearest hertz
  }
  Send(hz);
}

void Speaker::Beep() {
  beep_until_ns_ = m_.host().NowNs() + kBeepNs;
  Send(kBeepHz);
}

void Speaker::Tick(uint64_t now_ns) {
  if (beep_until_ns_ == 0 || now_ns < beep_until_ns_) return;
  beep_until_ns_ = 0;
  Update();
}

}  // namespace qel
