// The points where the shell arranges its background hooks (tick, disk and keyboard) around
// the prompt and the programs it runs, and calls the idle clock update. No hooks exist yet:
// every call is a no-op until the background work is built in.
#pragma once
#include "shell/data_block.h"

namespace qel {

class Machine;

inline void InstallTickHooks(Machine&, DataBlock&) {}
inline void RemoveTickHooks(Machine&, DataBlock&) {}
inline bool TickHooksInstalled(const DataBlock&) { return false; }
inline void InstallKeyHook(Machine&, DataBlock&) {}
inline void RemoveKeyHook(Machine&, DataBlock&) {}
inline void UpdateClock(Machine&, DataBlock&) {}

}  // namespace qel
