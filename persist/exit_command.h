// The exit (F2): the save question when settings are unsaved, the farewell marquee, and the
// way out that gives back what the program changed in the machine.
#pragma once
#include "state/data_block.h"

namespace qel {

class Machine;

// What the exit answers when the user aborts it: the shell loop starts a fresh line.
inline constexpr ResultCode ResultExitAborted = 1;

// The F2 command. Does not return when the program ends (exit code 0).
ResultCode ExitCommand(Machine& m, DataBlock& d);

}  // namespace qel
