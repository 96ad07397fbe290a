// The recall screen (F8): a nine-row window beside the command line that shows the history
// ring byte for byte, highlights one entry and previews it in the line at the cursor. Left and
// Right step through the entries, Del deletes one, Ins puts it into the line, Enter puts it
// into the line and runs the line, Esc and F8 close.
#pragma once
#include "state/data_block.h"

namespace qel {

class Machine;

// The F8 command. ResultExecute after Enter, ResultDone after Ins, Esc and F8, ResultContinue
// when there was nothing to recall or the last entry was deleted.
ResultCode RecallBrowser(Machine& m, DataBlock& d);

}  // namespace qel
