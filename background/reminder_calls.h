// What the background work calls in the reminders: the day's AlarmList rebuilt at midnight,
// an alarm fired or recorded as missed, and the reminder screen run as a pop-up. The reminders
// define these; until they are part of the program, reminder_standin.cpp stands in for them
// (the list stays empty and the pop-up shows a one-line notice).
#pragma once
#include <cstdint>

#include "platform/dos.h"
#include "shell/data_block.h"

namespace qel {

class Machine;

inline constexpr uint16_t kAlarmListEnd = 0xEEEE;  // in the time field: the end of the list
inline constexpr uint16_t kAlarmDone = 0xFFFF;     // an entry that is never due again
inline constexpr int kAlarmEntryBytes = 4;         // the time (hour * 256 + minute), then the reminder's data

// The current date of the reminder editor becomes `date`, and the AlarmList is rebuilt for it.
void RebuildAlarmList(Machine& m, DataBlock& d, const dos::Date& date);
// The alarm of the list entry at `entry` (its first byte) is due now: show and sound it, set
// its time to FFFFh and record the answer.
void FireAlarm(Machine& m, DataBlock& d, uint8_t* entry);
// The alarm of the entry was missed: record its reminder as unanswered (with the mark).
void RecordUnanswered(Machine& m, DataBlock& d, uint8_t* entry);
// The reminder screen in its pop-up variant, over the interrupted program; it saves and
// restores the screen under its window itself.
void RunReminderPopup(Machine& m, DataBlock& d);

}  // namespace qel
