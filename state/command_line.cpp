#include "state/command_line.h"

#include <algorithm>

#include "console/console.h"
#include "platform/bios.h"
#include "state/color_set.h"

namespace qel {
namespace {

constexpr int kBottomRow = kScreenRows - 1;

}  // namespace

void CursorToIndex(Machine& m, DataBlock& d, int index) {
  d.Line.CursorIndex = static_cast<uint16_t>(index);
  d.Console.CursorPos = LinePos(d.Line, index);
  SetCursor(m, d.Console.CursorPos);
}

void AdvanceCursor(Machine& m, DataBlock& d) {
  ConsoleState& c = d.Console;
  int cell = Cell(c.CursorPos) + 1;
  c.CursorPos = FromCell(cell);
  if (c.CursorPos.Row() == kBottomRow && c.CursorPos.Col() == 0) ClearClockArea(c);
  if (c.CursorPos.Row() > kBottomRow) ScrollForBottomRow(m, d);  // never below the screen
  SetCursor(m, c.CursorPos);
}

void ScrollForBottomRow(Machine& m, DataBlock& d) {
  ConsoleState& c = d.Console;
  ClearClockArea(c);
  int row = c.CursorPos.Row();
  if (row < kBottomRow) return;
  int lines = row - (kBottomRow - 1);
  bios::ScrollUp(m, static_cast<uint8_t>(lines), CommandScreenColor(d), ScreenPos(0, 0),
                 ScreenPos(kBottomRow, kScreenCols - 1));
  auto lower = [lines](ScreenPos& p) { p = ScreenPos(std::max(0, p.Row() - lines), p.Col()); };
  lower(c.CursorPos);
  lower(d.Line.LineStart);
  lower(d.Line.LineEnd);
  SetCursor(m, c.CursorPos);
}

}  // namespace qel
