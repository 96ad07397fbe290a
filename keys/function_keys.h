// The function-key dispatch: every extended key the line editor does not handle itself.
#pragma once
#include "shell/data_block.h"

namespace qel {

class Machine;

// Reads the waiting key and runs its command. No command is bound yet: the key is taken and
// refused with ResultUnchanged, so the line stays as it is.
ResultCode DispatchFunctionKey(Machine& m, DataBlock& d);

}  // namespace qel
