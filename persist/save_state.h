// Change tracking: which setting groups differ from the last save, and the menu's save state.
#pragma once
#include "shell/data_block.h"

namespace qel {

// Recomputes the hotkey, history and colour bits of SaveFlags and UnsavedChanges, and paints
// the menu's save state. Every command that changes a saved setting calls it afterwards.
void UpdateSaveState(DataBlock& d);

}  // namespace qel
