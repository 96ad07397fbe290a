// The macro editor (F10): the user picks one of the thirty Shift, Ctrl and Alt function keys
// on the top row, then types its new text there; the result is painted red into the menu.
#pragma once
#include "state/data_block.h"

namespace qel {

class Machine;

// The F10 command; answers ResultDone with ShiftHeld cleared (the line continues).
ResultCode EditKeys(Machine& m, DataBlock& d);

}  // namespace qel
