// Hands the lower rooms the routines of the rooms above them (state/room_calls.h). Start-up
// calls it first; a test that builds a DataBlock of its own calls it too.
#pragma once
#include "state/data_block.h"

namespace qel {

void WireRoomCalls(DataBlock& d);

}  // namespace qel
