#include "viewer/video_cells.h"


#include "platform/bios.h"
#include "platform/machine.h"
#include "platform/video_adapter.h"

namespace qel {
namespace {

constexpr ScreenPos kParkedCursor{kScreenRows, 0};

// A cell as its word in video memory: the character in the low byte, the attribute above it.
void PutWord(CellRef cell, uint16_t word) { cell.Set(static_cast<uint8_t>(word), static_cast<Attribute>(word >> 8)); }

// Waits for the end of a horizontal retrace and the start of the next one, then writes the
// cell with interrupts off, so the write falls into the retrace.
void PutCellInRetrace(Machine& m, CellRef cell, uint16_t word) {
  m.Cli();
  while (m.In(kCgaStatusPort) & kStatusHorizontalRetrace) {
  }
  while (!(m.In(kCgaStatusPort) & kStatusHorizontalRetrace)) {
  }
  PutWord(cell, word);
  m.Sti();
}

}  // namespace

void PutCells(Machine& m, const ConsoleState& console, int row, int col,
              std::span<const uint16_t> cells) {
  CellRun at = VideoCellsAt(m, console, row, col);
  const int count = static_cast<int>(cells.size());
  if (console.DisplayClass == DisplayAdapterClass::kCga) {
    for (int i = 0; i < count; ++i) PutCellInRetrace(m, at[i], cells[static_cast<size_t>(i)]);
    return;
  }
  for (int i = 0; i < count; ++i) PutWord(at[i], cells[static_cast<size_t>(i)]);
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
