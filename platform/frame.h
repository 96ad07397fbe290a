// One picture of the PC's screen, handed from the machine to the display back-end.
#pragma once
#include <cstdint>

#include "platform/types.h"

namespace qel {

enum class AdapterKind : uint8_t {
  kEgaColor,  // EGA with a colour display (default)
  kCga,       // colour graphics adapter
  kMda,       // monochrome display adapter
  kEgaMono,   // EGA driving a monochrome display
};

inline constexpr bool IsMonochrome(AdapterKind k) {
  return k == AdapterKind::kMda || k == AdapterKind::kEgaMono;
}

// A cell the program has never written, when it started at the terminal's cursor: the
// terminal's own content shows there until the program draws over it. (On the PC it shows as
// a blank, as every NUL does.)
inline constexpr uint8_t kUnwrittenChar = 0x00;
inline constexpr uint8_t kUnwrittenAttribute = 0x07;

struct Frame {
  const uint8_t* cells = nullptr;  // kScreenBytes bytes: character, attribute, ...
  // Rows that scrolled off the top of the whole screen since the last picture, oldest first
  // (kRowBytes each), so they can reach the terminal's scrollback.
  const uint8_t* scrolled_rows = nullptr;
  int scrolled_count = 0;
  // The rows scrolled off before these were erased: the terminal's scrollback goes.
  bool scrollback_erased = false;
  ScreenPos cursor;                // BIOS cursor of page 0
  uint16_t cursor_shape = 0x0607;  // start line high byte, end line low byte; bit 13 hides it
  uint8_t border = 0;              // border (overscan) colour 0..15
  bool display_enabled = true;     // mode-control bit 3; off: hold the last frame
  bool blink_enabled = true;       // attribute bit 7 means blink (else bright background)
  AdapterKind adapter = AdapterKind::kEgaColor;

  bool CursorVisible() const {
    return (cursor_shape & 0x2000) == 0 && cursor.Row() < kScreenRows &&
           cursor.Col() < kScreenCols;
  }
};

}  // namespace qel
