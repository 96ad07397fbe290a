// What the tick's work slot does with the reminders: fire a due alarm, record a missed one as
// unanswered (both in alarms.cpp), and run the reminder screen as a pop-up (through the
// reminder screen handed down in the DataBlock's RoomCalls).
#pragma once
#include "state/data_block.h"

namespace qel {

class Machine;

// The alarm of `entry` is due now: show and sound it and record the answer. (The work slot
// marks the entry spent afterwards.)
void FireAlarm(Machine& m, DataBlock& d, AlarmEntry& entry);
// The alarm of `entry` was missed: record its reminder as unanswered, with the mark.
void RecordUnanswered(Machine& m, DataBlock& d, AlarmEntry& entry);
// The reminder screen in its pop-up variant, over the interrupted program; it saves and
// restores the screen under its window itself.
void RunReminderPopup(Machine& m, DataBlock& d);

}  // namespace qel
