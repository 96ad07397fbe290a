// The reminder screen (F7): the present time and date, and the sixteen reminders, in a framed
// window over whatever the screen shows; also the pop-up over a running program.
#pragma once
#include <cstdint>

#include "state/data_block.h"

namespace qel {

class Machine;

// The F7 command; answers ResultDone.
ResultCode ReminderScreen(Machine& m, DataBlock& d);

// The screen over an interrupted program. `popup_request` is the hotkey's pending request:
// F6 and Alt-C at the closing prompt clear it (the save then waits for the program's end).
void ReminderPopup(Machine& m, DataBlock& d, bool& popup_request);

// Alt-R: alarms off, or on again.
void ToggleAlarms(Machine& m, DataBlock& d);

// Today's alarm list, built anew for the DOS date after the recurrences are moved on.
void RebuildTodaysAlarms(Machine& m, DataBlock& d);

}  // namespace qel
