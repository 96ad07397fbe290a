// The command line's place on the screen and its cursor: what the editor and the commands that
// type into the line (macros, recall) share.
#pragma once
#include "platform/types.h"
#include "state/data_block.h"

namespace qel {

class Machine;

// The line's screen position of character `index`.
inline ScreenPos LinePos(const CommandLine& line, int index) { return FromCell(Cell(line.LineStart) + index); }

// With the cursor on row 24 or below, scrolls the screen so that it stands on row 23.
void ScrollForBottomRow(Machine& m, DataBlock& d);

// One cell right from CursorPos, to the next row after column 79.
void AdvanceCursor(Machine& m, DataBlock& d);

// Sets the cursor (and CursorPos) to character `index` of the line.
void CursorToIndex(Machine& m, DataBlock& d, int index);

}  // namespace qel
