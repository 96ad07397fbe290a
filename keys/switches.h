// F3 and F4: the time tones and the clock display switched on and off, their state painted
// into the menu in red until it is saved, and the save state of the menu brought up to date
// (RefreshSaveState of the change tracking).
#pragma once
#include "state/data_block.h"

namespace qel {

class Machine;

ResultCode ToneSwitch(Machine& m, DataBlock& d);
ResultCode ClockSwitch(Machine& m, DataBlock& d);

}  // namespace qel
