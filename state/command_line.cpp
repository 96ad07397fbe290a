#include "state/command_line.h"

#include <algorithm>
#include <cstring>

#include "console/console.h"
#include "platform/bios.h"
#include "state/color_set.h"

namespace qel {
namespace {

constexpr int kBottomRow = kScreenRows - 1;
constexpr int kHostLineBottomRow = kBottomRow - 1;  // a host line never takes the clock's row
constexpr uint8_t kTabChar = 0x09;
constexpr uint8_t kAlarmHoldMark = 0x00;
constexpr uint8_t kAlarmHoldBullet = 0xF9;

int LastLineRow(const CommandLine& l) { return IsHostLine(l) ? kHostLineBottomRow : kBottomRow; }

// The screen row of the line's first row (below 0 when it stands above the screen).
int FirstRow(const CommandLine& l) { return l.LineStart.Row() - l.LineRowsAbove; }

// What a character of the line shows: a tab and a return as a blank, the alarm-hold mark at
// the line's end as its bullet.
uint8_t Shown(const CommandLine& l, int index) {
  if (index >= l.LineLength) return kBlankChar;
  uint8_t ch = l.LineText[index];
  if (ch == kTabChar || ch == kCarriageReturn) return kBlankChar;
  if (ch == kAlarmHoldMark && index == l.LineLength - 1) return kAlarmHoldBullet;
  return ch;
}

// Draws the line's characters (and blanks past its end) in the cells of rows [first, last].
void PaintRows(Machine& m, DataBlock& d, int first, int last) {
  CommandLine& l = d.Line;
  CellRun cells(VideoCells(m, d.Console));
  Attribute colour = CommandScreenColor(d);
  int origin = FirstRow(l) * kScreenCols + l.LineStart.Col();
  for (int cell = std::max(first, 0) * kScreenCols; cell < (last + 1) * kScreenCols; ++cell) {
    int index = cell - origin;
    if (index < 0) continue;
    cells[cell].Set(Shown(l, index), colour);
  }
}

// Moves the line so that its first row stands on screen row `first_row` (below 0: above the
// screen). Up, the rows above go the way scrolled output goes; down, only the line and its
// prompt come back.
void MoveLineView(Machine& m, DataBlock& d, int first_row) {
  CommandLine& l = d.Line;
  const int last = LastLineRow(l);
  const int old_first = FirstRow(l);
  if (first_row == old_first) return;
  uint8_t* cells = VideoCells(m, d.Console);
  Attribute colour = CommandScreenColor(d);
  const size_t prompt_bytes = CellBytes(static_cast<size_t>(l.LineStart.Col()));
  if (old_first >= 0 && first_row < 0) std::memcpy(l.PromptCells.data(), cells + old_first * kRowBytes, prompt_bytes);
  auto place = [&] {
    l.LineRowsAbove = static_cast<uint16_t>(std::max(0, -first_row));
    l.LineStart = ScreenPos(std::max(0, first_row), l.LineStart.Col());
  };
  if (first_row < old_first) {
    int rows = old_first - first_row;
    bios::ScrollUp(m, static_cast<uint8_t>(rows > last ? 0 : rows), colour, ScreenPos(0, 0),
                   ScreenPos(last, kScreenCols - 1));
    place();
    PaintRows(m, d, std::max(0, last - rows + 1), last);
  } else {
    bios::ScrollUp(m, 0, colour, ScreenPos(0, 0), ScreenPos(last, kScreenCols - 1));
    place();
    if (first_row >= 0) std::memcpy(cells + first_row * kRowBytes, l.PromptCells.data(), prompt_bytes);
    PaintRows(m, d, 0, last);
  }
  l.LineEnd = LinePos(l, l.LineLength);
}

// A host line in view: the whole of it where rows 0 to 23 hold it, else the cursor's part.
void FitLineView(Machine& m, DataBlock& d) {
  CommandLine& l = d.Line;
  if (!IsHostLine(l)) return;
  const int last = LastLineRow(l);
  auto row_of = [&](int index) { return (l.LineStart.Col() + index) / kScreenCols; };
  int end_row = row_of(std::max<int>(l.LineLength, l.CursorIndex));
  int cursor_row = row_of(l.CursorIndex);
  int first = FirstRow(l);
  int wanted = end_row <= last ? std::clamp(first, 0, last - end_row) : std::clamp(first, -cursor_row, last - cursor_row);
  MoveLineView(m, d, wanted);
}

}  // namespace

LineChars LineCharsOf(const CommandLine& line, int count) {
  count = std::clamp(count, 0, static_cast<int>(line.LineText.size()));
  return {std::string(reinterpret_cast<const char*>(line.LineText.data()), static_cast<size_t>(count)),
          std::u32string(line.LineExact.data(), static_cast<size_t>(count))};
}

void StoreLineChars(CommandLine& line, int at, const LineChars& chars) {
  int count = std::clamp(static_cast<int>(chars.size()), 0, static_cast<int>(line.LineText.size()) - at);
  std::memcpy(&line.LineText[at], chars.glyphs.data(), static_cast<size_t>(count));
  std::copy_n(chars.exact.begin(), count, line.LineExact.begin() + at);
}

void CursorToIndex(Machine& m, DataBlock& d, int index) {
  d.Line.CursorIndex = static_cast<uint16_t>(index);
  FitLineView(m, d);
  d.Console.CursorPos = LinePos(d.Line, index);
  SetCursor(m, d.Console.CursorPos);
}

void AdvanceCursor(Machine& m, DataBlock& d) {
  ConsoleState& c = d.Console;
  int cell = Cell(c.CursorPos) + 1;
  c.CursorPos = FromCell(cell);
  if (IsHostLine(d.Line) && c.CursorPos.Row() > kHostLineBottomRow) {
    int rows = c.CursorPos.Row() - kHostLineBottomRow;
    MoveLineView(m, d, FirstRow(d.Line) - rows);
    c.CursorPos = ScreenPos(kHostLineBottomRow, c.CursorPos.Col());
  }
  if (c.CursorPos.Row() == kBottomRow && c.CursorPos.Col() == 0) ClearClockArea(c);
  if (c.CursorPos.Row() > kBottomRow) ScrollForBottomRow(m, d);  // never below the screen
  SetCursor(m, c.CursorPos);
}

void RedrawLine(Machine& m, DataBlock& d, int from, int old_length, int cursor) {
  CommandLine& l = d.Line;
  l.CursorIndex = static_cast<uint16_t>(std::clamp<int>(cursor, 0, l.LineLimit));
  FitLineView(m, d);
  PaintLine(m, d, from, std::max<int>(old_length, l.LineLength));
  l.LineEnd = LinePos(l, l.LineLength);
  CursorToIndex(m, d, l.CursorIndex);
}

void PaintLine(Machine& m, DataBlock& d, int from, int to) {
  CommandLine& l = d.Line;
  CellRun cells(VideoCells(m, d.Console));
  Attribute colour = CommandScreenColor(d);
  int origin = FirstRow(l) * kScreenCols + l.LineStart.Col();
  int end_cell = (LastLineRow(l) + 1) * kScreenCols;
  for (int index = std::max(from, 0); index < to; ++index) {
    int cell = origin + index;
    if (cell < 0) continue;
    if (cell >= end_cell) break;
    cells[cell].Set(Shown(l, index), colour);
  }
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
