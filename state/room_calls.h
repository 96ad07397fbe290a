// The routines of higher rooms that a lower room calls. A room never includes a room above
// it; where it must reach up (the key table's commands kept above it, the pop-up and the
// midnight rebuild of the background work, the exit undoing start-up, the copy command and
// the pop-up's abort reaching the running of programs), it calls through this table, which
// start-up fills with the real routines (shell/room_wiring.h), as the back-end hands `Host`
// to the machine.
#pragma once
#include <cstdint>

#include "state/background_state.h"
#include "state/reminder_state.h"
#include "state/settings_image.h"

namespace qel {

class Machine;
struct DataBlock;

using ResultCode = uint16_t;

struct RoomCalls {
  // Function-key commands of the rooms above the key table: exit (F2), save (F6), the
  // reminder screen (F7) and the recall screen (F8).
  ResultCode (*ExitCommand)(Machine&, DataBlock&) = nullptr;
  ResultCode (*SaveSettings)(Machine&, DataBlock&) = nullptr;
  ResultCode (*ReminderScreen)(Machine&, DataBlock&) = nullptr;
  ResultCode (*RecallBrowser)(Machine&, DataBlock&) = nullptr;
  // The background work: the reminder screen as a pop-up over the interrupted program, and
  // the day's alarm list made anew from the reminders at 00:00.
  void (*ReminderPopup)(Machine&, DataBlock&, bool& popup_request) = nullptr;
  void (*RebuildAlarmList)(ReminderBlock&, AlarmList&, const CalendarDay&) = nullptr;
  // The exit puts back the interrupt vectors start-up found.
  void (*RestoreVectors)(Machine&, const DataBlock&) = nullptr;
  // The command line handed to the interpreter (the copy command's line), and the end of the
  // running program from the pop-up (never returns).
  void (*ExecuteCommand)(Machine&, DataBlock&) = nullptr;
  void (*AbortRunningProgram)(Machine&, DataBlock&) = nullptr;
};

}  // namespace qel
