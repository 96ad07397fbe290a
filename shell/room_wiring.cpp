/*
 * Fills the DataBlock's call table, so that code holding just the block can call up into the
 * shell, save and reminder routines. The table is replaced as a whole: an entry not named here
 * becomes empty.
 */
#include "shell/room_wiring.h"

#include "persist/exit_command.h"
#include "persist/save.h"
#include "reminders/reminder_screen.h"
#include "reminders/schedule.h"
#include "shell/execute.h"
#include "shell/recall.h"
#include "shell/startup.h"

namespace qel {

void WireRoomCalls(DataBlock& d) {
  d.Calls = RoomCalls{
      .ExitCommand = ExitCommand,
      .SaveSettings = SaveSettings,
      .ReminderScreen = ReminderScreen,
      .RecallBrowser = RecallBrowser,
      .ReminderPopup = ReminderPopup,
      .RebuildAlarmList = RebuildAlarmList,
      .RestoreVectors = RestoreVectors,
      .ExecuteCommand = ExecuteCommand,
      .AbortRunningProgram = AbortRunningProgram,
  };
}

}  // namespace qel
