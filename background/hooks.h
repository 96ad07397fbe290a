// The resident hooks: the keyboard hook on 09h that turns the Alt-hotkey into a pop-up request,
// the disk hook on 13h that marks BIOS disk calls busy, and the tick handler on 1Ch that does
// all background work, once every 99 ticks (or at once for a pending pop-up), and only while
// neither DOS nor the disk is busy. All four install and remove calls are safe to repeat.
#pragma once
#include "platform/regs.h"
#include "state/data_block.h"

namespace qel {

class Machine;

// Start-up: registers the handlers with the machine (once), takes the hotkey and its mode
// from the settings image, and clears the four chime flags when the tones are on.
void SetUpBackground(Machine& m, DataBlock& d);
// The restart point: the hooks' flags cleared before the hooks go in afresh (the vectors are
// the start-up snapshot's again), and a timer left fast by a break brought back.
void ResetHookFlags(Machine& m, DataBlock& d);

void InstallTickHooks(Machine& m, DataBlock& d);
void RemoveTickHooks(Machine& m, DataBlock& d);
inline bool TickHooksInstalled(const DataBlock& d) { return d.Background.TickHooksInstalled; }
void InstallKeyHook(Machine& m, DataBlock& d);
void RemoveKeyHook(Machine& m, DataBlock& d);

// The three hooks themselves, as the vectors reach them.
void KeyboardHook(Machine& m, DataBlock& d, Regs& r);
void DiskHook(Machine& m, DataBlock& d, Regs& r);
void TickHandler(Machine& m, DataBlock& d, Regs& r);

// Work slot step 12: walks the day's AlarmList for the time `now` (hour * 256 + minute);
// fires at most one due alarm and records the missed ones as unanswered.
void WalkAlarmList(Machine& m, DataBlock& d, uint16_t now);

// The pop-up over the interrupted program: its video state saved, the reminder screen (or its
// stand-in) run, the cursor put back as the CRT controller held it.
void RunPopup(Machine& m, DataBlock& d);

}  // namespace qel
