/*
 * Clears the flags of work under way in the DataBlock; the full reset starts with the smaller one,
 * so a flag added there is cleared by both.
 */
#include "state/transient_state.h"

#include "state/data_block.h"

namespace qel {

void ResetRestartFlags(DataBlock& d) {
  BackgroundState& b = d.Background;
  // Only the record is cleared; no hook is removed here.
  b.TickHooksInstalled = false;
  b.AlarmAnswered = false;
  b.PopupActive = false;
  b.Hotkey.PopupRequest = false;
  b.KeyHookInstalled = false;
}

void ResetTransientState(DataBlock& d) {
  ResetRestartFlags(d);
  d.Background.ClockCurrent = false;

  d.Exec.ReminderScreenUp = false;
  d.Exec.AbortRequested = false;
  // Not the image's field of the same name.
  d.Reminders.EditEnabled = false;
  d.Reminders.ReminderDataChanged = false;
  d.Reminders.AbortConfirmed = false;

  d.Console.ScreenSaveInhibit = false;
  d.Console.RowSavePending = false;
  d.Console.TimedWaitArmed = false;
  d.Save.NoticeShown = false;
  d.Save.CopyLineReady = false;

  d.Prompt.LastResult = 0;
  d.Line.PendingRun = false;
}

}  // namespace qel
