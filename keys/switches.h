// F3 and F4: the time tones and the clock display switched on and off, their state painted
// into the menu in red until it is saved, and the save state of the menu brought up to date.
#pragma once
#include "shell/data_block.h"

namespace qel {

class Machine;

inline constexpr int kSwitchAreaColumn = 14, kSwitchAreaWidth = 14;  // row 2, columns 14 to 27

ResultCode ToneSwitch(Machine& m, DataBlock& d);
ResultCode ClockSwitch(Machine& m, DataBlock& d);

// The save-state update the switches share with SAVE and Exit: UpdateSaveState, then " NONE    "
// (or "  SAVED  " at the end of a save) and the switch area in its normal colour when nothing
// is unsaved; with unsaved changes the switch area loses its red only when both switches are
// as saved.
enum class SaveStateCaller : uint8_t { kCommand, kEndOfSave };
void UpdateSwitchSaveState(DataBlock& d, SaveStateCaller caller = SaveStateCaller::kCommand);

}  // namespace qel
