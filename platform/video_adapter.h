// The display adapter's ports: colour-adapter mode control (3D8h) and colour select (3D9h),
// the status register (3DAh) whose retrace bits toggle, and the CRT controller's index and
// data ports (3D4h/3D5h, or 3B4h/3B5h on a monochrome adapter) with the cursor registers.
#pragma once
#include <cstdint>

#include "platform/frame.h"
#include "platform/types.h"

namespace qel {

inline constexpr uint16_t kCgaModeControlPort = 0x3D8;
inline constexpr uint16_t kCgaColorSelectPort = 0x3D9;
inline constexpr uint16_t kCgaStatusPort = 0x3DA;
inline constexpr uint16_t kMdaModeControlPort = 0x3B8;
inline constexpr uint16_t kMdaStatusPort = 0x3BA;
inline constexpr uint16_t kColorCrtcPort = 0x3D4;
inline constexpr uint16_t kMonoCrtcPort = 0x3B4;
inline constexpr uint8_t kModeVideoEnable = 0x08;
inline constexpr uint8_t kModeBlinkEnable = 0x20;
inline constexpr uint8_t kStatusHorizontalRetrace = 0x01;
inline constexpr uint8_t kStatusVerticalRetrace = 0x08;
inline constexpr uint8_t kCrtcCursorStart = 0x0A;
inline constexpr uint8_t kCrtcCursorEnd = 0x0B;
inline constexpr uint8_t kCrtcCursorHigh = 0x0E;
inline constexpr uint8_t kCrtcCursorLow = 0x0F;
inline constexpr uint16_t kColorVideoSegment = 0xB800;
inline constexpr uint16_t kMonoVideoSegment = 0xB000;

class VideoAdapter {
 public:
  explicit VideoAdapter(AdapterKind kind);

  AdapterKind Kind() const { return kind_; }
  uint16_t Segment() const { return IsMonochrome(kind_) ? kMonoVideoSegment : kColorVideoSegment; }
  uint16_t CrtcPort() const { return IsMonochrome(kind_) ? kMonoCrtcPort : kColorCrtcPort; }

  bool HandlesPort(uint16_t port) const;
  uint8_t ReadPort(uint16_t port);
  void WritePort(uint16_t port, uint8_t value);

  bool DisplayEnabled() const { return mode_control_ & kModeVideoEnable; }
  bool BlinkEnabled() const { return mode_control_ & kModeBlinkEnable; }
  uint8_t ModeControl() const { return mode_control_; }
  void SetModeControl(uint8_t v) { mode_control_ = v; }
  uint8_t Border() const { return color_select_ & 0x0F; }
  void SetBorder(uint8_t colour) { color_select_ = static_cast<uint8_t>((color_select_ & 0xF0) | (colour & 0x0F)); }

  ScreenPos Cursor() const;  // from the CRT controller's cursor address
  void SetCursorAddress(uint16_t cell);
  uint16_t CursorShape() const { return static_cast<uint16_t>((crtc_[kCrtcCursorStart] << 8) | crtc_[kCrtcCursorEnd]); }
  void SetCursorShape(uint16_t shape);

 private:
  AdapterKind kind_;
  uint8_t mode_control_ = 0x29;  // 80 x 25 text, video on, blink
  uint8_t color_select_ = 0;
  uint8_t crtc_index_ = 0;
  uint8_t crtc_[32] = {};
  uint8_t status_phase_ = 0;
};

}  // namespace qel
