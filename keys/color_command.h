// The F5 command: the chart of all colour combinations, the five colours asked in turn, the
// menu image recoloured, the whole screen in the new command-screen colour, the menu shown.
// On a monochrome adapter it first asks whether shades of grey will do.
#pragma once
#include "state/data_block.h"

namespace qel {

class Machine;

// Answers ResultDone with ShiftHeld cleared: the command line continues.
ResultCode ColorCommand(Machine& m, DataBlock& d);

// Recolours the menu image from the colours last painted into it to the colour set of the
// settings image. Only cells still in an old colour change, so the red marks of unsaved items
// stay; the border is painted whole. The painted colours are remembered.
void ApplyMenuColors(DataBlock& d);

}  // namespace qel
