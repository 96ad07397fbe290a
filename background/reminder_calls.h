// What the background work calls in the reminders beyond their schedule (the AlarmList and
// its rebuilding live in reminders/schedule.h): an alarm fired or recorded as missed, and the
// reminder screen run as a pop-up. The reminders' screens define these; until they are part
// of the program, reminder_standin.cpp stands in for them (no alarm shows, and the pop-up
// shows a one-line notice).
#pragma once
#include "reminders/schedule.h"
#include "shell/data_block.h"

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
