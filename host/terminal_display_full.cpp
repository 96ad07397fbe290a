// A full-screen child's picture at the window's size, on the terminal's own alternate screen.
#include <algorithm>
#include <cstring>

#include "host/terminal_display.h"

namespace qel {
namespace {

constexpr std::string_view kAlternateScreenOn = "\x1b[?1049h";  // the main screen waits as it is
constexpr std::string_view kAlternateScreenOff = "\x1b[?1049l";
constexpr std::string_view kClearScreen = "\x1b[2J";
constexpr uint16_t kCursorHiddenBit = 0x2000;

}  // namespace

// Draws the cells that differ from what the terminal shows; all of them, on a cleared screen,
// when that is not known. In the top-left 80 x 25 cells the PC screen's cells show where they
// differ from the child's: something a program drew over the picture, whose cursor then is
// the one shown, and they carry no extras of the child's.
void TerminalDisplay::DrawFullWindow(const Frame& frame) {
  const FullWindowPicture& picture = *frame.full_window;
  out_.append(kBeginUpdate);
  if (!full_window_) {
    out_.append(kAlternateScreenOn);
    full_window_ = true;
    full_shown_valid_ = false;
    cur_row_ = cur_col_ = -1;
  }
  UpdatePens(frame.adapter, frame.blink_enabled, false);
  const size_t shown_bytes = CellBytes(static_cast<size_t>(cols_) * rows_);
  if (!full_shown_valid_ || full_shown_.size() != shown_bytes) {
    full_shown_.assign(shown_bytes, 0);
    full_shown_extras_.assign(shown_bytes / 2, 0);
    SetPen(CellPen{});
    out_.append(kClearScreen);
  }
  const bool redraw = !full_shown_valid_;
  const int rows = std::min(rows_, picture.size.rows), cols = std::min(cols_, picture.size.cols);
  bool drawn_over = false;
  for (int row = 0; row < rows; ++row) {
    ConstCellRun line(picture.cells + CellOffset(row, 0, picture.size.cols));
    const uint8_t* pc_line = row < kScreenRows ? frame.cells + row * kRowBytes : nullptr;
    const uint8_t* extras_line =
        picture.extras != nullptr ? picture.extras + static_cast<size_t>(row) * picture.size.cols : nullptr;
    CellRun shown_line(full_shown_.data() + CellOffset(row, 0, cols_));
    uint8_t* shown_extras_line = full_shown_extras_.data() + static_cast<size_t>(row) * cols_;
    for (int col = 0; col < cols; ++col) {
      ConstCellRef cell = line[col];
      uint8_t extras = extras_line != nullptr ? extras_line[col] : 0;
      if (pc_line != nullptr && col < kScreenCols &&
          std::memcmp(pc_line + CellOffset(col), cell.Bytes(), kCellBytes) != 0) {
        cell = ConstCellRun(pc_line)[col];
        extras = 0;
        drawn_over = true;
      }
      CellRef shown = shown_line[col];
      if (!redraw && SameCell(shown, cell) && shown_extras_line[col] == extras) {
        continue;
      }
      PutCell(row, col, cell.Bytes(), extras);
      shown.Set(cell.Char(), cell.Attr());
      shown_extras_line[col] = extras;
    }
  }
  full_shown_valid_ = true;
  if (drawn_over) {
    DrawCursorAt(frame.cursor.Row(), frame.cursor.Col(), frame.CursorVisible(), frame.cursor_shape);
  } else {
    DrawCursorAt(picture.cursor_row, picture.cursor_col,
                 (frame.cursor_shape & kCursorHiddenBit) == 0 && picture.cursor_row < rows_ && picture.cursor_col < cols_,
                 frame.cursor_shape);
  }
  if (out_.size() == kBeginUpdate.size()) {
    out_.clear();  // nothing changed
  } else {
    out_.append(kEndUpdate);
  }
}

// The terminal's main screen comes back with the cursor where it was; what the PC screen
// changed since is drawn by the next picture as usual.
void TerminalDisplay::LeaveFullWindow() {
  SetPen(CellPen{});
  out_.append(kAlternateScreenOff);
  full_window_ = false;
  full_shown_valid_ = false;
  pen_known_ = false;
  cur_row_ = cur_col_ = -1;
  cursor_shown_ = -1;
}

}  // namespace qel
