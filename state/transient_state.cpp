#include "state/transient_state.h"

#include "state/data_block.h"

namespace qel {

void ResetRestartFlags(DataBlock& d) {
  BackgroundState& b = d.Background;
  b.TickHooksInstalled = 0;
  b.AlarmAnswered = 0;
  b.PopupActive = 0;
  b.Hotkey.PopupRequest = 0;
  b.KeyHookInstalled = 0;
}

void ResetTransientState(DataBlock& d) {
  ResetRestartFlags(d);
  d.Background.ClockCurrent = 0;

  d.Exec.ReminderScreenUp = 0;
  d.Exec.AbortRequested = 0;
  d.Reminders.EditEnabled = 0;
  d.Reminders.ReminderDataChanged = 0;
  d.Reminders.AbortConfirmed = 0;

  d.Console.ScreenSaveInhibit = 0;
  d.Console.RowSavePending = 0;
  d.Console.TimedWaitArmed = 0;
  d.Save.NoticeShown = 0;
  d.Save.CopyLineReady = 0;

  d.Prompt.LastResult = 0;
  d.Line.PendingRun = 0;
}

}  // namespace qel
