#include "viewer/video_cells.h"


#include "platform/bios.h"
#include "platform/machine.h"
#include "platform/video_adapter.h"

namespace qel {
namespace {

constexpr ScreenPos kParkedCursor{kScreenRows, 0};

// Waits for the end of a horizontal retrace and the start of the next one, then writes the
// cell with interrupts off, so the write falls into the retrace.
void PutCellInRetrace(Machine& m, uint8_t* cell, uint16_t word) {
  m.Cli();
  while (m.In(kCgaStatusPort) & kStatusHorizontalRetrace) {
  }
  while (!(m.In(kCgaStatusPort) & kStatusHorizontalRetrace)) {
  }
  cell[0] = static_cast<uint8_t>(word);
  cell[1] = static_cast<uint8_t>(word >> 8);
  m.Sti();
}

}  // namespace

void PutCells(Machine& m, const ConsoleState& console, int row, int col,
              std::span<const uint16_t> cells) {
  uint8_t* at = VideoCells(m, console) + (row * kScreenCols + col) * 2;
  if (console.DisplayClass == DisplayAdapterClass::kCga) {
    for (uint16_t word : cells) {
      PutCellInRetrace(m, at, word);
      at += 2;
    }
    return;
  }
  for (uint16_t word : cells) {
    at[0] = static_cast<uint8_t>(word);
    at[1] = static_cast<uint8_t>(word >> 8);
    at += 2;
  }
}

void ClearRows(Machine& m, const ConsoleState& console, int first, int last, Attribute attr) {
  RowCells blank;
  blank.fill(Cell(' ', attr));
  for (int row = first; row <= last; ++row) PutCells(m, console, row, 0, blank);
}

void VideoTextArea::DrawRow(int row, const RowCells& cells) { PutCells(m_, console_, row, 0, cells); }

void VideoTextArea::ScrollUp() {
  bios::ScrollUp(m_, 1, text_, ScreenPos(kFirstTextRow, 0),
                 ScreenPos(kLastTextRow, kScreenCols - 1));
}

void VideoTextArea::ParkCursor() { bios::SetCursor(m_, kParkedCursor); }

}  // namespace qel
