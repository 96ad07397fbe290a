/*
 * Keeps the display adapter's registers as plain bytes. Port writes and the cursor setters store
 * into the same CRT controller array, so a program's port access and direct calls see one cursor.
 * The status port instead steps through a fixed cycle at each read.
 */
#include "platform/video_adapter.h"

namespace qel {

VideoAdapter::VideoAdapter(AdapterKind kind) : kind_(kind) {
  crtc_[kCrtcCursorStart] = IsMonochrome(kind) ? 0x0B : 0x06;
  crtc_[kCrtcCursorEnd] = IsMonochrome(kind) ? 0x0C : 0x07;
}

bool VideoAdapter::HandlesPort(uint16_t port) const {
  uint16_t crtc = CrtcPort();
  if (port == crtc || port == crtc + 1) return true;
  if (IsMonochrome(kind_)) return port == kMdaModeControlPort || port == kMdaStatusPort;
  // The range takes in colour select at 3D9h; the monochrome case above leaves out 3B9h.
  return port >= kCgaModeControlPort && port <= kCgaStatusPort;
}

uint8_t VideoAdapter::ReadPort(uint16_t port) {
  if (port == kCgaStatusPort || port == kMdaStatusPort) {
    // Each read moves through the phases of a frame, so a program that waits for the start or
    // the end of a retrace sees it within a few reads: display, horizontal retrace, display,
    // vertical retrace.
    static constexpr uint8_t kPhases[] = {0x00, kStatusHorizontalRetrace, 0x00,
                                          kStatusVerticalRetrace | kStatusHorizontalRetrace};
    // The counter wraps at 256, a multiple of four, so the cycle goes on unbroken.
    return kPhases[status_phase_++ & 3];
  }
  if (port == CrtcPort()) return crtc_index_;
  // The mask keeps any index within the 32 registers: 2Eh reaches register 0Eh, though the index
  // port still reads back 2Eh.
  if (port == CrtcPort() + 1) return crtc_[crtc_index_ & 31];
  if (port == kCgaModeControlPort || port == kMdaModeControlPort) return mode_control_;
  return 0xFF;
}

void VideoAdapter::WritePort(uint16_t port, uint8_t value) {
  if (port == CrtcPort()) {
    crtc_index_ = value;
  } else if (port == CrtcPort() + 1) {
    crtc_[crtc_index_ & 31] = value;
  } else if (port == kCgaModeControlPort || port == kMdaModeControlPort) {
    mode_control_ = value;
  } else if (port == kCgaColorSelectPort) {
    color_select_ = value;
  }
}

ScreenPos VideoAdapter::Cursor() const {
  // The address counts cells, not bytes: 07CFh is 1999, which gives row 24, column 79.
  uint16_t cell = static_cast<uint16_t>((crtc_[kCrtcCursorHigh] << 8) | crtc_[kCrtcCursorLow]);
  return ScreenPos(cell / kScreenCols, cell % kScreenCols);
}

void VideoAdapter::SetCursorAddress(uint16_t cell) {
  crtc_[kCrtcCursorHigh] = static_cast<uint8_t>(cell >> 8);
  crtc_[kCrtcCursorLow] = static_cast<uint8_t>(cell);
}

void VideoAdapter::SetCursorShape(uint16_t shape) {
  crtc_[kCrtcCursorStart] = static_cast<uint8_t>(shape >> 8);
  crtc_[kCrtcCursorEnd] = static_cast<uint8_t>(shape);
}

}  // namespace qel
