// The command line's place on the screen and its cursor: what the editor and the commands that
// type into the line (macros, recall) share. A line for a host interpreter may be longer than
// the screen: it wraps over rows 0 to 23 (row 24 stays the clock's), and past what they hold
// the rows show the part of it around the cursor.
#pragma once
#include <algorithm>
#include <string>
#include <string_view>

#include "platform/types.h"
#include "state/data_block.h"
#include "state/line_chars.h"

namespace qel {

class Machine;

// The line's screen position of character `index` (row 0 for one above the screen's top).
inline ScreenPos LinePos(const CommandLine& line, int index) {
  return FromCell(std::max(0, Cell(line.LineStart) - line.LineRowsAbove * kScreenCols + index));
}

// The line takes more than the 80 characters of a DOS command tail: a host interpreter's.
inline bool IsHostLine(const CommandLine& line) { return line.LineLimit > kLineMax; }

// The first `count` characters of the line.
LineChars LineCharsOf(const CommandLine& line, int count);
// Puts `chars` into the line's text from `at` on (the screen is not touched).
void StoreLineChars(CommandLine& line, int at, const LineChars& chars);

// With the cursor on row 24 or below, scrolls the screen so that it stands on row 23.
void ScrollForBottomRow(Machine& m, DataBlock& d);

// One cell right from CursorPos, to the next row after column 79; a host interpreter's line
// scrolls rows 0 to 23 up rather than reach row 24.
void AdvanceCursor(Machine& m, DataBlock& d);

// Sets the cursor (and CursorPos) to character `index` of the line, brought into view.
void CursorToIndex(Machine& m, DataBlock& d, int index);

// A host interpreter's line after its text changed from `from` on (it had `old_length`
// characters): the view moved to show the whole line where rows 0 to 23 hold it, else the
// part around `cursor`; the changed cells drawn; the cursor set.
void RedrawLine(Machine& m, DataBlock& d, int from, int old_length, int cursor);

// Draws characters [from, to) of the line where they stand in view, blanks past its end, in
// the command-screen colour.
void PaintLine(Machine& m, DataBlock& d, int from, int to);

}  // namespace qel
