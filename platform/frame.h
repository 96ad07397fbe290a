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

// What a child's text shows beyond the PC's attribute, one byte a cell beside the cells (see
// cell_extras.h): bits of these.
inline constexpr uint8_t kExtraUnderline = 0x01;
inline constexpr uint8_t kExtraItalic = 0x02;

// A size in character cells.
struct CellSize {
  int cols = kScreenCols;
  int rows = kScreenRows;
  friend bool operator==(const CellSize&, const CellSize&) = default;
};

// The picture of a full-screen child (one on its alternate screen) at the window's size,
// kept outside video memory: rows of `size.cols` cells (character, attribute). Video memory
// holds its top-left 80 x 25 cells, so what a program draws there (a pop-up, an alarm on row
// 0) shows over it and what it puts back gives the child's picture back. `version` changes
// whenever the picture does.
struct FullWindowPicture {
  const uint8_t* cells = nullptr;
  CellSize size;
  const uint8_t* extras = nullptr;  // one byte a cell (kExtraUnderline ...); null: none
  int cursor_row = 0;
  int cursor_col = 0;
  uint64_t version = 0;
};

struct Frame {
  const uint8_t* cells = nullptr;  // kScreenBytes bytes: character, attribute, ...
  // kScreenCells bytes, one a cell: what a child's text shows there beyond its attribute
  // (kExtraUnderline ...); null: nothing anywhere.
  const uint8_t* extras = nullptr;
  // Rows that scrolled off the top of the whole screen since the last picture, oldest first
  // (kRowBytes each), so they can reach the terminal's scrollback.
  const uint8_t* scrolled_rows = nullptr;
  int scrolled_count = 0;
  const uint8_t* scrolled_extras = nullptr;  // kScreenCols bytes a row of them; null: none
  // The rows scrolled off before these were erased: the terminal's scrollback goes.
  bool scrollback_erased = false;
  ScreenPos cursor;                // BIOS cursor of page 0
  uint16_t cursor_shape = 0x0607;  // start line high byte, end line low byte; bit 13 hides it
  uint8_t border = 0;              // border (overscan) colour 0..15
  bool display_enabled = true;     // mode-control bit 3; off: hold the last frame
  bool blink_enabled = true;       // attribute bit 7 means blink (else bright background)
  AdapterKind adapter = AdapterKind::kEgaColor;
  // While a full-screen child has the whole window: its picture, drawn in place of the PC
  // screen (null: the PC screen shows).
  const FullWindowPicture* full_window = nullptr;

  bool CursorVisible() const {
    return (cursor_shape & 0x2000) == 0 && cursor.Row() < kScreenRows &&
           cursor.Col() < kScreenCols;
  }
};

}  // namespace qel
